// The host's picture area of a run, as the simulated chip lays it out before
// the driver runs: gfx_display_columns x gfx_display_lines (the requested
// mode size where those are 0) at gfx_xoffset, gfx_yoffset of the mode the
// chip shows, cut to the host's line. The model's BIOS palette is the one
// the pattern module draws 8-bit pixels with, so no palette is loaded.
#ifndef LOWSCAN_TOOLS_SIM_PICTURE_H
#define LOWSCAN_TOOLS_SIM_PICTURE_H

#include <string>

#include "lowscan/driver.h"
#include "lowscan/model.h"
#include "picture/display.h"

namespace lowscan::tool {

bool hostArea(SiS6326Model& chip, const HostSettings& host, picture::DisplayArea& area, std::string& why);

picture::Image frameImage(const ModelFrame& frame);

}  // namespace lowscan::tool

#endif
