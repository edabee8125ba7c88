// The arithmetic of the scan-out: where each position of the raster falls
// (picture, border, blank, sync) and which bytes of display memory the
// picture shows there. It works on timing already decoded from the
// registers, so it knows nothing of register fields.
#ifndef LOWSCAN_PLATFORM_MODEL_SCANOUT_H
#define LOWSCAN_PLATFORM_MODEL_SCANOUT_H

#include <cstdint>

#include "lowscan/scanout.h"

namespace lowscan::sim {

// One direction of the raster: a counter that runs from 0 to total - 1;
// display from 0 to dispEnd - 1; blank and sync from their start for
// (end - start) positions, wrapping at total as the comparators do.
struct ScanAxis {
  int total = 1, dispEnd = 0, blankStart = 0, blankEnd = 0, syncStart = 0, syncEnd = 0;
};

enum class Region { Picture, Border, Blank, Sync };

// What the axis shows at a counter position.
Region regionAt(const ScanAxis& axis, int position);
// The counter position of the frame's index-th column or row: the frame
// starts where sync ends.
int positionAt(const ScanAxis& axis, int index);
// The frame index of counter position (the inverse of positionAt).
int indexOf(const ScanAxis& axis, int position);

struct ScanoutInput {
  ScanAxis h;  // pixels
  ScanAxis v;  // lines of one field
  bool interlaced = false;
  bool scanDoubled = false;    // CR09 bit 7: each line of memory on two lines of the field
  bool signalOn = true;        // the CRTC runs; off, the tube gets no signal at all
  double pixelClockMHz = 0;    // 0: no clock, no signal
  uint32_t startAddress = 0;   // bytes
  uint32_t pitchBytes = 0;     // as programmed: two lines when interlaced
  int bytesPerPixel = 1;       // 1 (palette), 2 (565 or 555), 3 (blue, green, red)
  bool rgb555 = false;         // 2 bytes: x1555 rather than 565
  uint32_t border = 0;         // 0xRRGGBB, the overscan colour
  const uint8_t* memory = nullptr;
  uint32_t memoryBytes = 0;    // the address counter wraps at this
  const uint32_t* palette = nullptr;  // 256 entries 0xRRGGBB, for 1 byte per pixel
};

// Display memory's offset of the first byte of picture line `line` of the
// given field (0 even, 1 odd): an interlaced field shows every other line,
// the odd field starting half the programmed pitch in; a doubled scan shows
// memory line `line / 2`.
uint32_t lineAddress(const ScanoutInput& in, int field, int line);

// 0xRRGGBB of the pixel at byte offset (wrapping at the memory's size).
uint32_t pixelAt(const ScanoutInput& in, uint32_t offset);

// The visible window of a typical tube, in frame coordinates.
struct Outline {
  int x = 0, y = 0, width = 0, height = 0;
};
Outline overscanOutline(const ScanoutInput& in);

ModelFrame renderFrame(const ScanoutInput& in, const ScanoutOptions& options);

}  // namespace lowscan::sim

#endif
