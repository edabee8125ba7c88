// The picture of a run: a test pattern or the user's picture drawn into the
// host's picture area of display memory before the driver runs.
#ifndef LOWSCAN_TOOLS_SIM_PICTURE_H
#define LOWSCAN_TOOLS_SIM_PICTURE_H

#include <cstdint>
#include <string>

#include "entry/settings.h"
#include "lowscan/model.h"
#include "picture/pattern.h"

namespace lowscan::tool {

// The host's picture area: gfx_display_columns x gfx_display_lines (the
// requested mode size where those are 0) at gfx_xoffset, gfx_yoffset in the
// layout the chip shows now, cut to the host's line.
struct HostArea {
  uint32_t start = 0;  // byte address of its first pixel
  int width = 0, height = 0, pitch = 0;
  picture::PixelFormat format = picture::PixelFormat::Indexed8;
};
bool hostArea(SiS6326Model& chip, const HostSettings& host, HostArea& area, std::string& why);

// Draws into the area through the platform's display memory calls. The
// model's BIOS palette is the one the pattern module draws 8-bit pixels
// with, so no palette is loaded.
bool drawHostArea(SiS6326Model& chip, const HostArea& area, const picture::Pattern* pattern,
                  const picture::Image* image, std::string& why);

picture::Image frameImage(const ModelFrame& frame);

}  // namespace lowscan::tool

#endif
