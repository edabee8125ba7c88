/*
 * Reads the simulated chip's current mode and places the host's picture in its display memory, and
 * wraps a scanned-out frame as an image.
 */
#include "sim/picture.h"

#include "lowscan/sis.h"

namespace lowscan::tool {

bool hostArea(SiS6326Model& chip, const HostSettings& host, picture::DisplayArea& area, std::string& why) {
  const ModelTiming t = chip.timing();
  const uint8_t sr06 = chip.seq(sis::SR06_GRAPHICS_MODE);
  const bool bpp16 = sis::SR06_16BPP.get(sr06) != 0, bpp15 = sis::SR06_15BPP.get(sr06) != 0;
  // Two bytes per pixel can mean 15 or 16 bits. Only the 15-bit flag set alone gives 15; both
  // flags, or neither, give 16.
  const int bits = t.bytesPerPixel == 3 ? 24 : t.bytesPerPixel == 2 ? (bpp16 || !bpp15 ? 16 : 15) : 8;
  picture::PixelFormat format{};
  picture::formatForDepth(bits, format);
  return picture::layoutArea(t.startAddress, t.pitchBytes, format, host.xOffset, host.yOffset,
                             host.displayColumns ? host.displayColumns : host.gfxWidth,
                             host.displayLines ? host.displayLines : host.gfxHeight, chip.mapDisplayMemory(),
                             area, why);
}

picture::Image frameImage(const ModelFrame& frame) { return {frame.width, frame.height, frame.rgb}; }

}  // namespace lowscan::tool
