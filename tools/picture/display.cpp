/*
 * Fits a requested rectangle into a host's line layout and display memory, then draws into it by
 * read, modify and write. layoutArea must succeed first, since drawArea sizes its transfer from
 * the pitch and height settled there.
 */
#include "picture/display.h"

#include <algorithm>
#include <vector>

namespace lowscan::picture {

bool layoutArea(uint32_t start, int pitch, PixelFormat format, int x, int y, int columns, int lines,
                uint32_t memoryBytes, DisplayArea& area, std::string& why) {
  area.format = format;
  area.pitch = pitch;
  if (pitch <= 0 || x < 0 || y < 0) return why = "the host's layout has no lines", false;
  const int bytes = bytesPerPixel(format);
  // A line holds pitch / bytes pixels: with pitch 640 at 2 bytes and x = 300, 20 columns remain.
  area.width = std::max(0, std::min(columns, pitch / bytes - x));
  const uint64_t first = uint64_t(start) + uint64_t(y) * uint64_t(pitch) + uint64_t(x) * uint64_t(bytes);
  area.start = uint32_t(first);
  const uint64_t room = memoryBytes > first ? memoryBytes - first : 0;
  // Counts whole pitches from the first pixel because drawArea moves pitch * height bytes; a last
  // row without a full pitch behind it is dropped.
  area.height = int(std::min<uint64_t>(uint64_t(std::max(lines, 0)), room / uint64_t(pitch)));
  if (area.width == 0 || area.height == 0) return why = "the host's picture is empty", false;
  return true;
}

bool drawArea(Platform& platform, const DisplayArea& area, const Pattern* pattern, const Image* image,
              std::string& why) {
  std::vector<uint8_t> bytes(size_t(area.pitch) * size_t(area.height));
  if (!platform.readDisplayMemory(area.start, bytes.data(), uint32_t(bytes.size())))
    return why = "the host's picture lies outside display memory", false;
  FrameView view{bytes.data(), area.width, area.height, area.pitch, area.format};
  if (pattern) drawPattern(view, *pattern);
  if (image) placeImage(view, *image);
  if (!platform.writeDisplayMemory(area.start, bytes.data(), uint32_t(bytes.size())))
    return why = "the host's picture lies outside display memory", false;
  return true;
}

}  // namespace lowscan::picture
