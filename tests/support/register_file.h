// Every register of the simulated chip at one moment, read directly (no bus
// traffic): for tests that check a run left the chip exactly as it was.
#ifndef LOWSCAN_TESTS_SUPPORT_REGISTER_FILE_H
#define LOWSCAN_TESTS_SUPPORT_REGISTER_FILE_H

#include <cstdint>
#include <string>

#include "lowscan/model.h"

namespace lowscan::test {

struct RegisterFile {
  uint8_t misc = 0;
  uint8_t seq[256]{};
  uint8_t clock[4][2]{};  // SR2A, SR2B of each clock register set
  uint8_t crtc[256]{};
  uint8_t attr[32]{};
  uint8_t graphics[256]{};
  bool unlocked = false;
};

// The chip's registers; the line counter (CR1C, CR1D), which the beam moves,
// is left out.
RegisterFile registerFile(SiS6326Model& chip);
// "" when equal, else the registers that differ ("SR2F C4 -> D4, CR11 ...").
std::string differences(const RegisterFile& before, const RegisterFile& after);

}  // namespace lowscan::test

#endif
