// Recording fakes behind the DJGPP stand-in headers: every call the DOS
// backend makes lands in one log, and the real-mode side is a hook.
#ifndef LOWSCAN_TESTS_PLATFORM_DOS_FAKE_DJGPP_H
#define LOWSCAN_TESTS_PLATFORM_DOS_FAKE_DJGPP_H

#include <dpmi.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lowscan::test {

struct FakeDjgpp {
  // "out 3C4 05", "in 3C5", "cli", "sti", "int 1A", "alloc 64", "free 0077"
  std::vector<std::string> calls;
  std::function<uint8_t(uint16_t port)> in = [](uint16_t) { return uint8_t{0xFF}; };
  // Real mode: sees the registers as the DPMI host hands them to the BIOS.
  std::function<void(int vector, __dpmi_regs& regs)> bios = [](int, __dpmi_regs&) {};
  int intResult = 0;         // what __dpmi_int returns; -1: the call failed
  int allocSegment = 0x9F00; // -1: no DOS memory
  int allocSelector = 0x0077;
  // Each __dpmi_int: the 50 bytes as the backend passed them, and the
  // real-mode stack the interrupt ran on.
  std::vector<std::array<uint8_t, 50>> passed;
  std::vector<std::pair<unsigned, unsigned>> stacks;  // SS, SP
};

// A fresh fake, with the DJGPP globals back at 0.
FakeDjgpp& resetFakeDjgpp();
FakeDjgpp& fakeDjgpp();

}  // namespace lowscan::test

#endif
