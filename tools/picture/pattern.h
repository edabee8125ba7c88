// Test patterns and pictures drawn into a frame buffer held in the host's
// memory, in any pixel format the chip scans out; the tools copy the result
// into display memory through the platform.
//
//   std::vector<uint8_t> bytes(pitch * height);
//   picture::FrameView view{bytes.data(), 320, 224, pitch, picture::PixelFormat::Indexed8};
//   picture::drawPattern(view, picture::Pattern::Grid);
//   platform.writeDisplayMemory(start, bytes.data(), bytes.size());
//   picture::loadPalette(platform);   // 8 bits: the palette the indices mean
#ifndef LOWSCAN_TOOLS_PICTURE_PATTERN_H
#define LOWSCAN_TOOLS_PICTURE_PATTERN_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "lowscan/platform.h"

namespace lowscan::picture {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Pixels as display memory holds them, little-endian: an index into the
// palette, x1555 and 565 words, or blue, green, red bytes.
enum class PixelFormat { Indexed8, Rgb555, Rgb565, Rgb888 };
int bytesPerPixel(PixelFormat format);
// 8, 15, 16 or 24 bits per pixel; false for any other depth.
bool formatForDepth(int bitsPerPixel, PixelFormat& format);

// A picture of RGB triplets, row after row.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
  Rgb at(int x, int y) const;
};

// A width x height area of a frame buffer, pitch bytes from one row to the next.
struct FrameView {
  uint8_t* bytes = nullptr;
  int width = 0, height = 0;
  int pitch = 0;
  PixelFormat format = PixelFormat::Indexed8;

  void put(int x, int y, Rgb colour);  // nothing outside the area
  Rgb get(int x, int y) const;         // as the palette or the format gives it back
};

// The 8-bit palette the tools load: index bits 7-5 red, 4-2 green, 1-0 blue,
// each scaled to the DAC's six bits. Black, white and the primary and
// secondary colours at full strength come back exactly.
uint8_t paletteIndex(Rgb colour);
Rgb paletteColour(uint8_t index);     // eight bits per component, as the DAC's are widened
uint8_t dacValue(uint8_t index, int component);  // 0 red, 1 green, 2 blue: six bits
// Writes the palette to the DAC: mask 3C6h = FFh, 3C8h = 0, then 256 x 3 values at 3C9h.
void loadPalette(Platform& platform);

enum class Pattern {
  Grid,     // crosshatch on black with a border, a centre cross and circles
  Bars,     // eight vertical colour bars, white to black
  Circles,  // concentric circles about the centre, with the border
  Solid,    // the whole area white
};
// "grid", "bars", "circles", "solid"
bool parsePattern(std::string_view name, Pattern& pattern);
const char* patternNames();  // "grid|bars|circles|solid"
void drawPattern(FrameView& view, Pattern pattern);

// The picture centred in the area at its own size, cut where it is larger
// and black around it where it is smaller.
void placeImage(FrameView& view, const Image& image);

}  // namespace lowscan::picture

#endif
