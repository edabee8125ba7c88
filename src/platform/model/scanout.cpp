#include "scanout.h"

#include <algorithm>
#include <cmath>

namespace lowscan::sim {

namespace {

// Whether position lies in the stretch [start, end) of a counter wrapping at total.
bool within(int position, int start, int end, int total) {
  const int length = end - start;
  if (length <= 0) return false;
  if (length >= total) return true;
  int d = (position - start) % total;
  if (d < 0) d += total;
  return d < length;
}

// Rounded to the nearest whole pixel (DJGPP's C++ library has no std::lround).
int nearest(double value) { return int(std::floor(value + 0.5)); }

int wrap(int value, int total) {
  const int r = value % total;
  return r < 0 ? r + total : r;
}

// A component of `bits` bits widened to eight, as a DAC does.
uint32_t widen(uint32_t value, int bits) {
  const uint32_t max = (1u << bits) - 1;
  return (value * 255 + max / 2) / max;
}

// What a typical tube shows of a line and a field, from the end of sync:
// from `startUs` for `widthUs`, from line `startLine` for `lines` lines.
struct TubeWindow {
  double maxLineRateKHz;
  double startUs, widthUs;
  int startLine, lines;
};
constexpr TubeWindow TUBE_WINDOWS[] = {
    {20.0, 8.0, 47.0, 20, 224},  // 15 kHz: TV and arcade, overscanned by about 5 % a side
    {28.0, 4.0, 30.0, 22, 384},  // 24 kHz: medium-resolution arcade
    {1e9, 1.9, 25.4, 33, 480},   // 31 kHz: a VGA monitor shows the whole picture
};

}  // namespace

Region regionAt(const ScanAxis& a, int position) {
  if (within(position, a.syncStart, a.syncEnd, a.total)) return Region::Sync;
  if (within(position, a.blankStart, a.blankEnd, a.total)) return Region::Blank;
  return position < a.dispEnd ? Region::Picture : Region::Border;
}

int positionAt(const ScanAxis& a, int index) { return wrap(a.syncEnd + index, a.total); }

int indexOf(const ScanAxis& a, int position) { return wrap(position - a.syncEnd, a.total); }

uint32_t lineAddress(const ScanoutInput& in, int field, int line) {
  const uint32_t fieldStart = in.interlaced && field ? in.pitchBytes / 2 : 0;
  const int row = in.scanDoubled ? line / 2 : line;
  return in.startAddress + fieldStart + uint32_t(row) * in.pitchBytes;
}

uint32_t pixelAt(const ScanoutInput& in, uint32_t offset) {
  auto byte = [&](uint32_t i) { return uint32_t(in.memory[(offset + i) % in.memoryBytes]); };
  switch (in.bytesPerPixel) {
    case 3:
      return byte(2) << 16 | byte(1) << 8 | byte(0);
    case 2: {
      const uint32_t w = byte(0) | byte(1) << 8;
      const int g = in.rgb555 ? 5 : 6;
      return widen(w >> (5 + g) & 31, 5) << 16 | widen(w >> 5 & ((1u << g) - 1), g) << 8 |
             widen(w & 31, 5);
    }
    default:
      return in.palette[byte(0)];
  }
}

Outline overscanOutline(const ScanoutInput& in) {
  const double lineRateKHz = in.pixelClockMHz * 1000.0 / in.h.total;
  const TubeWindow* w = &TUBE_WINDOWS[0];
  while (lineRateKHz >= w->maxLineRateKHz) ++w;
  const int rows = in.interlaced ? 2 : 1;
  return {nearest(w->startUs * in.pixelClockMHz), w->startLine * rows,
          nearest(w->widthUs * in.pixelClockMHz), w->lines * rows};
}

ModelFrame renderFrame(const ScanoutInput& in, const ScanoutOptions& options) {
  ModelFrame f;
  const int fields = in.interlaced ? 2 : 1;
  f.width = std::max(in.h.total, 1);
  f.height = std::max(in.v.total, 1) * fields;
  f.rgb.assign(size_t(f.width) * size_t(f.height) * 3, 0);
  f.pictureX = indexOf(in.h, 0);
  f.pictureY = indexOf(in.v, 0) * fields;
  f.pictureWidth = in.h.dispEnd;
  f.pictureHeight = in.v.dispEnd * fields;
  // No clock or a CRTC held in reset: no sync, nothing on the tube.
  if (!in.signalOn || in.pixelClockMHz <= 0 || !in.memory || in.memoryBytes == 0) return f;

  auto put = [&](int x, int y, uint32_t c) {
    uint8_t* p = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
    p[0] = uint8_t(c >> 16);
    p[1] = uint8_t(c >> 8);
    p[2] = uint8_t(c);
  };
  for (int row = 0; row < f.height; ++row) {
    const int field = row % fields;
    const int line = positionAt(in.v, row / fields);
    const Region vr = regionAt(in.v, line);
    const uint32_t base = lineAddress(in, field, line);
    for (int col = 0; col < f.width; ++col) {
      const int pixel = positionAt(in.h, col);
      const Region hr = regionAt(in.h, pixel);
      uint32_t c = 0;
      if (hr == Region::Sync || vr == Region::Sync)
        c = SCANOUT_SYNC;
      else if (hr == Region::Blank || vr == Region::Blank)
        c = 0;
      else if (hr == Region::Border || vr == Region::Border)
        c = in.border;
      else
        c = pixelAt(in, base + uint32_t(pixel) * uint32_t(in.bytesPerPixel));
      put(col, row, c);
    }
  }
  if (options.overscan) {
    const Outline o = overscanOutline(in);
    auto dot = [&](int x, int y) {
      if (x >= 0 && y >= 0 && x < f.width && y < f.height) put(x, y, SCANOUT_OVERSCAN_OUTLINE);
    };
    for (int x = o.x; x < o.x + o.width; ++x) dot(x, o.y), dot(x, o.y + o.height - 1);
    for (int y = o.y; y < o.y + o.height; ++y) dot(o.x, y), dot(o.x + o.width - 1, y);
  }
  return f;
}

}  // namespace lowscan::sim
