// Recording fakes behind the DJGPP stand-in headers: every call the DOS
// backend makes lands in one log, and the real-mode side is a hook. What the
// backend must not use (__dpmi_int and its shared globals) has no fake, so
// a backend that uses it fails to link.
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
  bool interruptFlag = true;  // IF, as cli and sti leave it
  // Real mode: sees the registers as the DPMI host hands them to the BIOS.
  std::function<void(int vector, __dpmi_regs& regs)> bios = [](int, __dpmi_regs&) {};
  int intResult = 0;         // what the 0300h call returns; -1: the call failed
  int allocSegment = 0x9F00; // -1: no DOS memory
  int allocSelector = 0x0077;
  int allocated = 0;  // paragraphs handed out so far
  // Each 0300h call: the 50 bytes as the backend passed them, and the
  // real-mode stack (SS:SP of the record) the interrupt ran on.
  std::vector<std::array<uint8_t, 50>> passed;
  std::vector<std::pair<unsigned, unsigned>> stacks;  // SS, SP
  // Physical mapping and descriptors: "map E0000000 400000", "unmap 40000000",
  // "ldt", "base 00A7 40000000", "limit 00A7 3FFFFF", "free ldt 00A7".
  // Each hook's result: -1 makes that DPMI call fail.
  int mapResult = 0;
  uint32_t mapLinear = 0x40000000;  // the linear address the host hands out
  int ldtSelector = 0x00A7;
  int baseResult = 0, limitResult = 0;
  // Memory behind the mapping, reached at the selector's base (relative to
  // mapLinear) up to its limit; a far access beyond the limit is recorded
  // as "fault" and touches nothing, as the processor would refuse it.
  std::vector<uint8_t> frame = std::vector<uint8_t>(4u << 20);
  uint32_t selectorBase = 0, selectorLimit = 0;
  uint64_t farAccesses = 0;
  // Conventional memory, the first MiB: "get 9F000 4", "put 9F000 4".
  std::vector<uint8_t> dos = std::vector<uint8_t>(1u << 20);
};

// A fresh fake.
FakeDjgpp& resetFakeDjgpp();
FakeDjgpp& fakeDjgpp();

}  // namespace lowscan::test

#endif
