// Detection through the PCI BIOS and the unlock of the extended registers.
#include <gtest/gtest.h>

#include <string>

#include "hw/hw.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

using Lock = SiS6326Model::Lock;
using Bios = SiS6326Model::Bios;
using Kind = ModelEvent::Kind;

class DetectTest : public test::ChipTest {
 protected:
  void use(Bios bios, Lock lock) {
    SiS6326Model::Config c = test::testConfig();
    c.bios = bios;
    c.lock = lock;
    rebuild(c);
  }
  std::vector<ModelEvent> interrupts() const {
    std::vector<ModelEvent> out;
    for (const ModelEvent& e : chip.transcript())
      if (e.kind == Kind::Interrupt) out.push_back(e);
    return out;
  }
  std::string ports() const {
    std::string out;
    for (const ModelEvent& e : chip.transcript())
      if (e.kind == Kind::In || e.kind == Kind::Out) out += e.str() + "\n";
    return out;
  }
};

struct Case {
  const char* name;
  Bios bios;
  Lock lock;
  int result;
  const char* log;
  const char* ports;
};

const Case kCases[] = {
    {"no PCI BIOS", Bios::Absent, Lock::Locked, 0, "15.75KHz: PCI BIOS not Installed.\n", ""},
    {"device not found", Bios::NoDevice, Lock::Locked, 0, "", ""},
    {"already unlocked", Bios::DevicePresent, Lock::Unlocked, 1, "15.75KHz: SiS6326 found\n",
     "out 3C4 05\nin 3C5 A1\n"},
    {"unlocked by the key", Bios::DevicePresent, Lock::Locked, 1,
     "15.75KHz: SiS6326 found\n15.75KHz: SiS6326 extention registers unlocked\n",
     "out 3C4 05\nin 3C5 21\nout 3C4 05\nout 3C5 86\nout 3C4 05\nin 3C5 A1\n"},
    {"unlock refused", Bios::DevicePresent, Lock::NeverUnlocks, 0,
     "15.75KHz: SiS6326 found\n15.75KHz: Failed unlock extention registers\n",
     "out 3C4 05\nin 3C5 21\nout 3C4 05\nout 3C5 86\nout 3C4 05\nin 3C5 21\n"},
};

TEST_F(DetectTest, FiveOutcomesWithAndWithoutLog) {
  for (const Case& c : kCases) {
    for (bool logging : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (logging ? " (log on)" : " (log off)"));
      use(c.bios, c.lock);
      test::CapturedStream captured;
      errorlog = logging ? captured.stream() : nullptr;
      EXPECT_EQ(detectSiS6326(), c.result);
      errorlog = nullptr;
      EXPECT_EQ(captured.text(), logging ? c.log : "");
      EXPECT_EQ(ports(), c.ports);
      EXPECT_EQ(chip.extendedUnlocked(), c.result == 1);
      const size_t calls = c.bios == Bios::Absent ? 1 : 2;
      EXPECT_EQ(interrupts().size(), calls);
      EXPECT_FALSE(chip.interruptsMasked());
    }
  }
}

TEST_F(DetectTest, BiosCallsCarryTheirRegistersAndTheSecondStartsFromTheFirst) {
  use(Bios::DevicePresent, Lock::Unlocked);
  ASSERT_EQ(detectSiS6326(), 1);
  const std::vector<ModelEvent> calls = interrupts();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].vector, 0x1A);
  EXPECT_EQ(calls[0].before.eax, 0xB101u);
  EXPECT_EQ(calls[0].before.edi, 0u);
  EXPECT_EQ(calls[0].after.edx, 0x20494350u);

  const RealModeRegs& second = calls[1].before;
  EXPECT_EQ(calls[1].vector, 0x1A);
  EXPECT_EQ(second.eax, 0xB102u);
  EXPECT_EQ(second.ecx, 0x6326u);
  EXPECT_EQ(second.edx, 0x1039u);
  EXPECT_EQ(second.esi, 0u);
  // registers the second call does not set are what the first returned
  EXPECT_EQ(second.ebx, calls[0].after.ebx);
  EXPECT_EQ(second.edi, calls[0].after.edi);
  EXPECT_EQ(second.flags, calls[0].after.flags);
}

// A BIOS with the signature but a failure code in AH still counts as present,
// and a BIOS that does not set the signature ends detection after one call.
class ScriptedBios : public Platform {
 public:
  uint32_t firstEax = 0, firstEdx = 0, secondEax = 0;
  int calls = 0, portAccesses = 0;
  int failingCall = -1;  // the call, counted from 0, that cannot be issued
  SiS6326Model chip{test::testConfig()};
  void outportb(uint16_t port, uint8_t value) override {
    ++portAccesses;
    chip.outportb(port, value);
  }
  uint8_t inportb(uint16_t port) override {
    ++portAccesses;
    return chip.inportb(port);
  }
  int realModeInterrupt(int, RealModeRegs& regs) override {
    if (calls++ == failingCall) return -1;  // not issued: regs as passed
    if (calls == 1) {
      regs.eax = firstEax;
      regs.edx = firstEdx;
    } else {
      regs.eax = secondEax;
    }
    regs.flags |= 1;  // carry set on every call: detection never looks at it
    return 0;
  }
  bool maskInterrupts() override { return true; }
  void restoreInterrupts(bool) override {}
};

// A call that cannot be issued leaves the record as loaded, which reads as
// no BIOS on the check and as not found on the search.
TEST(DetectScripted, PresenceIsJudgedByEdxAndAhAlone) {
  struct Row {
    uint32_t firstEax, firstEdx, secondEax;
    int failingCall, calls, result;
  };
  const Row rows[] = {
      {0x8100, 0x20494350, 0x0000, -1, 2, 1},  // AH non-zero on the check, signature present
      {0x0000, 0x20494351, 0x0000, -1, 1, 0},  // no signature: one call, no port traffic
      {0x0000, 0x20494350, 0x8600, -1, 2, 0},  // not found
      {0x0000, 0x20494350, 0x00FF, -1, 2, 1},  // AL is not AH
      {0x0000, 0x20494350, 0x0000, 0, 1, 0},   // the check cannot be issued
      {0x0000, 0x20494350, 0x0000, 1, 2, 0},   // the search cannot be issued
  };
  for (const Row& r : rows) {
    ScriptedBios bios;
    bios.firstEax = r.firstEax;
    bios.firstEdx = r.firstEdx;
    bios.secondEax = r.secondEax;
    bios.failingCall = r.failingCall;
    setPlatform(&bios);
    EXPECT_EQ(detectSiS6326(), r.result);
    setPlatform(nullptr);
    EXPECT_EQ(bios.calls, r.calls);
    EXPECT_EQ(bios.portAccesses, r.result ? 2 : 0);
  }
}

TEST_F(DetectTest, SecondDetectionFindsTheChipUnlocked) {
  use(Bios::DevicePresent, Lock::Locked);
  logOn();
  ASSERT_EQ(detectSiS6326(), 1);
  chip.clearTranscript();
  ASSERT_EQ(detectSiS6326(), 1);
  EXPECT_EQ(ports(), "out 3C4 05\nin 3C5 A1\n");
  EXPECT_EQ(logText(),
            "15.75KHz: SiS6326 found\n15.75KHz: SiS6326 extention registers unlocked\n"
            "15.75KHz: SiS6326 found\n");
}

}  // namespace
}  // namespace lowscan
