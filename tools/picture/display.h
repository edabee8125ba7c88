// A picture area of display memory as a host lays it out, drawn through the
// platform's display memory calls.
#ifndef LOWSCAN_TOOLS_PICTURE_DISPLAY_H
#define LOWSCAN_TOOLS_PICTURE_DISPLAY_H

#include <cstdint>
#include <string>

#include "lowscan/platform.h"
#include "picture/pattern.h"

namespace lowscan::picture {

struct DisplayArea {
  uint32_t start = 0;  // byte address of its first pixel
  int width = 0, height = 0, pitch = 0;
  PixelFormat format = PixelFormat::Indexed8;
};

// The area of columns x lines at (x, y) of a layout from `start` with `pitch`
// bytes a line, cut to the line and to display memory of `memoryBytes`.
// False, with why, when nothing of it is left.
bool layoutArea(uint32_t start, int pitch, PixelFormat format, int x, int y, int columns, int lines,
                uint32_t memoryBytes, DisplayArea& area, std::string& why);

// The pattern, or the picture, drawn into the area; the bytes between its
// rows keep what they held. False, with why, when display memory refuses.
bool drawArea(Platform& platform, const DisplayArea& area, const Pattern* pattern, const Image* image,
              std::string& why);

}  // namespace lowscan::picture

#endif
