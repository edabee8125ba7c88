// The simulated chip's beam (stepping and timed clocks, line counter latch,
// Input Status 1) and the decoded timing view of its registers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "lowscan/model.h"

namespace lowscan {
namespace {

using Model = SiS6326Model;

Model::Config stepping(int total) {
  Model::Config c;
  c.lock = Model::Lock::Unlocked;
  c.beam = Model::BeamClock::Stepping;
  c.steppingTotal = total;
  return c;
}

Model::Config timed() {
  Model::Config c;
  c.lock = Model::Lock::Unlocked;
  return c;
}

uint8_t readCrtc(Model& chip, uint8_t index) {
  chip.outportb(0x3D4, index);
  return chip.inportb(0x3D5);
}

// CR20 latch, then the counter as CR1C and CR1D present it: six accesses.
int latchedCounter(Model& chip) {
  readCrtc(chip, 0x20);
  const int low = readCrtc(chip, 0x1C);
  return low | (readCrtc(chip, 0x1D) & 0x07) << 8;
}

// A 263-line field: total 263, sync 247-249, blank 242-261.
void program263Lines(Model& chip) {
  chip.setCrtc(0x06, 0x05);
  chip.setCrtc(0x07, 0x11);
  chip.setCrtc(0x09, 0x40);
  chip.setCrtc(0x10, 0xF7);
  chip.setCrtc(0x11, 0x09);
  chip.setCrtc(0x15, 0xF2);
  chip.setCrtc(0x16, 0x05);
}

TEST(ModelSteppingBeam, EachCR20ReadMovesTheCounterOneLineAndWraps) {
  Model chip(stepping(263));
  chip.setLineCounter(260);
  EXPECT_EQ(chip.lineCounter(), 260);
  const int expected[] = {261, 262, 0, 1};
  for (int line : expected) {
    EXPECT_EQ(latchedCounter(chip), line);
    EXPECT_EQ(chip.lineCounter(), line);
  }
  // CR1C/CR1D reads and direct reads do not move it.
  EXPECT_EQ(readCrtc(chip, 0x1C), 1);
  EXPECT_EQ(chip.crtc(0x20), 0x00);
  EXPECT_EQ(readCrtc(chip, 0x1C), 1);
}

// Without a total of its own the stepping counter wraps where the CRTC's
// vertical total says: 525 lines at power-on, then what a new mode programs.
TEST(ModelSteppingBeam, DefaultTotalIsTheProgrammedVerticalTotal) {
  Model chip(stepping(0));
  chip.setLineCounter(524);
  EXPECT_EQ(latchedCounter(chip), 0);
  program263Lines(chip);
  chip.setLineCounter(262);
  EXPECT_EQ(latchedCounter(chip), 0);
}

TEST(ModelSteppingBeam, CounterBitsAbove7AppearInCR1D) {
  Model chip(stepping(2048));
  chip.setCrtc(0x1D, 0xA8);  // bits 7:3 read back as written
  chip.setLineCounter(0x5FE);
  readCrtc(chip, 0x20);
  EXPECT_EQ(readCrtc(chip, 0x1C), 0xFF);
  EXPECT_EQ(readCrtc(chip, 0x1D), 0xAD);
  readCrtc(chip, 0x20);
  EXPECT_EQ(readCrtc(chip, 0x1C), 0x00);
  EXPECT_EQ(readCrtc(chip, 0x1D), 0xAE);
}

TEST(ModelSteppingBeam, InputStatus1FollowsTheVerticalRegisters) {
  struct Case {
    int line;
    uint8_t status;  // bit 3 vertical sync, bit 0 vertical blank
  };
  {
    SCOPED_TRACE("power-on 525 lines: blank 487-515, sync 490-491");
    Model chip(stepping(525));
    const Case cases[] = {{0, 0x00}, {486, 0x00}, {487, 0x01}, {489, 0x01}, {490, 0x09},
                          {491, 0x09}, {492, 0x01}, {515, 0x01}, {516, 0x00}, {524, 0x00}};
    for (const Case& c : cases) {
      chip.setLineCounter(c.line);
      EXPECT_EQ(chip.inportb(0x3DA), c.status) << "line " << c.line;
    }
  }
  {
    SCOPED_TRACE("263 lines, blank end matched after the wrap");
    Model chip(stepping(263));
    program263Lines(chip);
    // Blank end 08: the counter shows no low byte 08 before the wrap at 263
    // (lines 256-262 end in 00-06), so the blank runs on to line 7.
    chip.setCrtc(0x16, 0x08);
    const Case cases[] = {{241, 0x00}, {242, 0x01}, {247, 0x09}, {248, 0x09}, {249, 0x01},
                          {262, 0x01}, {0, 0x01}, {7, 0x01}, {8, 0x00}};
    for (const Case& c : cases) {
      chip.setLineCounter(c.line);
      EXPECT_EQ(chip.inportb(0x3DA), c.status) << "line " << c.line;
    }
  }
  {
    SCOPED_TRACE("power-on timing on a 263-line counter: blank and sync never come");
    Model chip(stepping(263));
    for (int line : {0, 100, 230, 262}) {
      chip.setLineCounter(line);
      EXPECT_EQ(chip.inportb(0x3DA), 0x00) << "line " << line;
    }
  }
}

// Power-on timing: Misc Output selects clock set 1, which the BIOS leaves at
// 14.31818 x 28 / 2 / 8 = 25.0568 MHz; 800 pixels a line, 525 lines a frame.
// After n accesses of 1 us the beam has run n * 25.0568 pixels.
constexpr double POWER_ON_DOT_MHZ = 14.31818 * 28 / 2 / 8;
int powerOnLineAfter(uint64_t accesses) { return int(std::floor(double(accesses) * POWER_ON_DOT_MHZ / 800)) % 525; }

TEST(ModelTimedBeam, LineFollowsTimeAtThePowerOnTiming) {
  // n chosen away from line boundaries (fractions .32, .42, .10 of a line).
  for (uint64_t n : {1000u, 20000u, 100000u}) {
    SCOPED_TRACE(n);
    Model chip(timed());
    for (uint64_t i = 0; i < n - 2; ++i) chip.inportb(0x3CC);
    readCrtc(chip, 0x20);  // accesses n - 1 and n; the read latches
    EXPECT_EQ(chip.portAccesses(), n);
    EXPECT_DOUBLE_EQ(chip.timeUs(), double(n));
    EXPECT_EQ(chip.lineCounter(), powerOnLineAfter(n));
    EXPECT_EQ(readCrtc(chip, 0x1C), powerOnLineAfter(n) & 0xFF);
    EXPECT_EQ(readCrtc(chip, 0x1D) & 7, powerOnLineAfter(n) >> 8);
  }
}

TEST(ModelTimedBeam, AdvanceUsAndAccessCost) {
  Model::Config config = timed();
  config.accessCostUs = 0.5;
  Model chip(config);
  chip.advanceUs(40000 - 1);  // the latching read adds 0.5 us twice
  readCrtc(chip, 0x20);
  EXPECT_DOUBLE_EQ(chip.timeUs(), 40000.0);
  EXPECT_EQ(chip.lineCounter(), powerOnLineAfter(40000));
}

// Misc Output's clock selections run from the synthesizer's clock register
// sets: 00 from set 1, 01 from set 2, 11 from set 0, whatever set SR38 lets
// the clock registers address. Each set is programmed apart over the bus
// here, so each row shows whose clock it runs on.
TEST(ModelTimedBeam, ClockSourceSetsTheRate) {
  struct Case {
    const char* what;
    uint8_t misc, sr01, sr38;
    double dotMHz;
    int lineLength;
  };
  const double set0 = 14.31818 * 109 / 31 / 2;  // SR2A 6C, SR2B 3E, SR13 00
  const double set1 = 14.31818 * 51 / 29;       // SR2A 32, SR2B 1C, SR13 00
  const double set2 = 14.31818 * 91 / 23 / 2;   // SR2A 5A, SR2B 36, SR13 00
  const Case cases[] = {
      {"00: clock set 1", 0xE3, 0x01, 0, set1, 800},
      {"01: clock set 2", 0xE7, 0x01, 0, set2, 800},
      {"11: clock set 0", 0xEF, 0x01, 0, set0, 800},
      {"00 while SR38 addresses set 2", 0xE3, 0x01, 2, set1, 800},
      {"11 while SR38 addresses set 1", 0xEF, 0x01, 1, set0, 800},
      {"dot clock halved", 0xE3, 0x09, 0, set1 / 2, 800},
      {"9-dot characters", 0xE3, 0x00, 0, set1, 900},
      {"no clock: beam stands", 0xEB, 0x01, 0, 0, 800},
  };
  constexpr int n = 7777;  // every row lands a quarter line or more from a boundary
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model chip(timed());
    const uint8_t sets[3][3] = {{0x6C, 0x3E, 0x00}, {0x32, 0x1C, 0x00}, {0x5A, 0x36, 0x00}};
    for (uint8_t set = 0; set < 3; ++set) {
      chip.setSeq(0x38, set);
      chip.setSeq(0x2A, sets[set][0]);
      chip.setSeq(0x2B, sets[set][1]);
      chip.setSeq(0x13, sets[set][2]);
    }
    chip.setSeq(0x38, c.sr38);
    chip.setMisc(c.misc);
    chip.setSeq(0x01, c.sr01);
    for (int i = 0; i < n - 2; ++i) chip.inportb(0x3C3);
    readCrtc(chip, 0x20);
    EXPECT_EQ(chip.lineCounter(), int(std::floor(n * c.dotMHz / c.lineLength)) % 525);
    EXPECT_DOUBLE_EQ(chip.timing().pixelClockMHz, c.dotMHz);
  }
}

// The sets as the BIOS leaves them: both real cards hold 40h/1Bh/E1h in the
// set SR38 addresses (25.06 MHz, near 25.175); the 28 MHz slot is programmed
// to 28.34 MHz, near 28.322.
TEST(ModelTimedBeam, BiosClockSetsBehindTheStandardSelections) {
  struct Case {
    uint8_t misc;
    uint8_t sr38;
    uint8_t sr13, sr2a, sr2b;
    double mhz;
  };
  const Case cases[] = {
      {0xE3, 1, 0x40, 0x1B, 0xE1, 14.31818 * 28 / 2 / 8},
      {0xE7, 2, 0x40, 0x5E, 0xE5, 14.31818 * 95 / 6 / 8},
      {0xEF, 0, 0x40, 0x1B, 0xE1, 14.31818 * 28 / 2 / 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.sr38));
    Model chip(timed());
    chip.setSeq(0x38, c.sr38);
    EXPECT_EQ(chip.seq(0x13), c.sr13);
    EXPECT_EQ(chip.seq(0x2A), c.sr2a);
    EXPECT_EQ(chip.seq(0x2B), c.sr2b);
    chip.setMisc(c.misc);
    EXPECT_DOUBLE_EQ(chip.timing().pixelClockMHz, c.mhz);
  }
}

TEST(ModelTimedBeam, NewTotalsTakeEffectOnTheRunningBeam) {
  Model chip(timed());  // six writes, still on line 0, then a 263-line field
  chip.outportb(0x3D4, 0x11);
  chip.outportb(0x3D5, 0x09);  // unprotect; sync end bits for a 263-line field
  chip.outportb(0x3D4, 0x06);
  chip.outportb(0x3D5, 0x05);
  chip.outportb(0x3D4, 0x07);
  chip.outportb(0x3D5, 0x11);  // total 263
  const uint64_t n = 20000;  // 626.4 lines: 100 past two fields of 263
  for (uint64_t i = 0; i < n - 8; ++i) chip.inportb(0x3CC);
  readCrtc(chip, 0x20);
  EXPECT_EQ(chip.lineCounter(), int(std::floor(double(n) * POWER_ON_DOT_MHZ / 800)) % 263);
}

TEST(ModelTimedBeam, InputStatus1AlongTheLine) {
  // Power-on: display 0-639, blank 640-783 then to the end of the line at 800;
  // lines blank 487-515, sync 490-491. The read itself adds 1 us (25.06 px).
  struct Case {
    int line;
    double waitUs;
    uint8_t status;
  };
  const Case cases[] = {
      {100, 0, 0x00},     // pixel 25
      {100, 24, 0x00},    // pixel 626
      {100, 25, 0x01},    // pixel 651: horizontal blank
      {100, 30, 0x01},    // pixel 777
      {480, 0, 0x00},     // below the picture, above the blank
      {487, 0, 0x01},     // vertical blank
      {490, 0, 0x09},     // vertical sync
      {491, 10, 0x09},
      {492, 0, 0x01},
      {516, 0, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << " +" << c.waitUs << " us");
    Model chip(timed());
    chip.setLineCounter(c.line);
    chip.advanceUs(c.waitUs);
    EXPECT_EQ(chip.inportb(0x3DA), c.status);
  }
  // A blank start beyond the total of 100 characters never comes.
  Model chip(timed());
  chip.setCrtc(0x02, 0x70);
  chip.setLineCounter(100);
  chip.advanceUs(25);
  EXPECT_EQ(chip.inportb(0x3DA), 0x00);
}

TEST(ModelTimedBeam, OddInterlacedFieldStartsSyncHalfALineLate) {
  const double fieldUs = 525 * 800 / POWER_ON_DOT_MHZ;
  const double halfLineUs = 400 / POWER_ON_DOT_MHZ;
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "progressive");
    Model chip(timed());
    if (interlaced) chip.setSeq(0x06, 0x22);
    chip.setLineCounter(490);
    EXPECT_EQ(chip.inportb(0x3DA), 0x09) << "first field";
    chip.setLineCounter(490);
    chip.advanceUs(fieldUs - 0.5);
    EXPECT_EQ(chip.inportb(0x3DA), interlaced ? 0x01 : 0x09) << "second field, line start";
    chip.advanceUs(halfLineUs);
    EXPECT_EQ(chip.inportb(0x3DA), 0x09) << "second field, past half the line";
    chip.advanceUs(fieldUs - halfLineUs - 1);
    EXPECT_EQ(chip.inportb(0x3DA), 0x09) << "third field is even again";
    readCrtc(chip, 0x20);
    EXPECT_EQ(chip.lineCounter(), 490) << "the counter counts lines of a field";
  }
}

TEST(ModelTiming, PowerOnState) {
  const Model chip;
  const ModelTiming t = chip.timing();
  EXPECT_DOUBLE_EQ(t.pixelClockMHz, POWER_ON_DOT_MHZ);
  EXPECT_EQ(t.charWidth, 8);
  EXPECT_EQ(t.hTotal, 800);
  EXPECT_EQ(t.hDispEnd, 640);
  EXPECT_EQ(t.hBlankStart, 640);
  EXPECT_EQ(t.hBlankEnd, 784);
  EXPECT_EQ(t.hSyncStart, 672);
  EXPECT_EQ(t.hSyncEnd, 768);
  EXPECT_EQ(t.hSkew, 0);
  EXPECT_EQ(t.vTotal, 525);
  EXPECT_EQ(t.vDispEnd, 480);
  EXPECT_EQ(t.vBlankStart, 487);
  EXPECT_EQ(t.vBlankEnd, 516);
  EXPECT_EQ(t.vSyncStart, 490);
  EXPECT_EQ(t.vSyncEnd, 492);
  EXPECT_FALSE(t.interlaced);
  EXPECT_TRUE(t.hSyncNegative);
  EXPECT_TRUE(t.vSyncNegative);
  EXPECT_TRUE(t.signalGenerated);
  EXPECT_DOUBLE_EQ(t.lineRateKHz, POWER_ON_DOT_MHZ * 1000 / 800);
  EXPECT_NEAR(t.fieldRateHz, 59.66, 0.005);
  EXPECT_EQ(t.startAddress, 0u);
  EXPECT_TRUE(t.enhancedMode);
  EXPECT_EQ(t.addressShift, 2);  // the enhanced mode's 4-byte units, though CR17 says byte mode
  EXPECT_EQ(t.pitchBytes, 640);
  EXPECT_EQ(t.bytesPerPixel, 1);
  EXPECT_FALSE(t.flipEnabled);
  EXPECT_EQ(t.flipAddress, 0u);
  EXPECT_TRUE(t.colourIo);
  EXPECT_TRUE(t.dramOneCycleWrite);  // SR34 81h, as both real cards
  EXPECT_NEAR(t.memoryClockMHz, 14.31818 * 125 / 8 / 4, 1e-9);
}

// In the enhanced modes (SR06 bit 1) start and flip addresses count 4-byte
// units whatever CR14 and CR17 say; outside them the VGA rule holds.
TEST(ModelTiming, AddressUnitBySR06CR14CR17) {
  struct Case {
    uint8_t sr06, cr14, cr17;
    int shift;
  };
  const Case cases[] = {
      {0x02, 0x00, 0xE3, 2}, {0x02, 0x00, 0xA3, 2}, {0x02, 0x40, 0xE3, 2}, {0x3E, 0x00, 0xE3, 2},
      {0x00, 0x40, 0xE3, 2}, {0x00, 0x00, 0xA3, 1}, {0x00, 0x00, 0xE3, 0}, {0xFD, 0xBF, 0xE3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.sr06) << " " << int(c.cr14) << " "
                                    << int(c.cr17));
    Model chip;
    chip.setSeq(0x06, c.sr06);
    chip.setCrtc(0x14, c.cr14);
    chip.setCrtc(0x17, c.cr17);
    chip.setCrtc(0x0D, 0x01);
    chip.setSeq(0x27, 0x0F);  // start address bits 19:16 too: 0xF0001 units
    chip.setSeq(0x30, 0xFF);
    chip.setSeq(0x31, 0xFF);
    chip.setSeq(0x32, 0x0F);
    const ModelTiming t = chip.timing();
    EXPECT_EQ(t.addressShift, c.shift);
    EXPECT_EQ(t.startAddress, 0xF0001u << c.shift);
    EXPECT_EQ(t.flipAddress, 0xFFFFFu << c.shift);  // 4-byte units reach the last word of 4 MiB
  }
}

// One direct register write of a test case.
struct Poke {
  enum File { CR, SR, MISC } file;
  uint8_t index, value;
};

TEST(ModelTiming, DecodesScatteredFields) {
  using T = const ModelTiming&;
  struct Case {
    const char* what;
    std::vector<Poke> pokes;
    std::function<double(T)> field;
    double expected;
  };
  const Case cases[] = {
      {"start address, dword mode",
       {{Poke::SR, 0x06, 0x00}, {Poke::CR, 0x0D, 0x34}, {Poke::CR, 0x0C, 0x12},
        {Poke::SR, 0x27, 0xF1}, {Poke::CR, 0x14, 0x40}},
       [](T t) { return double(t.startAddress); }, 0x448D0},
      {"start address, word mode",
       {{Poke::SR, 0x06, 0x00}, {Poke::CR, 0x0D, 0x01}, {Poke::CR, 0x17, 0xA3}},
       [](T t) { return double(t.startAddress); }, 2},
      {"flip address follows the shift",
       {{Poke::SR, 0x06, 0x00}, {Poke::SR, 0x30, 0x34}, {Poke::SR, 0x31, 0x12},
        {Poke::SR, 0x32, 0xF1}, {Poke::CR, 0x14, 0x40}},
       [](T t) { return double(t.flipAddress); }, 0x448D0},
      {"flip on", {{Poke::SR, 0x2F, 0xD4}}, [](T t) { return double(t.flipEnabled); }, 1},
      {"pitch high bits", {{Poke::SR, 0x0A, 0x1F}}, [](T t) { return double(t.pitchBytes); },
       2688},
      {"24 bpp", {{Poke::SR, 0x06, 0x14}}, [](T t) { return double(t.bytesPerPixel); }, 3},
      // SR07 bit 2 set turns 24 bits per pixel off (active low); SR06's other depth bits remain.
      {"24 bpp gated off by SR07 bit 2", {{Poke::SR, 0x06, 0x12}, {Poke::SR, 0x07, 0x04}},
       [](T t) { return double(t.bytesPerPixel); }, 1},
      {"24 bpp gated off leaves 15 bpp", {{Poke::SR, 0x06, 0x14}, {Poke::SR, 0x07, 0x04}},
       [](T t) { return double(t.bytesPerPixel); }, 2},
      {"SR07's other bits leave 24 bpp on", {{Poke::SR, 0x06, 0x12}, {Poke::SR, 0x07, 0xFB}},
       [](T t) { return double(t.bytesPerPixel); }, 3},
      {"16 bpp", {{Poke::SR, 0x06, 0x0C}}, [](T t) { return double(t.bytesPerPixel); }, 2},
      {"15 bpp", {{Poke::SR, 0x06, 0x04}}, [](T t) { return double(t.bytesPerPixel); }, 2},
      {"interlace is no colour depth", {{Poke::SR, 0x06, 0x22}},
       [](T t) { return double(t.bytesPerPixel); }, 1},
      {"blank end without SR12 bit 4 matches 7 bits", {{Poke::SR, 0x12, 0x00}},
       [](T t) { return double(t.hBlankEnd); }, 162 * 8},
      {"skew adds to the sync start", {{Poke::SR, 0x12, 0xF0}},
       [](T t) { return double(t.hSyncStart); }, 0x54 * 8 + 7},
      {"sync end field equal to the start's own bits", {{Poke::CR, 0x05, 0x94}},
       [](T t) { return double(t.hSyncEnd); }, (0x54 + 32) * 8},
      {"blank start bit 9 in CR09", {{Poke::CR, 0x09, 0x60}},
       [](T t) { return double(t.vBlankStart); }, 487 + 512},
      {"9-dot total", {{Poke::SR, 0x01, 0x00}}, [](T t) { return double(t.hTotal); }, 900},
      // Blank and sync count the character clock, as the beam does.
      {"9-dot blank end", {{Poke::SR, 0x01, 0x00}}, [](T t) { return double(t.hBlankEnd); }, 98 * 9},
      {"9-dot sync start", {{Poke::SR, 0x01, 0x00}}, [](T t) { return double(t.hSyncStart); },
       0x54 * 9},
      {"9-dot sync end", {{Poke::SR, 0x01, 0x00}}, [](T t) { return double(t.hSyncEnd); }, 96 * 9},
      {"SR34 bit 7: one-cycle write", {{Poke::SR, 0x34, 0x80}},
       [](T t) { return double(t.dramOneCycleWrite); }, 1},
      {"SR34 bit 6 alone is the read", {{Poke::SR, 0x34, 0x7F}},
       [](T t) { return double(t.dramOneCycleWrite); }, 0},
      // SR29 bits 4:0: the fifth denominator bit counts; bit 7 (VCO gain) does not.
      {"MCLK with a five-bit denominator", {{Poke::SR, 0x28, 0x1F}, {Poke::SR, 0x29, 0xB3}},
       [](T t) { return t.memoryClockMHz; }, 14.31818 * 32 / 20 / 2},
      {"MCLK post-scaler 6 with SR13 bit 7",
       {{Poke::SR, 0x13, 0x80}, {Poke::SR, 0x28, 0x1F}, {Poke::SR, 0x29, 0x43}},
       [](T t) { return t.memoryClockMHz; }, 14.31818 * 32 / 4 / 6},
      {"mono I/O", {{Poke::MISC, 0, 0xE2}}, [](T t) { return double(t.colourIo); }, 0},
      {"post-scaler code that names no divisor",
       {{Poke::MISC, 0, 0xEF}, {Poke::SR, 0x13, 0x40}, {Poke::SR, 0x2B, 0x1E}},
       [](T t) { return t.pixelClockMHz; }, 0},
      {"post-scaler 8 with SR13 bit 6",
       {{Poke::MISC, 0, 0xEF}, {Poke::SR, 0x13, 0x40}, {Poke::SR, 0x2A, 0xCE},
        {Poke::SR, 0x2B, 0x6D}},
       [](T t) { return t.pixelClockMHz; }, 14.31818 * 79 / 14 * 2 / 8},
      {"sync polarity from Misc Output", {{Poke::MISC, 0, 0x63}},
       [](T t) { return double(t.hSyncNegative) + 2 * t.vSyncNegative; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model chip;
    for (const Poke& p : c.pokes) {
      if (p.file == Poke::CR) chip.setCrtc(p.index, p.value);
      if (p.file == Poke::SR) chip.setSeq(p.index, p.value);
      if (p.file == Poke::MISC) chip.setMisc(p.value);
    }
    EXPECT_DOUBLE_EQ(c.field(chip.timing()), c.expected);
  }
}

// SR12 bits 3:0 are bit 8 of the horizontal total, display end, blank start
// and sync start; SR0A bits 3:0 bit 10 of the vertical ones. Each bit moves
// its own quantity and no other; the bits above (skew, blank end bit 6,
// pitch) move none of them.
TEST(ModelTiming, ExtendedOverflowBits) {
  struct Case {
    uint8_t sr12, sr0a;
    int h[4];  // total, display end, blank start, sync start (pixels)
    int v[4];  // total, display end, blank start, sync start (lines)
  };
  const Case cases[] = {
      {0x10, 0x00, {800, 640, 640, 672}, {525, 480, 487, 490}},
      {0x11, 0x00, {800 + 2048, 640, 640, 672}, {525, 480, 487, 490}},
      {0x12, 0x00, {800, 640 + 2048, 640, 672}, {525, 480, 487, 490}},
      {0x14, 0x00, {800, 640, 640 + 2048, 672}, {525, 480, 487, 490}},
      {0x18, 0x00, {800, 640, 640, 672 + 2048}, {525, 480, 487, 490}},
      {0x10, 0x01, {800, 640, 640, 672}, {525 + 1024, 480, 487, 490}},
      {0x10, 0x02, {800, 640, 640, 672}, {525, 480 + 1024, 487, 490}},
      {0x10, 0x04, {800, 640, 640, 672}, {525, 480, 487 + 1024, 490}},
      {0x10, 0x08, {800, 640, 640, 672}, {525, 480, 487, 490 + 1024}},
      {0x00, 0xF0, {800, 640, 640, 672}, {525, 480, 487, 490}},
      {0x1F, 0x0F, {2848, 2688, 2688, 2720}, {1549, 1504, 1511, 1514}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "SR12 " << int(c.sr12) << " SR0A " << int(c.sr0a));
    Model chip;
    chip.setSeq(0x12, c.sr12);
    chip.setSeq(0x0A, c.sr0a);
    const ModelTiming t = chip.timing();
    EXPECT_EQ(t.hTotal, c.h[0]);
    EXPECT_EQ(t.hDispEnd, c.h[1]);
    EXPECT_EQ(t.hBlankStart, c.h[2]);
    EXPECT_EQ(t.hSyncStart, c.h[3]);
    EXPECT_EQ(t.vTotal, c.v[0]);
    EXPECT_EQ(t.vDispEnd, c.v[1]);
    EXPECT_EQ(t.vBlankStart, c.v[2]);
    EXPECT_EQ(t.vSyncStart, c.v[3]);
  }
  // The beam counts the longer field too: line 1500 exists with SR0A bit 0.
  Model::Config config = timed();
  Model chip(config);
  chip.setSeq(0x0A, 0x01);
  chip.setLineCounter(1500);
  readCrtc(chip, 0x20);
  EXPECT_EQ(chip.lineCounter(), 1500);
}

}  // namespace
}  // namespace lowscan

namespace lowscan {
namespace {

// Sync generation off (CR17 bit 7 clear) holds the CRTC in reset on both
// beams: the counter stands and Input Status 1 reads display-off, no retrace.
TEST(ModelHeldCrtc, SyncOffFreezesTheBeamAndInputStatus) {
  for (Model::Config config : {timed(), stepping(263)}) {
    Model chip(config);
    chip.setCrtc(0x17, 0x63);
    chip.advanceUs(12345);
    const int line = latchedCounter(chip);
    for (int i = 0; i < 5000; ++i) EXPECT_EQ(chip.inportb(0x3DA), 0x01) << i;
    EXPECT_EQ(latchedCounter(chip), line);

    chip.outportb(0x3D4, 0x17);
    chip.outportb(0x3D5, 0xE3);  // sync back on: the beam runs again
    for (int i = 0; i < 200; ++i) chip.inportb(0x3CC);
    EXPECT_NE(latchedCounter(chip), line);
  }
}

}  // namespace
}  // namespace lowscan
