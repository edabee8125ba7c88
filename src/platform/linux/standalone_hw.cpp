// Linked only into lowscan-hw: the stand-alone program on the real chip.
// Its argument count belongs to the program's contract, so the choice of
// hardware is the executable's name, made before main runs.
#include "platform/linux/linux_platform.h"

namespace {
[[maybe_unused]] const bool hardwareChosen =
    (lowscan::setPlatform(&lowscan::linuxHardware()), true);
}
