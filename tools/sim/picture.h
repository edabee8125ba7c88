// The picture of a run: a VESA mode set through the model's BIOS before the
// driver runs, a test pattern or the user's picture drawn into the host's
// picture area of display memory, and the scan-out written as a PNG file.
#ifndef LOWSCAN_TOOLS_SIM_PICTURE_H
#define LOWSCAN_TOOLS_SIM_PICTURE_H

#include <cstdint>
#include <string>

#include "entry/settings.h"
#include "lowscan/model.h"
#include "picture/pattern.h"

namespace lowscan::tool {

// spec: a mode number in hex (103, 0x103) or WIDTHxHEIGHTxBITS, looked up
// in the BIOS's mode list through 4F00h and 4F01h; then set with 4F02h
// (linear frame buffer). False, with why, when there is no such mode or the
// BIOS refuses it.
bool setVbeMode(SiS6326Model& chip, const std::string& spec, std::string& why);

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
