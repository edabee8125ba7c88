// Linked only into lowmode-hw: lowmode on the real chip of a Linux x86
// machine. The hardware is opened, with the same opt-in as lowscan-hw, only
// when a command needs the chip, so that --help, --version, --profiles and
// --save work without it (or root); a refusal is one line on stderr and
// exit status 1, no port touched.
#include <string>

#include "mode/lowmode.h"
#include "sis6326_linux.h"

namespace {
std::string openLinuxHardware() { return SiS6326_UseLinuxHardware() ? "" : SiS6326_LinuxHardwareError(); }

[[maybe_unused]] const bool opener = (lowscan::tool::chipOpener() = openLinuxHardware, true);
}  // namespace
