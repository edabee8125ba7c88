// Display-memory layout, signal generation, interlace and flip registers
// against the simulated chip.
#include <cstdint>
#include <string>

#include "crtc/crtc.h"
#include "crtc/crtc_test.h"

namespace lowscan::test {
namespace {

using LayoutTest = CrtcTest;

// The enhanced modes (SR06 bit 1) count 4-byte units whatever CR14 and CR17
// say; outside them doubleword mode wins and CR17 is read only without it.
TEST_F(LayoutTest, ShiftCountIsTwoInEnhancedModesElseDoublewordThenByteMode) {
  struct Case {
    uint8_t sr06, cr14, cr17;
    int shift, crtcShift;
    std::string bus;
  };
  // 0xFD and 0xBF set every bit except the one tested, SR06 bit 1 and CR14 bit 6, so a wrong mask
  // would end the decision too early. CR17 bit 6 then chooses between byte mode, shift 0, and word
  // mode, shift 1.
  const Case cases[] = {
      {0x02, 0x00, 0xE3, 2, 0, srRead(0x06, 0x02)},  // the chip's own modes: byte mode set
      {0x3E, 0x00, 0xA3, 2, 1, srRead(0x06, 0x3E)},
      {0x00, 0x40, 0xE3, 2, 0, srRead(0x06, 0x00) + crRead(0x14, 0x40)},
      {0x00, 0x40, 0xA3, 2, 1, srRead(0x06, 0x00) + crRead(0x14, 0x40)},
      {0xFD, 0xBF, 0xA3, 1, 1, srRead(0x06, 0xFD) + crRead(0x14, 0xBF) + crRead(0x17, 0xA3)},
      {0x00, 0x00, 0xE3, 0, 0, srRead(0x06, 0x00) + crRead(0x14, 0x00) + crRead(0x17, 0xE3)},
  };
  for (const Case& c : cases) {
    // The shift counts repeat between cases, so the bus text labels them.
    SCOPED_TRACE(c.bus);
    chip.setSeq(0x06, c.sr06);
    chip.setCrtc(0x14, c.cr14);
    chip.setCrtc(0x17, c.cr17);
    chip.clearTranscript();
    EXPECT_EQ(GetAddressShiftCount(), c.shift);
    EXPECT_EQ(takeTrace(), c.bus);
    // This getter looks at CR17 alone. In the first case it returns 0 where the effective shift is
    // 2, so the two are not interchangeable.
    EXPECT_EQ(GetCrtcAddressShiftCount(), c.crtcShift);
    EXPECT_EQ(takeTrace(), crRead(0x17, c.cr17));
    EXPECT_EQ(chip.timing().addressShift, c.shift);
  }
}

// The twenty-bit count is CR0D, then CR0C, then the low half of SR27: 0x11234, and shifted left by
// two 0x448D0. The upper half of SR27 (0xF0 here) must not leak into the address. SR06 is not set
// in this test; the expected 0x02 is what the fixture leaves there.
TEST_F(LayoutTest, StartAddressReadsLowMiddleHighThenTheShift) {
  chip.setCrtc(0x0D, 0x34);
  chip.setCrtc(0x0C, 0x12);
  chip.setSeq(0x27, 0xF1);
  chip.clearTranscript();
  EXPECT_EQ(GetScreenStartAddress(), 0x448D0);  // enhanced mode: 4-byte units
  EXPECT_EQ(trace(), crRead(0x0D, 0x34) + crRead(0x0C, 0x12) + srRead(0x27, 0xF1) + srRead(0x06, 0x02));
  EXPECT_EQ(chip.timing().startAddress, 0x448D0u);
}

// The setter divides by the unit size of the current mode, so the mode registers have to be right
// before the call. 0x448D3 >> 2 is 0x11234, split into 0x34, 0x12 and 1. With shift 0, 1048576 is
// bit 20, one above the field, and the stored address becomes 0.
TEST_F(LayoutTest, SetStartAddressShiftsFirstAndKeepsTheUpperHalfOfSR27) {
  struct Case {
    uint32_t address;
    uint8_t sr06, cr14, cr17, sr27Before;
    uint8_t cr0d, cr0c, sr27After;
    std::string shiftBus;
  };
  const Case cases[] = {
      {0x448D3, 0x02, 0x00, 0xE3, 0xF0, 0x34, 0x12, 0xF1, srRead(0x06, 0x02)},  // low two bits lost
      {0x3FFFFC, 0x02, 0x00, 0xE3, 0x00, 0xFF, 0xFF, 0x0F, srRead(0x06, 0x02)},  // the last word of 4 MiB
      {0x448D3, 0x00, 0x40, 0x00, 0xF0, 0x34, 0x12, 0xF1, srRead(0x06, 0x00) + crRead(0x14, 0x40)},
      {1048576, 0x00, 0x00, 0x40, 0xAF, 0x00, 0x00, 0xA0,
       srRead(0x06, 0x00) + crRead(0x14, 0x00) + crRead(0x17, 0x40)},
      {0xFFFFFFFF, 0x00, 0x00, 0x00, 0x50, 0xFF, 0xFF, 0x5F,
       srRead(0x06, 0x00) + crRead(0x14, 0x00) + crRead(0x17, 0x00)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    chip.setSeq(0x06, c.sr06);
    chip.setCrtc(0x14, c.cr14);
    chip.setCrtc(0x17, c.cr17);
    chip.setSeq(0x27, c.sr27Before);
    chip.clearTranscript();
    SetScreenStartAddress(c.address);
    EXPECT_EQ(takeTrace(), c.shiftBus + crWrite(0x0D, c.cr0d) + crWrite(0x0C, c.cr0c) +
                               srRead(0x27, c.sr27Before) + srWrite(0x27, c.sr27After));
    EXPECT_EQ(chip.crtc(0x0D), c.cr0d);
    EXPECT_EQ(chip.crtc(0x0C), c.cr0c);
    EXPECT_EQ(chip.seq(0x27), c.sr27After);
  }
  // The last case runs in word mode, so the full twenty-bit field reads back shifted by one.
  EXPECT_EQ(chip.timing().startAddress, 0xFFFFFu << 1);
}

// The flip address alone: the flip switch (SR2F) is the caller's.
TEST_F(LayoutTest, FlipAddressWritesLowMiddleHighAndLeavesTheSwitch) {
  struct Case {
    uint32_t address;
    uint8_t sr06, cr14, cr17;
    uint8_t sr30, sr31, sr32;
    std::string shiftBus;
  };
  const Case cases[] = {
      {0x3FFFFC, 0x02, 0x00, 0xE3, 0xFF, 0xFF, 0x0F, srRead(0x06, 0x02)},  // flips reach all 4 MiB
      {0x448D0, 0x00, 0x40, 0x00, 0x34, 0x12, 0x01, srRead(0x06, 0x00) + crRead(0x14, 0x40)},
      {0xFFFFFFFF, 0x00, 0x00, 0x40, 0xFF, 0xFF, 0x0F,
       srRead(0x06, 0x00) + crRead(0x14, 0x00) + crRead(0x17, 0x40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    chip.setSeq(0x06, c.sr06);
    chip.setCrtc(0x14, c.cr14);
    chip.setCrtc(0x17, c.cr17);
    chip.setSeq(0x2F, 0x00);
    chip.setSeq(0x32, 0xF0);  // the upper half is written as 0
    chip.clearTranscript();
    SetFlipAddress(c.address);
    EXPECT_EQ(takeTrace(), c.shiftBus + srWrite(0x30, c.sr30) + srWrite(0x31, c.sr31) + srWrite(0x32, c.sr32));
    EXPECT_EQ(chip.seq(0x32), c.sr32);
    EXPECT_EQ(chip.seq(0x2F), 0x00);
  }
  EXPECT_EQ(chip.timing().flipAddress, 0xFFFFFu);
}

// Only bit 4 of SR2F is the flip switch; bits 7, 6 and 2, which real cards
// hold at 0, and every other bit stay as found (a card dumped with 0Bh).
TEST_F(LayoutTest, FlipSwitchChangesSR2FBit4Alone) {
  struct Case {
    uint8_t before, enabled, disabled;
  };
  const Case cases[] = {{0x0B, 0x1B, 0x0B}, {0x00, 0x10, 0x00}, {0xFF, 0xFF, 0xEF}, {0x10, 0x10, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.before));
    chip.setSeq(0x2F, c.before);
    chip.clearTranscript();
    EnableFlip();
    EXPECT_EQ(takeTrace(), srRead(0x2F, c.before) + srWrite(0x2F, c.enabled));
    EXPECT_TRUE(chip.timing().flipEnabled);
    DisableFlip();
    EXPECT_EQ(takeTrace(), srRead(0x2F, c.enabled) + srWrite(0x2F, c.disabled));
    EXPECT_FALSE(chip.timing().flipEnabled);
  }
}

// At 3 bytes a pixel, start and flip addresses are rounded down to a
// multiple of 24 bytes, whole pixels in whole 4-byte units, before the
// shift; other depths keep the 4-byte rounding alone.
TEST_F(LayoutTest, TrueColourAddressesAreWholePixels) {
  struct Case {
    uint8_t sr06;
    uint32_t address, written;  // bytes asked, bytes the registers hold
  };
  const Case cases[] = {
      {0x12, 0, 0},         {0x12, 6, 0},         {0x12, 12, 0},        {0x12, 23, 0},
      {0x12, 24, 24},       {0x12, 30, 24},       {0x12, 47, 24},       {0x12, 48, 48},
      {0x12, 1920 + 6, 1920}, {0x12, 0x3FFFFF, 0x3FFFF0},
      {0x16, 36, 24},       // bit 4 wins over the 15 bpp bit, as for the bytes per pixel
      {0x0A, 6, 4},         {0x02, 30, 28},       // 16 and 8 bits per pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.sr06) << " " << c.address);
    chip.setSeq(0x06, c.sr06);
    SetScreenStartAddress(c.address);
    SetFlipAddress(c.address);
    EXPECT_EQ(chip.timing().startAddress, c.written);
    EXPECT_EQ(chip.timing().flipAddress, c.written);
  }
}

// CR13 holds the low eight bits and the upper half of SR0A the other four: 0x150 = 336 units,
// times 8 is 2688 bytes.
TEST_F(LayoutTest, PitchIsTwelveBitsOfEightByteUnits) {
  chip.setCrtc(0x13, 0x50);
  chip.setSeq(0x0A, 0x1F);
  chip.clearTranscript();
  EXPECT_EQ(GetBytePerLine(), 2688);
  EXPECT_EQ(takeTrace(), crRead(0x13, 0x50) + srRead(0x0A, 0x1F));

  struct Case {
    int bytes;
    uint8_t cr13, sr0a;
    int readBack;
  };
  // 1283 >> 3 is 160 = 0xA0, which reads back as 1280. 32768 is unit 4096, one past the largest
  // field value 4095, so it stores 0. A division in place of the shift would turn -1 into 0 units
  // instead of 0xFFF.
  const Case cases[] = {
      {1283, 0xA0, 0x0F, 1280},  // rounds down to whole units
      {32768, 0x00, 0x0F, 0},    // the field wraps
      {32760, 0xFF, 0xFF, 32760},
      {-1, 0xFF, 0xFF, 32760},   // arithmetic shift: -1 unit, cut to the field
      {7, 0x00, 0x0F, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    chip.setSeq(0x0A, 0xAF);  // low half: extended vertical bits, kept
    chip.clearTranscript();
    SetBytePerLine(c.bytes);
    EXPECT_EQ(takeTrace(), crWrite(0x13, c.cr13) + srRead(0x0A, 0xAF) + srWrite(0x0A, c.sr0a));
    EXPECT_EQ(GetBytePerLine(), c.readBack);
    EXPECT_EQ(chip.timing().pitchBytes, c.readBack);
  }
}

// Switching interlace on doubles the pitch and switching it off halves it. The change is tied to
// SR06 bit 5 really changing, because otherwise a repeated call would double the pitch again. From
// 1288 bytes, half is 644, which rounds down to 80 units or 640 bytes.
TEST_F(LayoutTest, InterlaceChangesThePitchOnlyWhenTheBitChanges) {
  struct Case {
    uint8_t sr06Before;
    int on;
    int pitchBefore;
    uint8_t sr06After;
    int pitchAfter;
  };
  const Case cases[] = {
      {0x00, 1, 1280, 0x20, 2560},
      {0x1C, -7, 1280, 0x3C, 2560},  // any non-zero asks for interlace; depth bits kept
      {0x20, 1, 1280, 0x20, 1280},
      {0x20, 0, 1288, 0x00, 640},    // halved, rounded down to whole units
      {0xFF, 0, 16, 0xDF, 8},
      {0x00, 0, 1280, 0x00, 1280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.sr06Before) << " on=" << c.on);
    chip.setSeq(0x06, c.sr06Before);
    // The pitch is loaded directly into the registers, so the starting state does not depend on
    // SetBytePerLine.
    chip.setCrtc(0x13, static_cast<uint8_t>((c.pitchBefore / 8) & 0xFF));
    chip.setSeq(0x0A, static_cast<uint8_t>(((c.pitchBefore / 8) >> 8) << 4));
    const uint8_t cr13 = chip.crtc(0x13), sr0a = chip.seq(0x0A);
    chip.clearTranscript();
    SetInterlace(c.on);
    // When the bit already has the wanted value, the single read of SR06 is the whole traffic.
    if (c.sr06After == c.sr06Before) {
      EXPECT_EQ(takeTrace(), srRead(0x06, c.sr06Before));
    } else {
      const int units = c.pitchAfter / 8;
      const uint8_t newSr0a = static_cast<uint8_t>((sr0a & 0x0F) | ((units >> 8) << 4));
      // SR06 is written before the pitch. SR0A is read twice, once to get the old pitch and once
      // to keep its low half when the new one is stored; 2560 bytes are 320 units, so CR13 gets
      // 0x40 and SR0A 0x10.
      EXPECT_EQ(takeTrace(), srRead(0x06, c.sr06Before) + srWrite(0x06, c.sr06After) + crRead(0x13, cr13) +
                                 srRead(0x0A, sr0a) + crWrite(0x13, units & 0xFF) + srRead(0x0A, sr0a) +
                                 srWrite(0x0A, newSr0a));
    }
    EXPECT_EQ(chip.seq(0x06), c.sr06After);
    EXPECT_EQ(GetBytePerLine(), c.pitchAfter);
    // The getter returns 1, not the mask 0x20.
    EXPECT_EQ(GetInterlace(), (c.sr06After & 0x20) ? 1 : 0);
  }
}

TEST_F(LayoutTest, BytesPerPixelTestsTwentyFourBitsFirst) {
  struct Case {
    uint8_t sr06;
    int bytes;
  };
  // Bit 4 means three bytes and wins over bits 2 and 3, either of which means two. 0xE3 has those
  // three bits clear and everything else set, so it still gives one.
  const Case cases[] = {{0x14, 3}, {0x1C, 3}, {0x0C, 2}, {0x08, 2}, {0x04, 2}, {0x22, 1}, {0xE3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.sr06));
    chip.setSeq(0x06, c.sr06);
    chip.clearTranscript();
    EXPECT_EQ(GetBytePerPixel(), c.bytes);
    EXPECT_EQ(takeTrace(), srRead(0x06, c.sr06));
    EXPECT_EQ(chip.timing().bytesPerPixel, c.bytes);
  }
}

// The second half relies on the 0x63 left by the first: enabling must restore 0xE3 exactly, with
// the address mode bits of CR17 untouched.
TEST_F(LayoutTest, SignalGenerationTogglesCR17BitSevenOnly) {
  chip.setCrtc(0x17, 0xE3);
  chip.clearTranscript();
  DisableGenerateSignal();
  EXPECT_EQ(takeTrace(), crRead(0x17, 0xE3) + crWrite(0x17, 0x63));
  EXPECT_FALSE(chip.timing().signalGenerated);
  EnableGenerateSignal();
  EXPECT_EQ(takeTrace(), crRead(0x17, 0x63) + crWrite(0x17, 0xE3));
  EXPECT_TRUE(chip.timing().signalGenerated);
}

}  // namespace
}  // namespace lowscan::test
