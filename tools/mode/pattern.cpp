// lowmode --pattern: a test pattern drawn into the host's picture.
#include "mode/session.h"

#include "picture/display.h"

namespace lowscan::tool::lowmode {

// Into the host's picture as the driver found its layout (start address,
// pitch and depth before the mode set), with the patterns' palette in the
// DAC for 8-bit pixels. A screen that cannot be drawn on keeps the mode.
void Session::drawPattern() {
  const HostSettings& h = options_.host;
  // A timing of the user's own is drawn at its own size: the size settings
  // only choose catalogue modes.
  const SiS6326Mode* custom = options_.customMode();
  const int columns = h.displayColumns ? h.displayColumns : custom ? int(custom->misc.width) : h.gfxWidth;
  const int lines = h.displayLines ? h.displayLines : custom ? int(custom->misc.height) : h.gfxHeight;
  picture::PixelFormat format{};
  const SavedModeState layout = savedModeState();
  picture::formatForDepth(layout.bytePerPixel == 3 ? 24 : layout.bytePerPixel == 2 ? 16 : 8, format);
  picture::DisplayArea area;
  std::string why;
  const uint32_t memory = platform().mapDisplayMemory();
  if (memory == 0) why = "no display memory on this platform";
  const bool drawn =
      memory != 0 &&
      picture::layoutArea(uint32_t(layout.screenStartAddress), layout.bytePerLine, format, h.xOffset, h.yOffset,
                          columns, lines, memory, area, why) &&
      picture::drawArea(platform(), area, &*options_.pattern, nullptr, why);
  if (!drawn) {
    std::fprintf(c_.err, "lowmode: warning: --pattern: %s; the mode stays set\n", why.c_str());
    return;
  }
  if (format == picture::PixelFormat::Indexed8) picture::loadPalette(platform());
  std::fprintf(c_.out, "lowmode: pattern drawn into the host's picture (%d x %d)\n", area.width, area.height);
}

}  // namespace lowscan::tool::lowmode
