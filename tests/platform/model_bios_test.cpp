// The simulated machine around the chip: its PCI BIOS on interrupt 1Ah and the
// processor's interrupt mask.
#include <gtest/gtest.h>

#include <cstdint>

#include "lowscan/model.h"

namespace lowscan {
namespace {

using Model = SiS6326Model;

// Bit 0 of the flags is the processor's carry flag. A PCI BIOS call returns with it set on failure
// and clear on success, so the tests check it alongside the status in AH.
constexpr uint16_t CARRY = 0x0001;

Model chipWith(Model::Bios bios) {
  Model::Config c;
  c.bios = bios;
  return Model(c);
}

// Recognisable garbage in every register the BIOS may or may not touch.
RealModeRegs call(uint32_t eax) {
  // Each register gets a different value, so a stray or swapped write shows up as a mismatch. The
  // argument must fit in 16 bits, because it is ORed under the DEAD marker: call(0xB101) gives EAX
  // DEADB101, and AX is what selects the function.
  RealModeRegs r{};
  r.eax = 0xDEAD0000u | eax;
  r.ebx = 0x11112222;
  r.ecx = 0x33334444;
  r.edx = 0x55556666;
  r.esi = 0x77778888;
  r.edi = 0x9999AAAA;
  r.ebp = 0xBBBBCCCC;
  // Bit 0 of 0202 is clear, so a carry seen after the call was set by the call.
  r.flags = 0x0202;
  return r;
}

// Function B102h takes the vendor in DX, the device in CX and the index in SI. The upper halves
// keep their garbage, so a model that compared full 32-bit registers would find no match.
RealModeRegs findDevice(uint16_t vendor, uint16_t device, uint16_t index) {
  RealModeRegs r = call(0xB102);
  r.edx = 0x55550000u | vendor;
  r.ecx = 0x33330000u | device;
  r.esi = 0x77770000u | index;
  return r;
}

// AH holds the BIOS status: EAX DEAD8602 gives 86.
uint8_t ah(const RealModeRegs& r) { return uint8_t(r.eax >> 8); }

TEST(ModelPciBios, InstallationCheck) {
  // The BIOS is there whether or not the chip is on the bus, so both configurations must give the
  // same answer.
  for (Model::Bios bios : {Model::Bios::DevicePresent, Model::Bios::NoDevice}) {
    SCOPED_TRACE(int(bios));
    Model chip = chipWith(bios);
    RealModeRegs r = call(0xB101);
    EXPECT_EQ(chip.realModeInterrupt(0x1A, r), 0);
    EXPECT_EQ(r.flags & CARRY, 0);
    EXPECT_EQ(r.flags & ~CARRY, 0x0202);
    EXPECT_EQ(r.eax, 0xDEAD0001u) << "AH 00, AL mechanism 1, upper half kept";
    // This is the PCI BIOS signature "PCI " with P in the lowest byte: 50, 43, 49, 20.
    EXPECT_EQ(r.edx, 0x20494350u);
    // The interface version is in BCD, BH major and BL minor, so 0210 reads as 2.10.
    EXPECT_EQ(r.ebx & 0xFFFF, 0x0210u);
    EXPECT_EQ(r.ecx & 0xFF, 0u);
    // EDI receives an entry point address. The test asks just that the garbage was replaced and
    // fixes no particular value.
    EXPECT_NE(r.edi, 0x9999AAAAu);
    EXPECT_EQ(r.esi, 0x77778888u);
    EXPECT_EQ(r.ebp, 0xBBBBCCCCu);
  }
}

TEST(ModelPciBios, AbsentBiosOnlySetsTheCarry) {
  // B103h is a function that a present BIOS rejects with status 81. Here EAX must stay untouched,
  // which tells an absent BIOS from one that refuses the call.
  for (uint32_t function : {0xB101u, 0xB102u, 0xB103u}) {
    SCOPED_TRACE(function);
    Model chip = chipWith(Model::Bios::Absent);
    // The search is given the chip's own IDs, which would succeed with the chip present, so an
    // unchanged EBX is down to the missing BIOS.
    RealModeRegs r = function == 0xB102u ? findDevice(0x1039, 0x6326, 0) : call(function);
    const RealModeRegs before = r;
    // The return value says whether the vector is handled, not whether the function worked. It is
    // 0 even here, while an unhandled vector gives -1.
    EXPECT_EQ(chip.realModeInterrupt(0x1A, r), 0);
    EXPECT_EQ(r.flags, before.flags | CARRY);
    EXPECT_EQ(r.eax, before.eax);
    EXPECT_EQ(r.ebx, before.ebx);
    EXPECT_EQ(r.ecx, before.ecx);
    EXPECT_EQ(r.edx, before.edx);
    EXPECT_EQ(r.esi, before.esi);
    EXPECT_EQ(r.edi, before.edi);
  }
}

TEST(ModelPciBios, FindDevice) {
  struct Case {
    const char* what;
    Model::Bios bios;
    uint16_t vendor, device, index;
    uint8_t status;
  };
  // The index counts matches from 0, so index 1 asks for a second chip and gets 86, device not
  // found. Vendor FFFF gets 83 even with an empty bus, so the vendor check has to come before the
  // search.
  const Case cases[] = {
      {"the chip", Model::Bios::DevicePresent, 0x1039, 0x6326, 0, 0x00},
      {"a second one", Model::Bios::DevicePresent, 0x1039, 0x6326, 1, 0x86},
      {"another SiS device", Model::Bios::DevicePresent, 0x1039, 0x5597, 0, 0x86},
      {"another vendor", Model::Bios::DevicePresent, 0x1002, 0x6326, 0, 0x86},
      {"bad vendor", Model::Bios::DevicePresent, 0xFFFF, 0x6326, 0, 0x83},
      {"no device on the bus", Model::Bios::NoDevice, 0x1039, 0x6326, 0, 0x86},
      {"bad vendor, no device", Model::Bios::NoDevice, 0xFFFF, 0x6326, 0, 0x83},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model chip = chipWith(c.bios);
    RealModeRegs r = findDevice(c.vendor, c.device, c.index);
    EXPECT_EQ(chip.realModeInterrupt(0x1A, r), 0);
    EXPECT_EQ(ah(r), c.status);
    // The mask FFFF00FF leaves out AH. AL must still hold the function's low byte, 02, and the
    // DEAD half must survive.
    EXPECT_EQ(r.eax & 0xFFFF00FFu, 0xDEAD0002u) << "only AH changes in EAX";
    EXPECT_EQ(r.flags & CARRY, c.status == 0 ? 0 : CARRY);
    if (c.status == 0) {
      EXPECT_EQ(r.ebx & 0xFFFF, 0x0100u) << "bus 1, device 0, function 0";
    } else {
      // A failed search must not write a location, so the full register is compared, garbage half
      // included.
      EXPECT_EQ(r.ebx, 0x11112222u);
    }
    EXPECT_EQ(r.ecx & 0xFFFF, c.device);
    EXPECT_EQ(r.edx & 0xFFFF, c.vendor);
  }
}

TEST(ModelPciBios, ReadConfigurationDword) {
  struct Case {
    Model::Bios bios;
    uint16_t function;  // BX: bus, device << 3 | function
    uint16_t where;     // DI
    uint8_t status;
    uint32_t ecx;
  };
  // An empty slot is no error: the call succeeds with status 00 and reads FFFFFFFF, as an
  // unclaimed PCI read does. A bad offset, either not a multiple of 4 or past the 256-byte space,
  // gives 87 and leaves ECX alone. In BX, 0108 is bus 1 and 08, that is device 1, function 0.
  const Case cases[] = {
      {Model::Bios::DevicePresent, 0x0100, 0x00, 0x00, 0x63261039},  // vendor, device
      {Model::Bios::DevicePresent, 0x0100, 0x08, 0x00, 0x030000C3},  // VGA class, revision C3
      {Model::Bios::DevicePresent, 0x0100, 0x10, 0x00, 0xE0000008},  // BAR0
      {Model::Bios::DevicePresent, 0x0100, 0x14, 0x00, 0xE4000000},  // BAR1
      {Model::Bios::DevicePresent, 0x0100, 0xFC, 0x00, 0x00000000},
      {Model::Bios::DevicePresent, 0x0108, 0x00, 0x00, 0xFFFFFFFF},  // nobody at 01:01.0
      {Model::Bios::NoDevice, 0x0100, 0x00, 0x00, 0xFFFFFFFF},
      {Model::Bios::DevicePresent, 0x0100, 0x02, 0x87, 0x33334444},  // not a dword offset
      {Model::Bios::DevicePresent, 0x0100, 0x100, 0x87, 0x33334444},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.function << " " << c.where);
    Model chip = chipWith(c.bios);
    RealModeRegs r = call(0xB10A);
    // Garbage stays above BX and DI, so the model must use just the low 16 bits of each.
    r.ebx = 0x11110000u | c.function;
    r.edi = 0x99990000u | c.where;
    EXPECT_EQ(chip.realModeInterrupt(0x1A, r), 0);
    EXPECT_EQ(ah(r), c.status);
    EXPECT_EQ(r.flags & CARRY, c.status ? CARRY : 0);
    EXPECT_EQ(r.ecx, c.ecx);
  }
}

TEST(ModelPciBios, UnsupportedFunction) {
  // Status 81 covers unlisted functions under the B1 prefix and also AX 0000, which lacks the
  // prefix.
  for (uint32_t function : {0xB103u, 0xB108u, 0xB1FFu, 0x0000u}) {
    SCOPED_TRACE(function);
    Model chip;
    RealModeRegs r = call(function);
    EXPECT_EQ(chip.realModeInterrupt(0x1A, r), 0);
    EXPECT_EQ(ah(r), 0x81);
    EXPECT_EQ(r.flags & CARRY, CARRY);
    EXPECT_EQ(r.edx, 0x55556666u);
  }
}

TEST(ModelPciBios, OnlyVectors1AAnd10Exist) {
  Model chip;
  RealModeRegs r = call(0xB101);
  const RealModeRegs before = r;
  // AX holds B101, which vector 1Ah would answer, so the vector alone must decide. The refusal
  // leaves the registers as they were.
  EXPECT_EQ(chip.realModeInterrupt(0x15, r), -1);
  EXPECT_EQ(r.eax, before.eax);
  EXPECT_EQ(r.edx, before.edx);
  EXPECT_EQ(r.edi, before.edi);
  EXPECT_EQ(r.flags, before.flags);
}

TEST(ModelPciBios, CallsAreRecordedWithRegistersBeforeAndAfter) {
  Model chip;
  RealModeRegs r = call(0xB101);
  chip.realModeInterrupt(0x1A, r);
  ASSERT_EQ(chip.transcript().size(), 1u);
  const ModelEvent& e = chip.transcript()[0];
  EXPECT_EQ(e.kind, ModelEvent::Kind::Interrupt);
  EXPECT_EQ(e.vector, 0x1A);
  // The event must hold the values from before the call, although r itself has been overwritten by
  // now.
  EXPECT_EQ(e.before.eax, 0xDEADB101u);
  EXPECT_EQ(e.before.edx, 0x55556666u);
  EXPECT_EQ(e.after.eax, 0xDEAD0001u);
  EXPECT_EQ(e.after.edx, 0x20494350u);
  EXPECT_EQ(chip.portAccesses(), 0u);
  EXPECT_EQ(chip.timeUs(), 0.0) << "an interrupt is no port access";
}

// A mask says what it found, and a restore puts back what it is given: a
// nested mask finds interrupts masked, and its restore leaves them so.
TEST(ModelInterruptMask, StateCountsAndAccessesWhileMasked) {
  Model chip;
  chip.inportb(0x3CC);
  // The result tells whether interrupts were enabled before the call, and is the value to hand to
  // the matching restoreInterrupts.
  EXPECT_TRUE(chip.maskInterrupts());
  EXPECT_TRUE(chip.interruptsMasked());
  chip.outportb(0x3C4, 0x01);
  EXPECT_FALSE(chip.maskInterrupts());
  chip.restoreInterrupts(false);
  EXPECT_TRUE(chip.interruptsMasked());
  chip.inportb(0x3C5);
  chip.restoreInterrupts(true);
  EXPECT_FALSE(chip.interruptsMasked());
  chip.inportb(0x3CC);

  // The nested mask counts although it changed nothing, but restoreInterrupts(false) does not
  // count as an unmask. That gives two masks and one unmask.
  EXPECT_EQ(chip.maskCount(), 2u);
  EXPECT_EQ(chip.unmaskCount(), 1u);
  EXPECT_EQ(chip.portAccesses(), 4u);
  // The write to 3C4 and the read of 3C5 fall between mask and unmask. The two reads of 3CC lie
  // outside.
  EXPECT_EQ(chip.portAccessesMasked(), 2u);
  EXPECT_EQ(chip.timeUs(), 4.0) << "masking costs no bus time";
  // The transcript logs the restore that changes nothing as "mask kept". The read of 3C5 returns
  // SR01, because the earlier write to 3C4 left index 01 latched.
  EXPECT_EQ(chip.transcriptText(),
            "in 3CC E3\n"
            "mask\n"
            "out 3C4 01\n"
            "mask\n"
            "mask kept\n"
            "in 3C5 01\n"
            "unmask\n"
            "in 3CC E3\n");
}

}  // namespace
}  // namespace lowscan
