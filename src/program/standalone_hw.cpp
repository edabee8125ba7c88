// Linked only into lowscan-hw: the stand-alone program on the real chip.
// Its argument count belongs to the program's contract, so the choice of
// hardware is the executable's name, made before main runs. A refusal is
// the program's to report: one line on stderr, exit status 1, no port
// touched.
#include <cstdio>
#include <cstdlib>

#include "sis6326_linux.h"

namespace {
[[maybe_unused]] const bool hardwareChosen = [] {
  if (SiS6326_UseLinuxHardware()) return true;
  std::fprintf(stderr, "lowscan-hw: %s\n", SiS6326_LinuxHardwareError());
  std::exit(EXIT_FAILURE);
}();
}  // namespace
