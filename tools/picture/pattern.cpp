/*
 * Draws test patterns and RGB pictures into a frame buffer in host memory, and defines the fixed
 * palette that 8-bit pixels refer to. Shapes and pictures set their pixels through FrameView::put,
 * which clips and encodes them, so the shape code needs no bounds checks. paletteIndex and
 * dacValue share one table of bit fields, which keeps stored indices in step with the colours
 * loadPalette sends. Only loadPalette touches hardware.
 */
#include "picture/pattern.h"

#include <algorithm>
#include <cstring>

namespace lowscan::picture {

namespace {

constexpr Rgb BLACK{0, 0, 0}, WHITE{255, 255, 255}, YELLOW{255, 255, 0}, CYAN{0, 255, 255},
    GREEN{0, 255, 0}, MAGENTA{255, 0, 255}, RED{255, 0, 0}, BLUE{0, 0, 255};

constexpr uint16_t DAC_MASK = 0x3C6, DAC_WRITE_INDEX = 0x3C8, DAC_DATA = 0x3C9;
constexpr uint8_t DAC_MASK_ALL = 0xFF;

// Palette index fields: bits 7-5 red, 4-2 green, 1-0 blue.
struct Slice {
  int shift, bits;
};
constexpr Slice PALETTE_SLICES[3] = {{5, 3}, {2, 3}, {0, 2}};

uint8_t component(Rgb c, int which) { return which == 0 ? c.r : which == 1 ? c.g : c.b; }

// A component of `bits` bits scaled to `to` bits, and back, with rounding.
unsigned scale(unsigned value, int from, int to) {
  const unsigned fromMax = (1u << from) - 1, toMax = (1u << to) - 1;
  // Adding half of fromMax rounds to nearest: 128 from 8 bits to 3 is (896 + 127) / 255 = 4, where
  // plain division gives 3.
  return (value * toMax + fromMax / 2) / fromMax;
}

// Six DAC bits widened to eight as the DAC's converter sees them.
uint8_t widen6(unsigned v) { return uint8_t(v << 2 | v >> 4); }

}  // namespace

int bytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::Indexed8:
      return 1;
    case PixelFormat::Rgb555:
    case PixelFormat::Rgb565:
      return 2;
    case PixelFormat::Rgb888:
      return 3;
  }
  return 1;
}

bool formatForDepth(int bitsPerPixel, PixelFormat& format) {
  switch (bitsPerPixel) {
    case 8: format = PixelFormat::Indexed8; return true;
    case 15: format = PixelFormat::Rgb555; return true;
    case 16: format = PixelFormat::Rgb565; return true;
    case 24: format = PixelFormat::Rgb888; return true;
    default: return false;
  }
}

Rgb Image::at(int x, int y) const {
  // Unchecked: the caller keeps x and y inside the picture, as placeImage does, and rgb must hold
  // width * height * 3 bytes.
  const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
  return {p[0], p[1], p[2]};
}

uint8_t paletteIndex(Rgb colour) {
  unsigned index = 0;
  for (int i = 0; i < 3; ++i)
    index |= scale(component(colour, i), 8, PALETTE_SLICES[i].bits) << PALETTE_SLICES[i].shift;
  return uint8_t(index);
}

uint8_t dacValue(uint8_t index, int which) {
  const Slice s = PALETTE_SLICES[which];
  // The two blue bits become 0, 21, 42 or 63, so full strength in a field is full strength at the
  // DAC.
  return uint8_t(scale((index >> s.shift) & ((1u << s.bits) - 1), s.bits, 6));
}

Rgb paletteColour(uint8_t index) {
  return {widen6(dacValue(index, 0)), widen6(dacValue(index, 1)), widen6(dacValue(index, 2))};
}

void loadPalette(Platform& platform) {
  // A full mask lets every index bit through. The DAC takes red, green and blue in turn and steps
  // to the next entry after each third write, so one index write is enough and the loops must keep
  // this order.
  platform.outportb(DAC_MASK, DAC_MASK_ALL);
  platform.outportb(DAC_WRITE_INDEX, 0);
  for (int index = 0; index < 256; ++index)
    for (int which = 0; which < 3; ++which)
      platform.outportb(DAC_DATA, dacValue(uint8_t(index), which));
}

void FrameView::put(int x, int y, Rgb c) {
  // Lets shapes run over the edges, and protects the bytes between rows and beyond the area.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = bytes + size_t(y) * size_t(pitch) + size_t(x) * size_t(bytesPerPixel(format));
  switch (format) {
    case PixelFormat::Indexed8:
      p[0] = paletteIndex(c);
      return;
    case PixelFormat::Rgb555:
    case PixelFormat::Rgb565: {
      const int g = format == PixelFormat::Rgb565 ? 6 : 5;
      // Red starts at bit 11 in 565 and at bit 10 in 555, whose top bit stays 0. Yellow in 565 is
      // FFE0h, stored as E0h, FFh.
      const unsigned word = scale(c.r, 8, 5) << (5 + g) | scale(c.g, 8, g) << 5 | scale(c.b, 8, 5);
      p[0] = uint8_t(word);
      p[1] = uint8_t(word >> 8);
      return;
    }
    case PixelFormat::Rgb888:
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      return;
  }
}

Rgb FrameView::get(int x, int y) const {
  // No clipping here, unlike put: x and y must lie inside the area.
  const uint8_t* p = bytes + size_t(y) * size_t(pitch) + size_t(x) * size_t(bytesPerPixel(format));
  switch (format) {
    case PixelFormat::Indexed8:
      return paletteColour(p[0]);
    case PixelFormat::Rgb555:
    case PixelFormat::Rgb565: {
      const int g = format == PixelFormat::Rgb565 ? 6 : 5;
      const unsigned word = unsigned(p[0]) | unsigned(p[1]) << 8;
      return {uint8_t(scale(word >> (5 + g) & 31, 5, 8)),
              uint8_t(scale(word >> 5 & ((1u << g) - 1), g, 8)), uint8_t(scale(word & 31, 5, 8))};
    }
    case PixelFormat::Rgb888:
      return {p[2], p[1], p[0]};
  }
  return {};
}

namespace {

void fill(FrameView& v, Rgb c) {
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) v.put(x, y, c);
}

void hline(FrameView& v, int x0, int x1, int y, Rgb c) {
  for (int x = x0; x <= x1; ++x) v.put(x, y, c);
}

void vline(FrameView& v, int x, int y0, int y1, Rgb c) {
  for (int y = y0; y <= y1; ++y) v.put(x, y, c);
}

// The outermost pixels of the area: where a picture's edge lands on the tube.
void border(FrameView& v, Rgb c) {
  hline(v, 0, v.width - 1, 0, c);
  hline(v, 0, v.width - 1, v.height - 1, c);
  vline(v, 0, 0, v.height - 1, c);
  vline(v, v.width - 1, 0, v.height - 1, c);
}

// Midpoint circle, every octant; what falls outside the area is cut.
void circle(FrameView& v, int cx, int cy, int r, Rgb c) {
  // err tests the midpoint between the two candidate pixels: negative means inside the circle, so
  // x stays, otherwise x steps in. r = 2 plots (2, 0) and (2, 1) with their reflections, then
  // stops. A negative r draws nothing.
  int x = r, y = 0, err = 1 - r;
  while (x >= y) {
    const int px[] = {x, y, -y, -x, -x, -y, y, x};
    const int py[] = {y, x, x, y, -y, -x, -x, -y};
    for (int i = 0; i < 8; ++i) v.put(cx + px[i], cy + py[i], c);
    ++y;
    if (err < 0) {
      err += 2 * y + 1;
    } else {
      --x;
      err += 2 * (y - x) + 1;
    }
  }
}

// Grid cells: 16 pixels on low-resolution areas, 32 from 400 lines up.
int cellOf(const FrameView& v) { return std::min(v.width, v.height) < 400 ? 16 : 32; }

void centreCross(FrameView& v, int arm, Rgb c) {
  const int cx = v.width / 2, cy = v.height / 2;
  hline(v, cx - arm, cx + arm, cy, c);
  vline(v, cx, cy - arm, cy + arm, c);
}

void grid(FrameView& v) {
  fill(v, BLACK);
  const int cell = cellOf(v), cx = v.width / 2, cy = v.height / 2;
  // Lines through the centre and every cell from it, so the grid is symmetric.
  for (int x = cx % cell; x < v.width; x += cell) vline(v, x, 0, v.height - 1, WHITE);
  // For 240 lines, cy % cell is 120 % 16 = 8, so lines fall at 8, 24 and on through 120 to 232.
  for (int y = cy % cell; y < v.height; y += cell) hline(v, 0, v.width - 1, y, WHITE);
  const int shorter = std::min(v.width, v.height);
  circle(v, cx, cy, (shorter - 2) / 2, YELLOW);
  const int corner = shorter / 8;
  // Each centre lies an eighth of the shorter side in from its edges, with a radius one less, so
  // the circle clears the border: a shorter side of 240 gives 30 and 29.
  for (int x : {corner, v.width - 1 - corner})
    for (int y : {corner, v.height - 1 - corner}) circle(v, x, y, corner - 1, GREEN);
  centreCross(v, cell / 2, RED);
  border(v, WHITE);
}

void bars(FrameView& v) {
  constexpr Rgb BARS[] = {WHITE, YELLOW, CYAN, GREEN, MAGENTA, RED, BLUE, BLACK};
  constexpr int N = int(std::size(BARS));
  // x * N / width spreads any remainder over the bars: at width 320, x = 39 gives bar 0 and x = 40
  // gives bar 1.
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) v.put(x, y, BARS[x * N / std::max(v.width, 1)]);
}

void circles(FrameView& v) {
  fill(v, BLACK);
  const int cell = cellOf(v), cx = v.width / 2, cy = v.height / 2;
  const int reach = std::max(v.width, v.height);
  for (int r = cell; r < reach; r += cell) circle(v, cx, cy, r, r % (4 * cell) ? WHITE : CYAN);
  centreCross(v, cell / 2, RED);
  border(v, WHITE);
}

}  // namespace

bool parsePattern(std::string_view name, Pattern& pattern) {
  struct Named {
    std::string_view name;
    Pattern pattern;
  };
  // Names match exactly, case included. patternNames lists the same words by hand, so a new
  // pattern needs both, plus a case in drawPattern.
  constexpr Named NAMES[] = {{"grid", Pattern::Grid},
                             {"bars", Pattern::Bars},
                             {"circles", Pattern::Circles},
                             {"solid", Pattern::Solid}};
  for (const Named& n : NAMES)
    if (n.name == name) {
      pattern = n.pattern;
      return true;
    }
  return false;
}

const char* patternNames() { return "grid|bars|circles|solid"; }

void drawPattern(FrameView& view, Pattern pattern) {
  switch (pattern) {
    case Pattern::Grid: grid(view); return;
    case Pattern::Bars: bars(view); return;
    case Pattern::Circles: circles(view); return;
    case Pattern::Solid: fill(view, WHITE); return;
  }
}

void placeImage(FrameView& view, const Image& image) {
  fill(view, BLACK);
  // Negative when the picture is larger, and the loops then skip that much: 400 columns in an area
  // of 320 give left = -40, so columns 40 to 359 are shown.
  const int left = (view.width - image.width) / 2, top = (view.height - image.height) / 2;
  for (int y = std::max(0, -top); y < image.height && top + y < view.height; ++y)
    for (int x = std::max(0, -left); x < image.width && left + x < view.width; ++x)
      view.put(left + x, top + y, image.at(x, y));
}

}  // namespace lowscan::picture
