// The DOS backend over the DJGPP stand-ins: the real-mode call structure,
// the stack given to the PCI BIOS, and the driver's detection through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "fake_djgpp.h"
#include "platform/dos/dos_platform.h"
#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

using Calls = std::vector<std::string>;

// The fake is one shared object, reset before each test together with the driver's own state, so
// the call log a test compares starts empty.
class DosPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::restoreInitialState();
    test::resetFakeDjgpp();
  }
  // The platform is unset here because TearDown runs before the fixture's members are destroyed: a
  // derived fixture may have registered its own DosPlatform, and the driver must not keep a
  // pointer to it.
  void TearDown() override {
    setPlatform(nullptr);
    test::restoreInitialState();
  }
  // A reference, so assigning a new FakeDjgpp to it replaces the contents of the shared fake.
  test::FakeDjgpp& fake = test::fakeDjgpp();
};

// One field of the DPMI real-mode call structure at its documented offset.
struct Slot {
  // Exactly one of the two member pointers is set. It names the field and also gives its width,
  // four bytes for dword and two for word.
  const char* name;
  size_t offset;
  uint32_t RealModeRegs::*dword;  // or
  uint16_t RealModeRegs::*word;
};

// The structure ends with ss at 30h, 50 bytes in all. The table drives filling, passing and
// comparing, so a field left out here would go untested.
const Slot kSlots[] = {
    {"edi", 0x00, &RealModeRegs::edi, nullptr},   {"esi", 0x04, &RealModeRegs::esi, nullptr},
    {"ebp", 0x08, &RealModeRegs::ebp, nullptr},   {"res", 0x0C, &RealModeRegs::reserved, nullptr},
    {"ebx", 0x10, &RealModeRegs::ebx, nullptr},   {"edx", 0x14, &RealModeRegs::edx, nullptr},
    {"ecx", 0x18, &RealModeRegs::ecx, nullptr},   {"eax", 0x1C, &RealModeRegs::eax, nullptr},
    {"flags", 0x20, nullptr, &RealModeRegs::flags}, {"es", 0x22, nullptr, &RealModeRegs::es},
    {"ds", 0x24, nullptr, &RealModeRegs::ds},     {"fs", 0x26, nullptr, &RealModeRegs::fs},
    {"gs", 0x28, nullptr, &RealModeRegs::gs},     {"ip", 0x2A, nullptr, &RealModeRegs::ip},
    {"cs", 0x2C, nullptr, &RealModeRegs::cs},     {"sp", 0x2E, nullptr, &RealModeRegs::sp},
    {"ss", 0x30, nullptr, &RealModeRegs::ss},
};

uint32_t fieldOf(const RealModeRegs& r, const Slot& s) { return s.dword ? r.*s.dword : r.*s.word; }

// Two-byte fields are copied into a zeroed value, so the upper half stays zero and compares equal
// to what fieldOf gives.
uint32_t fieldAt(const uint8_t* image, const Slot& s) {
  uint32_t v = 0;
  std::memcpy(&v, image + s.offset, s.dword ? 4 : 2);  // little-endian, as on the target
  return v;
}

// Every field a distinct value, so that two swapped fields cannot pass.
RealModeRegs distinct(uint32_t seed) {
  RealModeRegs r{};
  // Each slot takes the next number, repeated in all its bytes: from seed 11h edi gets 11111111h
  // and flags, the ninth, 1919h. The 17 slots use 11h to 21h, clear of the 41h to 51h of the other
  // seed. A seed must leave room for 16 more below 100h.
  uint32_t n = seed;
  for (const Slot& s : kSlots) {
    if (s.dword)
      r.*s.dword = n * 0x01010101u;
    else
      r.*s.word = static_cast<uint16_t>(n * 0x0101u);
    ++n;
  }
  return r;
}

// The backend replaces the caller's SS:SP with its own stack, so these two never reach the BIOS as
// given.
bool isStack(const Slot& s) { return s.word == &RealModeRegs::ss || s.word == &RealModeRegs::sp; }
// What the BIOS leaves in these four is not handed back. After a call CS:IP still hold the
// caller's values, while SS:SP hold the backend's stack.
bool staysAsPassed(const Slot& s) {
  return isStack(s) || s.word == &RealModeRegs::cs || s.word == &RealModeRegs::ip;
}

// The stack the backend takes from the fake's DOS memory: its segment and its top.
constexpr uint32_t STACK_SS = 0x9F00;
// 64 x 16 = 1024, so SP starts just past the last byte of the block and the first push lands
// inside it.
constexpr uint32_t STACK_SP = 1024;  // 64 paragraphs; the stack grows down

TEST_F(DosPlatformTest, EveryFieldCrossesAtItsDpmiOffsetBothWays) {
  const RealModeRegs in = distinct(0x11);
  const RealModeRegs out = distinct(0x41);
  // The answer is built as raw bytes at the table's offsets and then copied over the structure, so
  // the layout is tested without relying on the structure's own field names.
  fake.bios = [&](int, __dpmi_regs& d) {
    uint8_t image[sizeof d] = {};
    for (const Slot& s : kSlots) {
      const uint32_t v = fieldOf(out, s);
      std::memcpy(image + s.offset, &v, s.dword ? 4 : 2);
    }
    std::memcpy(&d, image, sizeof d);
  };

  RealModeRegs regs = in;
  DosPlatform dos;
  EXPECT_EQ(dos.realModeInterrupt(0x1A, regs), 0);

  ASSERT_EQ(fake.passed.size(), 1u);
  for (const Slot& s : kSlots) {
    const uint32_t passed = fieldAt(fake.passed[0].data(), s);
    if (isStack(s))
      EXPECT_EQ(passed, s.word == &RealModeRegs::ss ? STACK_SS : STACK_SP) << "passed " << s.name;
    else
      EXPECT_EQ(passed, fieldOf(in, s)) << "passed " << s.name;
    // For the stack and CS:IP the record must match what was passed down; every other field must
    // carry the value the BIOS left.
    EXPECT_EQ(fieldOf(regs, s), staysAsPassed(s) ? passed : fieldOf(out, s)) << "returned " << s.name;
  }
}

TEST_F(DosPlatformTest, CarryOfTheBiosComesBackInFlagsBitZero) {
  for (const bool carry : {true, false}) {
    fake.bios = [&](int, __dpmi_regs& d) {
      d.x.flags = static_cast<uint16_t>(carry ? 0x0203 : 0x0202);
      // Only AH is changed, so AL keeps the 02h of the function number: B102h becomes 8602h on
      // failure and 0002h on success.
      d.h.ah = carry ? 0x86 : 0x00;
    };
    RealModeRegs regs{};
    regs.eax = 0xB102;
    DosPlatform dos;
    dos.realModeInterrupt(0x1A, regs);
    EXPECT_EQ(regs.flags & 1u, carry ? 1u : 0u);
    EXPECT_EQ(regs.eax, carry ? 0x8602u : 0x0002u);
  }
}

// The return value is the only sign of failure. SS:SP are compared as well, so the backend's stack
// must not show in the record when the call did not happen.
TEST_F(DosPlatformTest, FailedDpmiCallLeavesTheRecordAsPassed) {
  fake.intResult = -1;
  const RealModeRegs in = distinct(0x21);
  RealModeRegs regs = in;
  DosPlatform dos;
  EXPECT_EQ(dos.realModeInterrupt(0x1A, regs), -1);
  for (const Slot& s : kSlots) EXPECT_EQ(fieldOf(regs, s), fieldOf(in, s)) << s.name;
}

TEST_F(DosPlatformTest, BiosRunsOnOneKilobyteStackInItsOwnRecordAllocatedOnceAndFreedAtTheEnd) {
  {
    DosPlatform dos;
    RealModeRegs regs{};
    dos.realModeInterrupt(0x1A, regs);
    // After the first call the record holds the backend's SS:SP; a fresh one shows that the second
    // call gets its stack from the backend and not from the caller.
    regs = RealModeRegs{};
    dos.realModeInterrupt(0x1A, regs);
    EXPECT_EQ(fake.calls, (Calls{"alloc 64", "int 1A", "int 1A"}));
    ASSERT_EQ(fake.stacks.size(), 2u);
    for (const auto& [ss, sp] : fake.stacks) {
      EXPECT_EQ(ss, STACK_SS);
      EXPECT_EQ(sp, STACK_SP);
    }
  }
  // DPMI frees DOS memory by its selector, here 0077h, and not by the segment 9F00h that the BIOS
  // was given.
  EXPECT_EQ(fake.calls.back(), "free 0077");
}

// Without DOS memory the BIOS would run on the host's 30-word stack: no call
// is made, each time, and nothing is freed.
TEST_F(DosPlatformTest, WithoutDosMemoryNoRealModeCallIsMade) {
  fake.allocSegment = -1;
  const RealModeRegs in = distinct(0x21);
  {
    DosPlatform dos;
    for (int i = 0; i < 2; ++i) {
      RealModeRegs regs = in;
      EXPECT_EQ(dos.realModeInterrupt(0x1A, regs), -1);
      for (const Slot& s : kSlots) EXPECT_EQ(fieldOf(regs, s), fieldOf(in, s)) << s.name;
    }
  }
  // The second alloc shows that a failed allocation is tried again on the next call and not
  // remembered.
  EXPECT_EQ(fake.calls, (Calls{"alloc 64", "alloc 64"}));
}

// Once the stack is back with DOS, a late call refuses instead of running on
// freed memory; the stack is freed once, whatever closes it.
TEST_F(DosPlatformTest, AfterCloseARealModeCallRefusesAndTheStackIsFreedOnce) {
  // Closing ends the real-mode calls but not the port access, which needs no DOS memory. The
  // second close and the destructor find nothing left to free.
  const RealModeRegs in = distinct(0x31);
  {
    DosPlatform dos;
    RealModeRegs regs{};
    EXPECT_EQ(dos.realModeInterrupt(0x1A, regs), 0);
    dos.close();
    regs = in;
    EXPECT_EQ(dos.realModeInterrupt(0x1A, regs), -1);
    for (const Slot& s : kSlots) EXPECT_EQ(fieldOf(regs, s), fieldOf(in, s)) << s.name;
    dos.close();
    dos.outportb(0x3D4, 0x11);
  }
  EXPECT_EQ(fake.calls, (Calls{"alloc 64", "int 1A", "free 0077", "out 3D4 11"}));
}

// The stack is allocated by the first real-mode call and not by the constructor, so here close has
// nothing to give back.
TEST_F(DosPlatformTest, UnusedPlatformTakesNoDosMemory) {
  {
    DosPlatform dos;
    dos.close();
  }
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(DosPlatformTest, PortsAndInterruptFlagGoStraightToTheProcessor) {
  fake.in = [](uint16_t port) { return static_cast<uint8_t>(port == 0x3DA ? 0x09 : 0x00); };
  DosPlatform dos;
  EXPECT_TRUE(dos.maskInterrupts());
  dos.outportb(0x3D4, 0x11);
  EXPECT_EQ(dos.inportb(0x3DA), 0x09);
  dos.restoreInterrupts(true);
  EXPECT_EQ(fake.calls, (Calls{"cli", "out 3D4 11", "in 3DA", "sti"}));
  EXPECT_TRUE(fake.interruptFlag);
}

// A caller that runs with IF clear (an interrupt handler, a critical
// section) gets it back clear: no sti.
TEST_F(DosPlatformTest, AMaskedCallerKeepsItsInterruptFlagClear) {
  fake.interruptFlag = false;
  DosPlatform dos;
  // The state from before the cli is returned, and the caller must hand that same value to
  // restoreInterrupts; passing true here would turn interrupts on inside a critical section.
  const bool enabled = dos.maskInterrupts();
  EXPECT_FALSE(enabled);
  dos.restoreInterrupts(enabled);
  EXPECT_EQ(fake.calls, Calls{"cli"});
  EXPECT_FALSE(fake.interruptFlag);
}

// The frame buffer: the PCI BIOS gives BAR0, the DPMI host maps it and hands
// out a selector over it.
class DosFrameBufferTest : public DosPlatformTest {
 protected:
  void SetUp() override {
    DosPlatformTest::SetUp();
    // The lambda reads present and bar0 through the fixture at each call, so a test may change
    // them after SetUp. It answers the device search and the read of configuration register 10h,
    // which is BAR0; any other PCI call fails with AH=86h and carry set.
    fake.bios = [this](int vector, __dpmi_regs& d) {
      if (vector != 0x1A) return;
      if (d.x.ax == 0xB102 && d.x.cx == 0x6326 && d.x.dx == 0x1039 && d.x.si == 0 && present) {
        d.h.ah = 0;
        d.x.bx = 0x0108;  // bus 1, device 1, function 0
      } else if (d.x.ax == 0xB10A && d.x.bx == 0x0108 && d.x.di == 0x10) {
        d.h.ah = 0;
        d.d.ecx = bar0;
      } else {
        d.h.ah = 0x86;
        d.x.flags = static_cast<uint16_t>(d.x.flags | 1);
      }
    };
  }
  bool present = true;
  // The low four bits of a memory BAR are flags, so the address to map is E0000000h.
  uint32_t bar0 = 0xE0000008;  // memory, prefetchable
};

TEST_F(DosFrameBufferTest, Bar0IsMappedOnceAndReachedThroughASelectorEndingWithIt) {
  {
    DosPlatform dos;
    EXPECT_EQ(dos.mapDisplayMemory(), 4u << 20);
    EXPECT_EQ(dos.mapDisplayMemory(), 4u << 20);
    // The two interrupts are the device search and the BAR0 read. The limit is the last valid
    // offset, 400000h - 1 = 3FFFFFh, and the base is the linear address the mapping returned, not
    // the physical one. The second request adds no call.
    EXPECT_EQ(fake.calls, (Calls{"alloc 64", "int 1A", "int 1A", "map E0000000 400000", "ldt 1",
                                 "base 00A7 40000000", "limit 00A7 3FFFFF"}));
    const uint8_t bytes[] = {0x11, 0x22, 0x33};
    EXPECT_TRUE(dos.writeDisplayMemory(0x12345, bytes, 3));
    EXPECT_EQ(fake.frame[0x12345], 0x11);
    EXPECT_EQ(fake.frame[0x12347], 0x33);
    uint8_t back[3] = {};
    EXPECT_TRUE(dos.readDisplayMemory(0x12345, back, 3));
    EXPECT_EQ(back[2], 0x33);
    fake.calls.clear();
  }
  // Release runs backwards: the selector goes before the mapping it points into, and the stack
  // last.
  EXPECT_EQ(fake.calls, (Calls{"free ldt 00A7", "unmap 40000000", "free 0077"}));
}

// A range that does not lie wholly inside the 4 MiB is refused before any
// far access, so nothing reaches the processor's limit check.
TEST_F(DosFrameBufferTest, RangesOutsideTheFrameBufferAreRefusedWhole) {
  DosPlatform dos;
  uint8_t bytes[2] = {0xAA, 0xBB};
  EXPECT_FALSE(dos.writeDisplayMemory(0, bytes, 1)) << "before the mapping";
  ASSERT_EQ(dos.mapDisplayMemory(), 4u << 20);
  const uint32_t end = 4u << 20;
  struct Case {
    uint32_t offset, size;
    // An empty range is allowed at the very end, but not beyond it. FFFFFFFFh + 2 wraps to 1, so
    // the check must not rest on a 32-bit sum.
    bool inside;
  } cases[] = {{end - 2, 2, true}, {end - 1, 2, false}, {end, 1, false}, {end, 0, true},
               {0xFFFFFFFF, 2, false}, {end + 1, 0, false}};
  for (const Case& c : cases) {
    fake.farAccesses = 0;
    EXPECT_EQ(dos.writeDisplayMemory(c.offset, bytes, c.size), c.inside) << c.offset;
    EXPECT_EQ(dos.readDisplayMemory(c.offset, bytes, c.size), c.inside) << c.offset;
    // The fake counts bytes: an accepted pair of one write and one read of two bytes makes four
    // accesses, a refused pair none.
    EXPECT_EQ(fake.farAccesses, c.inside ? 2 * uint64_t{c.size} : 0) << c.offset;
  }
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "fault"), 0);
}

// Each failure gives back what was taken before it and maps nothing.
TEST_F(DosFrameBufferTest, EveryRefusalReleasesWhatWasTakenAndMapsNothing) {
  struct Case {
    const char* name;
    bool present;
    uint32_t bar0;
    // Zero means success for map, base and limit and -1 failure. For ldt the value is the selector
    // itself, or -1.
    int map, ldt, base, limit;  // the DPMI results
    Calls tail;                 // the calls after the PCI BIOS
  } cases[] = {
      {"no card", false, 0xE0000008, 0, 0xA7, 0, 0, {}},
      {"BAR0 an I/O address", true, 0xE001, 0, 0xA7, 0, 0, {}},
      {"BAR0 unset", true, 0x8, 0, 0xA7, 0, 0, {}},
      {"mapping refused", true, 0xE0000008, -1, 0xA7, 0, 0, {"map E0000000 400000"}},
      {"no descriptor", true, 0xE0000008, 0, -1, 0, 0,
       {"map E0000000 400000", "ldt 1", "unmap 40000000"}},
      {"base refused", true, 0xE0000008, 0, 0xA7, -1, 0,
       {"map E0000000 400000", "ldt 1", "base 00A7 40000000", "free ldt 00A7", "unmap 40000000"}},
      {"limit refused", true, 0xE0000008, 0, 0xA7, 0, -1,
       {"map E0000000 400000", "ldt 1", "base 00A7 40000000", "limit 00A7 3FFFFF",
        "free ldt 00A7", "unmap 40000000"}},
  };
  for (const Case& c : cases) {
    // The fake is reset by hand for each row, as the fixture does it only once per test. It must
    // come before the results are set, since it would wipe them.
    SetUp();
    present = c.present;
    bar0 = c.bar0;
    fake.mapResult = c.map;
    fake.ldtSelector = c.ldt;
    fake.baseResult = c.base;
    fake.limitResult = c.limit;
    {
      // The inner block ends the platform's life before the log is read, so the last entry is the
      // freeing of the stack that the trimming below takes off.
      DosPlatform dos;
      EXPECT_EQ(dos.mapDisplayMemory(), 0u) << c.name;
      const uint8_t byte = 1;
      EXPECT_FALSE(dos.writeDisplayMemory(0, &byte, 1)) << c.name;
    }
    // Needs at least the alloc and the free in the log. Each row has both, because even the search
    // for a missing card goes through the BIOS and so needs the stack.
    Calls tail(fake.calls.begin() + 1, fake.calls.end() - 1);  // without alloc and free
    tail.erase(std::remove(tail.begin(), tail.end(), "int 1A"), tail.end());
    EXPECT_EQ(tail, c.tail) << c.name;
    EXPECT_EQ(fake.farAccesses, 0u) << c.name;
  }
}

TEST_F(DosFrameBufferTest, AfterCloseNothingIsMappedAgain) {
  DosPlatform dos;
  ASSERT_EQ(dos.mapDisplayMemory(), 4u << 20);
  dos.close();
  const uint8_t byte = 1;
  EXPECT_FALSE(dos.writeDisplayMemory(0, &byte, 1));
  // A closed platform gives 0 and does not ask the host again; a new mapping would have nobody
  // left to release it.
  EXPECT_EQ(dos.mapDisplayMemory(), 0u);
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "map E0000000 400000"), 1);
}

// The buffer for BIOS data at ES:DI: DOS memory of its own beside the stack.
TEST_F(DosPlatformTest, TheBiosBufferIsDosMemoryTakenOnceAndGivenBack) {
  {
    DosPlatform dos;
    RealModeRegs regs{};
    dos.realModeInterrupt(0x10, regs);  // the stack first: 64 paragraphs
    uint16_t segment = 0;
    EXPECT_EQ(dos.realModeBuffer(segment), 512u);
    EXPECT_EQ(dos.realModeBuffer(segment), 512u);
    // The stack takes 64 paragraphs, 40h, from 9F00h, so the next block starts at 9F40h.
    EXPECT_EQ(segment, 0x9F40);
    const uint8_t bytes[] = {'V', 'B', 'E', '2'};
    // 508 + 4 = 512 just fits. The copy goes to linear 9F400h + 1FCh = 9F5FCh, the address in the
    // log below.
    EXPECT_TRUE(dos.writeRealModeBuffer(508, bytes, 4));
    EXPECT_EQ(fake.dos[0x9F400 + 508], 'V');
    uint8_t back[4] = {};
    EXPECT_TRUE(dos.readRealModeBuffer(508, back, 4));
    EXPECT_EQ(back[3], '2');
    // 509 + 4 is one byte too many. The log below has a single put and a single get, so refused
    // ranges cause no partial copy.
    EXPECT_FALSE(dos.writeRealModeBuffer(509, bytes, 4));
    EXPECT_FALSE(dos.readRealModeBuffer(0xFFFFFFFF, back, 2));
    EXPECT_EQ(fake.calls, (Calls{"alloc 64", "int 10", "alloc 32", "put 9F5FC 4", "get 9F5FC 4"}));
    fake.calls.clear();
  }
  // The fake hands out the same selector for both blocks, so the stack and the buffer show as two
  // equal entries.
  EXPECT_EQ(fake.calls, (Calls{"free 0077", "free 0077"}));
  fake = test::FakeDjgpp{};
  fake.allocSegment = -1;
  DosPlatform dos;
  // Starts at 1 so that the 0 checked below proves the failed call wrote to it; a caller cannot go
  // on with an old segment.
  uint16_t segment = 1;
  EXPECT_EQ(dos.realModeBuffer(segment), 0u) << "no DOS memory";
  EXPECT_EQ(segment, 0);
  const uint8_t byte = 0;
  EXPECT_FALSE(dos.writeRealModeBuffer(0, &byte, 1));
}

// The video ROM is read from conventional memory at C0000h; a range past
// C0000h-CFFFFh is refused without a copy.
TEST_F(DosPlatformTest, VideoRomFromConventionalMemoryAtC0000) {
  DosPlatform dos;
  fake.dos[0xC0000] = 0x55;
  fake.dos[0xC0001] = 0xAA;
  fake.dos[0xCFFFF] = 0x77;
  uint8_t header[2] = {};
  EXPECT_TRUE(dos.readVideoRom(0, header, 2));
  EXPECT_EQ(header[0], 0x55);
  EXPECT_EQ(header[1], 0xAA);
  uint8_t last = 0;
  EXPECT_TRUE(dos.readVideoRom(0xFFFF, &last, 1));
  EXPECT_EQ(last, 0x77);
  // FFFFh is the last offset of the 64 KiB, so two bytes from there reach one past the end.
  // Neither this nor the wrapping range below shows in the log.
  EXPECT_FALSE(dos.readVideoRom(0xFFFF, header, 2));
  EXPECT_FALSE(dos.readVideoRom(0xFFFFFFFF, header, 2));
  EXPECT_EQ(fake.calls, (Calls{"get C0000 2", "get CFFFF 1"}));
}

// A PCI BIOS in real mode and a chip whose SR05 answers, behind the fakes.
class DosDetectTest : public DosPlatformTest {
 protected:
  void SetUp() override {
    DosPlatformTest::SetUp();
    fake.in = [this](uint16_t port) {
      return static_cast<uint8_t>(port == 0x3C5 && unlocked ? 0xA1 : 0x21);
    };
    // The installation check answers with 20494350h in EDX, the characters "PCI " with the first
    // in the low byte. The search succeeds only for index 0 of vendor 1039h, device 6326h.
    fake.bios = [this](int vector, __dpmi_regs& d) {
      if (vector != 0x1A) return;
      if (d.x.ax == 0xB101) {
        d.d.edx = 0x20494350;
        d.h.ah = 0;
      } else if (d.x.ax == 0xB102) {
        const bool found = devicePresent && d.x.dx == 0x1039 && d.x.cx == 0x6326 && d.x.si == 0;
        d.h.ah = found ? 0x00 : 0x86;
        d.x.flags = static_cast<uint16_t>(d.x.flags | (found ? 0 : 1));
      }
    };
    setPlatform(&dos);
  }
  bool devicePresent = true;
  bool unlocked = true;
  // Built before SetUp resets the fake. That does no harm, since the platform allocates nothing
  // until its first real-mode call.
  DosPlatform dos;
};

TEST_F(DosDetectTest, FoundThroughTheBiosAndUnlockedThroughThePorts) {
  EXPECT_EQ(detectSiS6326(), 1);
  // Installation check, device search, then one read of SR05: index 05h out to 3C4h and the data
  // in from 3C5h, where A1h is the unlocked answer.
  EXPECT_EQ(fake.calls, (Calls{"alloc 64", "int 1A", "int 1A", "out 3C4 05", "in 3C5"}));
}

TEST_F(DosDetectTest, DeviceMissingMeansNoPortTraffic) {
  devicePresent = false;
  EXPECT_EQ(detectSiS6326(), 0);
  // Both BIOS calls are still made, but the ports of a card that was not found are never touched.
  EXPECT_EQ(fake.calls, (Calls{"alloc 64", "int 1A", "int 1A"}));
}

// The refused interrupt looks to the driver like a missing PCI BIOS. A single alloc in the log
// shows that detection stops after the first failed call and does not go on to the device search.
TEST_F(DosDetectTest, WithoutDosMemoryThereIsNoPciBiosAndNothingElseHappens) {
  fake.allocSegment = -1;
  test::CapturedStream log;
  errorlog = log.stream();
  EXPECT_EQ(detectSiS6326(), 0);
  EXPECT_EQ(fake.calls, (Calls{"alloc 64"}));
  EXPECT_EQ(log.text(), "15.75KHz: PCI BIOS not Installed.\n");
}

}  // namespace
}  // namespace lowscan
