#include "sim/picture.h"

#include <algorithm>
#include <vector>

namespace lowscan::tool {

namespace {

constexpr uint16_t SR06_MODE = 0x06;
constexpr uint8_t SR06_15BPP = 0x04, SR06_16BPP = 0x08;

}  // namespace

bool hostArea(SiS6326Model& chip, const HostSettings& host, HostArea& area, std::string& why) {
  const ModelTiming t = chip.timing();
  const uint8_t sr06 = chip.seq(SR06_MODE);
  const int bits = t.bytesPerPixel == 3   ? 24
                   : t.bytesPerPixel == 2 ? ((sr06 & SR06_16BPP) || !(sr06 & SR06_15BPP) ? 16 : 15)
                                          : 8;
  picture::formatForDepth(bits, area.format);
  area.pitch = t.pitchBytes;
  const int bytes = picture::bytesPerPixel(area.format);
  const int columns = host.displayColumns ? host.displayColumns : host.gfxWidth;
  const int lines = host.displayLines ? host.displayLines : host.gfxHeight;
  if (area.pitch <= 0) return why = "the host's mode has no pitch", false;
  // Cut to the host's line and to display memory.
  area.width = std::max(0, std::min(columns, area.pitch / bytes - host.xOffset));
  area.start = t.startAddress + uint32_t(host.yOffset) * uint32_t(area.pitch) +
               uint32_t(host.xOffset) * uint32_t(bytes);
  const uint32_t room = chip.mapDisplayMemory() > area.start ? chip.mapDisplayMemory() - area.start : 0;
  area.height = int(std::min<uint64_t>(uint64_t(std::max(lines, 0)), room / uint32_t(area.pitch)));
  if (area.width == 0 || area.height == 0) return why = "the host's picture is empty", false;
  return true;
}

bool drawHostArea(SiS6326Model& chip, const HostArea& area, const picture::Pattern* pattern,
                  const picture::Image* image, std::string& why) {
  // Drawn in the host's memory with the lines between the area's rows kept.
  std::vector<uint8_t> bytes(size_t(area.pitch) * size_t(area.height));
  if (!chip.readDisplayMemory(area.start, bytes.data(), uint32_t(bytes.size())))
    return why = "the host's picture lies outside display memory", false;
  picture::FrameView view{bytes.data(), area.width, area.height, area.pitch, area.format};
  if (pattern) picture::drawPattern(view, *pattern);
  if (image) picture::placeImage(view, *image);
  if (!chip.writeDisplayMemory(area.start, bytes.data(), uint32_t(bytes.size())))
    return why = "the host's picture lies outside display memory", false;
  return true;
}

picture::Image frameImage(const ModelFrame& frame) {
  return {frame.width, frame.height, frame.rgb};
}

}  // namespace lowscan::tool
