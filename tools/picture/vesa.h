// A VESA mode set through the platform's BIOS: looked up by number or by
// size and depth (4F00h lists the modes, 4F01h describes each), then set
// with 4F02h and the linear frame buffer. The information blocks travel in
// the platform's real-mode buffer.
#ifndef LOWSCAN_TOOLS_PICTURE_VESA_H
#define LOWSCAN_TOOLS_PICTURE_VESA_H

#include <cstdint>
#include <string>

#include "lowscan/platform.h"

namespace lowscan::picture {

// argument: a mode number in hex (103, 0x103) or WIDTHxHEIGHTxBITS. False, with
// why (one line), when the argument is neither, the platform has no VESA BIOS or
// buffer, no mode matches, or the BIOS refuses the mode.
bool setVesaMode(Platform& platform, const std::string& argument, std::string& why);

}  // namespace lowscan::picture

#endif
