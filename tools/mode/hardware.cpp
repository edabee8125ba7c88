// Linked only into lowmode-hw: lowmode on the real chip of a Linux x86
// machine. The hardware is chosen before main runs, as lowscan-hw chooses
// it; a refusal is one line on stderr and exit status 1, no port touched.
#include <cstdio>
#include <cstdlib>

#include "mode/lowmode.h"
#include "sis6326_linux.h"

namespace {
[[maybe_unused]] const bool hardwareChosen = [] {
  if (SiS6326_UseLinuxHardware()) return true;
  std::fprintf(stderr, "lowmode: %s\n", SiS6326_LinuxHardwareError());
  std::exit(lowscan::tool::EXIT_REFUSED);
}();
}  // namespace
