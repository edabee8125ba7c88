/*
 * Reads the mode the chip currently shows, turns its depth into a pixel format and passes both
 * with the host's offsets and size to the picture module, which fills the area or the reason.
 */
#include "sim/picture.h"

namespace lowscan::tool {

namespace {
constexpr uint16_t SR06_MODE = 0x06;
constexpr uint8_t SR06_15BPP = 0x04, SR06_16BPP = 0x08;
}  // namespace

bool hostArea(SiS6326Model& chip, const HostSettings& host, picture::DisplayArea& area, std::string& why) {
  const ModelTiming t = chip.timing();
  const uint8_t sr06 = chip.seq(SR06_MODE);
  // Two bytes per pixel mean 15 bits only with the 0x04 bit set and the 0x08 bit clear: 0x04 gives
  // 15, while 0x00, 0x08 and 0x0c give 16.
  const int bits = t.bytesPerPixel == 3   ? 24
                   : t.bytesPerPixel == 2 ? ((sr06 & SR06_16BPP) || !(sr06 & SR06_15BPP) ? 16 : 15)
                                          : 8;
  picture::PixelFormat format{};
  picture::formatForDepth(bits, format);
  return picture::layoutArea(t.startAddress, t.pitchBytes, format, host.xOffset, host.yOffset,
                             host.displayColumns ? host.displayColumns : host.gfxWidth,
                             host.displayLines ? host.displayLines : host.gfxHeight, chip.mapDisplayMemory(),
                             area, why);
}

picture::Image frameImage(const ModelFrame& frame) { return {frame.width, frame.height, frame.rgb}; }

}  // namespace lowscan::tool
