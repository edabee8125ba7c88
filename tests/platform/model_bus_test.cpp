// The simulated chip's register files as seen on the bus: index latches, the
// attribute flip-flop, CR00-CR07 write protection and the extended-register lock.
#include <gtest/gtest.h>

#include <cstdint>

#include "lowscan/model.h"

namespace lowscan {
namespace {

using Model = SiS6326Model;

// The default configuration starts locked. Tests that reach registers from SR06 up through the
// ports use this one, so they need not write the key first.
Model::Config unlocked() {
  Model::Config c;
  c.lock = Model::Lock::Unlocked;
  return c;
}

// The data port sits one above the index port. The read leaves the latch on this index, so a later
// bare access to the data port reaches the same register.
uint8_t readIndexed(Model& chip, uint16_t indexPort, uint8_t index) {
  chip.outportb(indexPort, index);
  return chip.inportb(uint16_t(indexPort + 1));
}

// The index must go out first, since the data write lands in whatever register the latch names.
void writeIndexed(Model& chip, uint16_t indexPort, uint8_t index, uint8_t value) {
  chip.outportb(indexPort, index);
  chip.outportb(uint16_t(indexPort + 1), value);
}

TEST(ModelBus, IndexLatchHoldsUntilTheNextIndexWrite) {
  struct Case {
    const char* file;
    uint16_t indexPort;
    uint8_t index;
    // A pointer to the model's direct accessor lets one loop compare the bus view with the held
    // value for three register files.
    uint8_t (Model::*direct)(uint8_t) const;
  };
  // SR0B is an extended register, so this test needs the unlocked chip. CR13 lies outside
  // CR00-CR07, so the power-on write protection does not stop it.
  const Case cases[] = {
      {"sequencer", 0x3C4, 0x0B, &Model::seq},
      {"crtc", 0x3D4, 0x13, &Model::crtc},
      {"graphics", 0x3CE, 0x05, &Model::graphics},
  };
  // An untouched chip supplies the power-on value of each neighbour register.
  const Model fresh(unlocked());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Model chip(unlocked());
    chip.outportb(c.indexPort, c.index);
    // Two data writes follow one index write. If the latch advanced by itself, A7 would land in
    // the neighbour and 5A would stay behind.
    chip.outportb(uint16_t(c.indexPort + 1), 0x5A);
    chip.outportb(uint16_t(c.indexPort + 1), 0xA7);  // same register again
    EXPECT_EQ(chip.inportb(uint16_t(c.indexPort + 1)), 0xA7);
    EXPECT_EQ(chip.inportb(c.indexPort), c.index);  // the index reads back
    EXPECT_EQ((chip.*c.direct)(c.index), 0xA7);
    EXPECT_EQ((chip.*c.direct)(uint8_t(c.index + 1)), (fresh.*c.direct)(uint8_t(c.index + 1)))
        << "the neighbour register moved";
    chip.outportb(c.indexPort, uint8_t(c.index + 1));
    EXPECT_NE(chip.inportb(uint16_t(c.indexPort + 1)), 0xA7);
  }
}

TEST(ModelBus, MiscOutputAnd3C3ReadBack) {
  Model chip;
  // Misc Output is written at 3C2 but read back at 3CC, as on any VGA.
  chip.outportb(0x3C2, 0x67);
  EXPECT_EQ(chip.inportb(0x3CC), 0x67);
  EXPECT_EQ(chip.misc(), 0x67);
  chip.outportb(0x3C3, 0x5C);
  EXPECT_EQ(chip.inportb(0x3C3), 0x5C);
  EXPECT_EQ(chip.port3C3(), 0x5C);
}

TEST(ModelBus, UnknownPortsReadFFAndIgnoreWrites) {
  Model chip(unlocked());
  const Model before(unlocked());
  // 3B4 and 3B5 count as unknown here because Misc Output powers on as E3. Its bit 0 is set, which
  // puts the CRTC at 3D4 and 3D5.
  for (uint16_t port : {uint16_t(0x0080), uint16_t(0x3B4), uint16_t(0x3B5), uint16_t(0x3D0),
                        uint16_t(0x3D6), uint16_t(0x3FF), uint16_t(0xFFFF)}) {
    SCOPED_TRACE(port);
    // Writing 00 rather than FF matters: a port that stored the byte would read back 00 and fail
    // the next check.
    chip.outportb(port, 0x00);
    EXPECT_EQ(chip.inportb(port), 0xFF);
  }
  for (int i = 0; i < 0x40; ++i) {
    EXPECT_EQ(chip.seq(uint8_t(i)), before.seq(uint8_t(i))) << "SR" << std::hex << i;
    EXPECT_EQ(chip.crtc(uint8_t(i)), before.crtc(uint8_t(i))) << "CR" << std::hex << i;
  }
  EXPECT_EQ(chip.misc(), before.misc());
}

TEST(ModelBus, AttributeFlipFlop) {
  Model chip;
  // Reading Input Status 1 sets the flip-flop to expect an index, which gives a known starting
  // state.
  chip.inportb(0x3DA);
  EXPECT_FALSE(chip.attrFlipFlopData());

  chip.outportb(0x3C0, 0x30);  // index 10h, palette address source set
  EXPECT_TRUE(chip.attrFlipFlopData());
  EXPECT_EQ(chip.attrIndexByte(), 0x30);
  // The low five bits pick the register, so 30 reads AR10. Two reads in a row show that 3C1 does
  // not advance anything.
  EXPECT_EQ(chip.inportb(0x3C1), chip.attr(0x10));
  EXPECT_EQ(chip.inportb(0x3C1), chip.attr(0x10));
  EXPECT_TRUE(chip.attrFlipFlopData()) << "reading 3C1 must not toggle";

  chip.outportb(0x3C1, 0x99);  // accepted, dropped
  EXPECT_TRUE(chip.attrFlipFlopData());
  // The flip-flop expects data, so 55 goes to AR10 and the flip-flop returns to index. The index
  // byte itself stays 30.
  chip.outportb(0x3C0, 0x55);  // data
  EXPECT_FALSE(chip.attrFlipFlopData());
  EXPECT_EQ(chip.attr(0x10), 0x55);
  EXPECT_EQ(chip.attrIndexByte(), 0x30);

  // Half-way through a pair, a read of Input Status 1 sends the next byte to the index.
  const uint8_t reg12 = chip.attr(0x12);
  // 32 selects AR12 and leaves the flip-flop waiting for data. The status read abandons the pair,
  // so 13 is taken as an index instead of being stored in AR12.
  chip.outportb(0x3C0, 0x32);
  chip.inportb(0x3DA);
  chip.outportb(0x3C0, 0x13);
  EXPECT_EQ(chip.attrIndexByte(), 0x13) << "bit 5 clear is kept too";
  EXPECT_EQ(chip.attr(0x12), reg12);
  chip.outportb(0x3C0, 0x07);
  EXPECT_EQ(chip.attr(0x13), 0x07);
}

TEST(ModelBus, CR11ProtectsCR00ToCR07ButCR07Bit4) {
  struct Case {
    const char* what;
    bool protect;
    uint8_t index;
    uint8_t written;
    uint8_t expected;  // from power-on: CR00 5F, CR07 3E, CR08 00, CR11 8C
  };
  // With protection on, CR07 takes just bit 4 from the written value. Power-on 3E with C1 written
  // keeps the other bits and clears bit 4, giving 2E.
  const Case cases[] = {
      {"CR00 protected", true, 0x00, 0x12, 0x5F},
      {"CR06 protected", true, 0x06, 0x12, 0x0B},
      {"CR07 bit 4 passes", true, 0x07, 0xC1, 0x2E},
      {"CR08 free", true, 0x08, 0x12, 0x12},
      {"CR11 itself free", true, 0x11, 0x03, 0x03},
      {"CR00 unprotected", false, 0x00, 0x12, 0x12},
      {"CR07 unprotected", false, 0x07, 0xC1, 0xC1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model chip;
    ASSERT_EQ(chip.crtc(0x11) & 0x80, 0x80) << "protected at power-on";
    // 0C is the power-on 8C with bit 7 cleared. CR11 is not covered by its own protection, so this
    // write gets through.
    if (!c.protect) writeIndexed(chip, 0x3D4, 0x11, 0x0C);
    writeIndexed(chip, 0x3D4, c.index, c.written);
    EXPECT_EQ(chip.crtc(c.index), c.expected);
    EXPECT_EQ(readIndexed(chip, 0x3D4, c.index), c.expected);
  }
}

TEST(ModelBus, ClearingCR11Bit7OnTheBusLiftsTheProtection) {
  Model chip;
  writeIndexed(chip, 0x3D4, 0x11, 0x0C);
  writeIndexed(chip, 0x3D4, 0x04, 0x55);
  // Setting bit 7 again restores the protection, so the 66 is dropped and CR04 keeps the 55
  // written while it was off.
  writeIndexed(chip, 0x3D4, 0x11, 0x8C);
  writeIndexed(chip, 0x3D4, 0x04, 0x66);
  EXPECT_EQ(chip.crtc(0x04), 0x55);
}

TEST(ModelBus, ExtendedRegisterLock) {
  struct Case {
    const char* what;
    Model::Lock lock;
    uint8_t atStart, afterKey, afterOther;
  };
  // Writing 86 to SR05 is the key. SR05 does not read back the written byte but the lock state: A1
  // unlocked, 21 locked. Another value, such as 87, locks the chip again, even one that started
  // unlocked.
  const Case cases[] = {
      {"unlocked", Model::Lock::Unlocked, 0xA1, 0xA1, 0x21},
      {"locked", Model::Lock::Locked, 0x21, 0xA1, 0x21},
      {"never unlocks", Model::Lock::NeverUnlocks, 0x21, 0x21, 0x21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model::Config config;
    config.lock = c.lock;
    Model chip(config);
    EXPECT_EQ(readIndexed(chip, 0x3C4, 0x05), c.atStart);
    writeIndexed(chip, 0x3C4, 0x05, 0x86);
    EXPECT_EQ(readIndexed(chip, 0x3C4, 0x05), c.afterKey);
    EXPECT_EQ(chip.extendedUnlocked(), c.afterKey == 0xA1);
    writeIndexed(chip, 0x3C4, 0x05, 0x87);
    EXPECT_EQ(readIndexed(chip, 0x3C4, 0x05), c.afterOther);
    EXPECT_FALSE(chip.extendedUnlocked());
  }
}

// While locked, every register from SR06 up reads 21h, as a real card in the
// plain VGA driver does, and drops writes; unlocked, the held values are back.
TEST(ModelBus, LockHidesExtendedRegistersWithoutLosingThem) {
  struct Case {
    uint8_t index, held;
  };
  // None of the held values is 21 or 4F, so a masked read or a write that slipped through cannot
  // pass for the real contents.
  const Case cases[] = {{0x06, 0x02}, {0x08, 0x3F}, {0x27, 0x40}, {0x2F, 0x00},
                        {0x34, 0x81}, {0x38, 0x00}, {0x3F, 0x00}, {0xFF, 0x00}};
  Model chip;  // locked
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.index));
    // The direct accessor bypasses the lock and shows the held value, while the bus read below
    // shows 21.
    ASSERT_EQ(chip.seq(c.index), c.held);
    EXPECT_EQ(readIndexed(chip, 0x3C4, c.index), 0x21);
    writeIndexed(chip, 0x3C4, c.index, 0x4F);
    EXPECT_EQ(chip.seq(c.index), c.held) << "a locked write must be dropped";
  }

  // SR00-SR04 answer while locked.
  writeIndexed(chip, 0x3C4, 0x04, 0x06);
  EXPECT_EQ(readIndexed(chip, 0x3C4, 0x04), 0x06);
  EXPECT_EQ(readIndexed(chip, 0x3C4, 0x01), 0x01);

  // The key goes to the same chip that took the dropped writes, so the reads prove that the held
  // values survived them.
  writeIndexed(chip, 0x3C4, 0x05, 0x86);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.index));
    EXPECT_EQ(readIndexed(chip, 0x3C4, c.index), c.held);
  }
  writeIndexed(chip, 0x3C4, 0x27, 0x4F);
  EXPECT_EQ(chip.seq(0x27), 0x4F);
}

TEST(ModelBus, ClockRegisterSetsBehindSR38) {
  Model chip(unlocked());
  chip.setMisc(0xEF);  // internal VCLK
  const double vclk = chip.timing().pixelClockMHz;
  // Power-on contents: sets 0 and 1 1B/E1, set 2 5E/E5; set 3 is set 0 again.
  const uint8_t sr2a[] = {0x1B, 0x1B, 0x5E, 0x1B};
  const uint8_t sr2b[] = {0xE1, 0xE1, 0xE5, 0xE1};
  for (uint8_t set = 0; set < 4; ++set) {
    SCOPED_TRACE(int(set));
    // Only the low two bits of SR38 select the set. A4 puts other bits in the way, so a model that
    // used the whole byte would fail.
    writeIndexed(chip, 0x3C4, 0x38, uint8_t(0xA4 | set));
    EXPECT_EQ(readIndexed(chip, 0x3C4, 0x2A), sr2a[set]);
    EXPECT_EQ(readIndexed(chip, 0x3C4, 0x2B), sr2b[set]);
  }

  writeIndexed(chip, 0x3C4, 0x38, 0x01);
  writeIndexed(chip, 0x3C4, 0x2A, 0x10);
  // Exact comparison is right here: nothing that feeds the internal clock has changed, so the same
  // calculation must give the same double.
  EXPECT_EQ(chip.timing().pixelClockMHz, vclk) << "set 1 does not drive the internal clock";
  // Misc Output bits 2 and 3 select the clock. EF has them at 11 for the internal VCLK, and E3 has
  // them at 00.
  chip.setMisc(0xE3);
  // The multiplier is one more than the value in SR2A: 10h is 16, so it multiplies by 17. Below,
  // 11h gives 18 with the same divisors.
  EXPECT_DOUBLE_EQ(chip.timing().pixelClockMHz, 14.31818 * 17 / 2 / 8) << "it drives selection 00";
  chip.setMisc(0xEF);
  writeIndexed(chip, 0x3C4, 0x38, 0x00);
  // Set 0 still holds 1B, so the write made under set 1 did not leak into it.
  EXPECT_EQ(readIndexed(chip, 0x3C4, 0x2A), 0x1B);
  writeIndexed(chip, 0x3C4, 0x38, 0x03);
  writeIndexed(chip, 0x3C4, 0x2A, 0x11);  // through the alias into set 0
  writeIndexed(chip, 0x3C4, 0x38, 0x00);
  EXPECT_EQ(readIndexed(chip, 0x3C4, 0x2A), 0x11);
  EXPECT_DOUBLE_EQ(chip.timing().pixelClockMHz, 14.31818 * 18 / 2 / 8);
}

// SR38 banks SR13 with SR2A and SR2B; set 0's SR13 bit 6 is the internal
// VCLK's post-scaler high bit.
TEST(ModelBus, SR38BanksSR13Too) {
  Model chip(unlocked());
  chip.setMisc(0xEF);  // internal VCLK
  const double vclk = chip.timing().pixelClockMHz;
  // 51 has bit 6 set, while 22 and 00 have it clear. If the clock followed the selected set
  // instead of set 0, it would change.
  const uint8_t sr13[] = {0x51, 0x22, 0x00};  // set 0 keeps its bit 6
  for (uint8_t set = 0; set < 3; ++set) {
    writeIndexed(chip, 0x3C4, 0x38, set);
    writeIndexed(chip, 0x3C4, 0x13, sr13[set]);
  }
  for (uint8_t set = 0; set < 4; ++set) {
    SCOPED_TRACE(int(set));
    writeIndexed(chip, 0x3C4, 0x38, uint8_t(0xF0 | set));
    EXPECT_EQ(readIndexed(chip, 0x3C4, 0x13), sr13[set % 3]);  // set 3 is set 0
    // The direct accessor follows the selected bank too, so its answer for SR13 depends on the
    // last SR38 value.
    EXPECT_EQ(chip.seq(0x13), sr13[set % 3]);
  }
  EXPECT_EQ(chip.timing().pixelClockMHz, vclk) << "set 2's clear SR13 bit 6 does not reach the VCLK";
  // Set 0 must be selected first, because the internal VCLK takes its values from there.
  writeIndexed(chip, 0x3C4, 0x38, 0x00);
  writeIndexed(chip, 0x3C4, 0x2B, 0x3E);
  writeIndexed(chip, 0x3C4, 0x13, 0x40);  // with SR2B code 01: a post-scaler that names no divisor
  // A register combination that names no divisor yields a clock of 0.0, so a caller that divides
  // by the pixel clock must check for zero first.
  EXPECT_EQ(chip.timing().pixelClockMHz, 0.0);
}

// The CRTC and Input Status 1 answer at 3Dx or 3Bx as Misc Output bit 0
// selects; the other addresses read FF, drop writes and leave the flip-flop.
TEST(ModelBus, CrtcAndInputStatusAtTheAddressMiscBit0Selects) {
  struct Case {
    uint8_t misc;
    uint16_t base, other;  // CRTC index port answering, and not
  };
  // E3 and E2 differ in bit 0 alone: set puts the CRTC at 3D4, clear at 3B4.
  const Case cases[] = {{0xE3, 0x3D4, 0x3B4}, {0xE2, 0x3B4, 0x3D4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    Model chip(unlocked());
    chip.setCrtc(0x11, 0x00);
    chip.outportb(0x3C2, c.misc);
    writeIndexed(chip, c.base, 0x13, 0x28);
    EXPECT_EQ(chip.crtc(0x13), 0x28);
    EXPECT_EQ(readIndexed(chip, c.base, 0x13), 0x28);
    EXPECT_EQ(chip.inportb(c.base), 0x13) << "index read back";
    writeIndexed(chip, c.other, 0x13, 0x55);
    EXPECT_EQ(chip.crtc(0x13), 0x28);
    EXPECT_EQ(chip.crtcIndex(), 0x13);
    EXPECT_EQ(chip.inportb(uint16_t(c.other + 1)), 0xFF);

    // One byte to 3C0 leaves the flip-flop expecting data. Without that, a wrong reset by the next
    // read would go unseen.
    chip.outportb(0x3C0, 0x30);
    ASSERT_TRUE(chip.attrFlipFlopData());
    // Input Status 1 is six above the CRTC index port: 3D4 gives 3DA and 3B4 gives 3BA.
    EXPECT_EQ(chip.inportb(uint16_t(c.other + 6)), 0xFF);
    EXPECT_TRUE(chip.attrFlipFlopData()) << "Input Status 1 at the other address";
    EXPECT_NE(chip.inportb(uint16_t(c.base + 6)), 0xFF);
    EXPECT_FALSE(chip.attrFlipFlopData());
    EXPECT_EQ(chip.timing().colourIo, c.base == 0x3D4);
  }
}

TEST(ModelBus, PowerOnRestoresTheChipButKeepsTheConfiguration) {
  Model::Config config;
  config.lock = Model::Lock::NeverUnlocks;
  Model chip(config);
  // The direct setter works in spite of the lock, which on this chip cannot be opened over the
  // bus. The steps below disturb the flip-flop, the interrupt mask and the clock as well, so each
  // has something to reset.
  chip.setSeq(0x27, 0x4F);
  chip.outportb(0x3C0, 0x11);
  chip.maskInterrupts();
  chip.advanceUs(50);
  chip.powerOn();
  EXPECT_EQ(chip.seq(0x27), 0x40);
  EXPECT_FALSE(chip.attrFlipFlopData());
  EXPECT_FALSE(chip.interruptsMasked());
  EXPECT_EQ(chip.portAccesses(), 0u);
  EXPECT_EQ(chip.maskCount(), 0u);
  EXPECT_EQ(chip.timeUs(), 0.0);
  EXPECT_TRUE(chip.transcript().empty());
  // A chip that had fallen back to the default lock setting would accept this key, so the refusal
  // shows that the configuration was kept.
  writeIndexed(chip, 0x3C4, 0x05, 0x86);
  EXPECT_FALSE(chip.extendedUnlocked()) << "still the chip that never unlocks";
}

}  // namespace
}  // namespace lowscan
