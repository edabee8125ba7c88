// Full mode sets on the simulated chip: the structure of the bus traffic
// (interrupt framing, the register writes whose order matters), the timing
// the chip ends up generating, the saved mode state and the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "lowscan/platform.h"
#include "modes/modes.h"
#include "report/report.h"
#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

constexpr auto* Lines = &test::splitLines;

// Index of the first occurrence of block in lines at or after from; npos if none.
size_t Find(const std::vector<std::string>& lines, const std::vector<std::string>& block,
            size_t from = 0) {
  auto it = std::search(lines.begin() + std::min(from, lines.size()), lines.end(), block.begin(),
                        block.end());
  return it == lines.end() ? std::string::npos : size_t(it - lines.begin());
}

std::string Hex(const char* fmt, unsigned value) {
  char text[32];
  std::snprintf(text, sizeof text, fmt, value);
  return text;
}

// readyVgaRegs, then the table's 15 index/value pairs, as the bus shows them.
std::vector<std::string> TableWrites(const RegisterSetting* scr, uint8_t cr11Before) {
  std::vector<std::string> block = {"out 3D4 11", Hex("in 3D5 %02X", cr11Before), "out 3D4 11",
                                    Hex("out 3D5 %02X", cr11Before & 0x7F)};
  for (int i = 0; i < CRTC_TABLE_ENTRIES; ++i) {
    block.push_back(Hex("out 3D4 %02X", scr[i].index));
    block.push_back(Hex("out 3D5 %02X", scr[i].value));
  }
  return block;
}

class ModeSetTest : public test::ChipTest {
 protected:
  void SetUp() override {
    test::ChipTest::SetUp();
    // A host's graphics mode: start address 0x1000 (0x400 units of 4 bytes in the
    // enhanced mode), 640-byte pitch, 8 bpp.
    chip.setCrtc(0x0C, 0x04);
    chip.setCrtc(0x0D, 0x00);
  }
};

// Interrupts are masked while registers are written and only then: the
// clock's settle reads run unmasked between the two masked stretches, which
// at the model's microsecond per access come to well under a millisecond.
TEST_F(ModeSetTest, DefaultModeIsProgrammedInTwoMaskedStretchesAroundTheSettle) {
  const uint8_t cr11 = chip.crtc(0x11);
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  const std::vector<std::string> bus = Lines(trace());

  ASSERT_GE(bus.size(), 2u);
  EXPECT_EQ(bus.front(), "mask");
  EXPECT_EQ(bus.back(), "unmask");
  EXPECT_EQ(std::count(bus.begin(), bus.end(), "mask"), 2);
  EXPECT_EQ(std::count(bus.begin(), bus.end(), "unmask"), 2);
  EXPECT_EQ(chip.portAccessesMasked(), chip.portAccesses() - 524288);
  EXPECT_LT(chip.portAccessesMasked(), 1000u);
  EXPECT_FALSE(chip.interruptsMasked());

  // The milestones, in order: signal off first, the table, the clock with its
  // settle reads straight after SR2B, signal on, flipping on last.
  const size_t signalOff = Find(bus, {"out 3D4 17", "in 3D5 E3", "out 3D4 17", "out 3D5 63"});
  const size_t table = Find(bus, TableWrites(scr640x480, cr11));
  const size_t clock = Find(bus, {"out 3C4 2B", "out 3C5 5E"});
  const size_t signalOn = Find(bus, {"out 3D4 17", "in 3D5 63", "out 3D4 17", "out 3D5 E3"});
  EXPECT_EQ(signalOff, 1u);
  ASSERT_NE(table, std::string::npos);
  EXPECT_LT(signalOff, table);
  ASSERT_NE(clock, std::string::npos);
  EXPECT_LT(table, clock);
  ASSERT_LT(clock + 4, bus.size());
  EXPECT_EQ(bus[clock + 2], "unmask");
  EXPECT_EQ(bus[clock + 3].substr(0, 7), "in 3DA ");
  EXPECT_NE(bus[clock + 3].find(" x524288"), std::string::npos) << bus[clock + 3];
  EXPECT_EQ(bus[clock + 4], "mask");
  ASSERT_NE(signalOn, std::string::npos);
  EXPECT_LT(clock, signalOn);
  // Last, the flip latch takes the start address just set (0x1000: 400h
  // units), then SR2F bit 4 goes on by read-modify-write: one SR2F write.
  EXPECT_EQ(Find(bus, {"out 3C4 30", "out 3C5 00", "out 3C4 31", "out 3C5 04", "out 3C4 32", "out 3C5 00",
                       "out 3C4 2F", "in 3C5 00", "out 3C4 2F", "out 3C5 10", "unmask"}),
            bus.size() - 11);
  EXPECT_EQ(std::count(bus.begin(), bus.end(), "out 3C4 2F"), 2);

  const ModelTiming t = chip.timing();
  EXPECT_EQ(t.hTotal, 800);
  EXPECT_EQ(t.hDispEnd, 640);
  EXPECT_EQ(t.hBlankStart, 648);
  EXPECT_EQ(t.hSyncStart, 672);
  EXPECT_EQ(t.hSyncEnd, 728);
  EXPECT_EQ(t.hBlankEnd, 792);
  EXPECT_EQ(t.vTotal, 263);
  EXPECT_EQ(t.vDispEnd, 240);
  EXPECT_EQ(t.vBlankStart, 242);
  EXPECT_EQ(t.vSyncStart, 247);
  EXPECT_EQ(t.vSyncEnd, 249);
  EXPECT_EQ(t.vBlankEnd, 261);
  EXPECT_NEAR(t.pixelClockMHz, 12.6246, 1e-4);
  EXPECT_NEAR(t.lineRateKHz, 15.78, 5e-3);
  EXPECT_NEAR(t.fieldRateHz, 60.0, 5e-2);
  EXPECT_TRUE(t.interlaced);
  EXPECT_TRUE(t.hSyncNegative);
  EXPECT_TRUE(t.vSyncNegative);
  EXPECT_TRUE(t.signalGenerated);
  EXPECT_TRUE(t.flipEnabled);
  // Offsets 0: the start address is written back unchanged; interlace doubles the pitch.
  EXPECT_EQ(t.startAddress, 0x1000u);
  EXPECT_EQ(t.pitchBytes, 1280);

  EXPECT_EQ(ScreenStartAddress, 0x1000);
  EXPECT_EQ(BytePerPixel, 1);
  EXPECT_EQ(BytePerLine, 640);
  EXPECT_EQ(VSyncStartLine, 247);
  EXPECT_EQ(xoffset, 0);
  EXPECT_EQ(yoffset, 0);
}

// The mode set hands back the interrupt state it found: a caller that runs
// with interrupts masked (an interrupt handler, a critical section) is never
// unmasked behind its back.
TEST_F(ModeSetTest, TheCallersInterruptStateComesBack) {
  for (const bool callerMasked : {false, true}) {
    SCOPED_TRACE(callerMasked ? "caller masked" : "caller unmasked");
    rebuild(test::testConfig());
    if (callerMasked) chip.maskInterrupts();
    chip.clearTranscript();
    ASSERT_EQ(setSiS6326_15KHz(), 1);
    EXPECT_EQ(chip.interruptsMasked(), callerMasked);
    const std::vector<std::string> bus = Lines(trace());
    EXPECT_EQ(std::count(bus.begin(), bus.end(), "unmask"), callerMasked ? 0 : 2);
    EXPECT_EQ(std::count(bus.begin(), bus.end(), "mask kept"), callerMasked ? 2 : 0);
  }
}

TEST_F(ModeSetTest, LogLinesComeInTheirOrderBeforeTheReport) {
  logOn();
  center_x = 100;
  center_y = -10;
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  const std::vector<std::string> lines = Lines(logText());
  const std::vector<std::string> head = {
      "sis6326: _gfx_width.... 640",
      "sis6326: _gfx_height... 480",
      "sis6326: misc->hskew.. 0",  // the mode's skew
      "sis6326: misc->hskew.. 0",  // the centred sync start's skew
      "sis6326: center_x 56",
      "sis6326: center_y -4",
      "sis6326: gfx_display_columns. 0",
      "sis6326: gfx_display_lines... 0",
      "sis6326: x................... 640",
      "sis6326: y................... 480",
      "sis6326: MCLK:",
  };
  ASSERT_GT(lines.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("sis6326: ", 0), 0u) << line;

  // Centring moved the pulses before the sync line was saved.
  EXPECT_EQ(chip.timing().hSyncStart, 728);
  EXPECT_EQ(chip.timing().vSyncStart, 243);
  EXPECT_EQ(VSyncStartLine, 243);
}

// In front of the chip: whether the log file grew between a mask and its
// restore, that is, whether a log line was written with interrupts masked.
class LogWatch final : public Platform {
 public:
  LogWatch(Platform& chip, FILE* log) : chip_(chip), log_(log) {}
  void outportb(uint16_t port, uint8_t value) override { chip_.outportb(port, value); }
  uint8_t inportb(uint16_t port) override { return chip_.inportb(port); }
  int realModeInterrupt(int vector, RealModeRegs& regs) override { return chip_.realModeInterrupt(vector, regs); }
  bool maskInterrupts() override {
    sizeAtMask_ = std::ftell(log_);
    return chip_.maskInterrupts();
  }
  void restoreInterrupts(bool enabled) override {
    if (std::ftell(log_) != sizeAtMask_) ++windowsWithOutput;
    chip_.restoreInterrupts(enabled);
  }
  int windowsWithOutput = 0;

 private:
  Platform& chip_;
  FILE* log_;
  long sizeAtMask_ = 0;
};

// The lines of the masked stretches (the centring's, the mode's, the whole
// report) are held and written once interrupts are back, all of them.
TEST_F(ModeSetTest, NoLogLineIsWrittenWithInterruptsMasked) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::setvbuf(file, nullptr, _IONBF, 0);  // every line straight to the file
  LogWatch watch(chip, file);
  setPlatform(&watch);
  errorlog = file;
  center_x = 100;
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  errorlog = nullptr;
  setPlatform(&chip);
  EXPECT_EQ(watch.windowsWithOutput, 0);
  std::rewind(file);
  std::string text;
  for (int ch; (ch = std::fgetc(file)) != EOF;) text += char(ch);
  std::fclose(file);
  EXPECT_NE(text.find("sis6326: center_x 56\n"), std::string::npos);
  EXPECT_NE(text.find("sis6326: y................... 480\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.rfind("sis6326: ")), "sis6326: Screen Start 0x00001000\n");
}

TEST_F(ModeSetTest, OnlyTheNonZeroCentringShiftIsApplied) {
  logOn();
  center_y = 5;
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  const std::string text = logText();
  EXPECT_EQ(text.find("center_x"), std::string::npos);
  EXPECT_NE(text.find("sis6326: center_y 5\n"), std::string::npos);
  EXPECT_EQ(chip.timing().hSyncStart, 672);
  EXPECT_EQ(chip.timing().vSyncStart, 252);
}

TEST_F(ModeSetTest, OffsetsMoveTheStartAddressButNotTheSavedOne) {
  _gfx_width = 320;
  _gfx_height = 240;
  gfx_display_columns = 312;
  gfx_display_lines = 240;
  gfx_xoffset = 10;
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  EXPECT_EQ(xoffset, 6);
  EXPECT_EQ(yoffset, 0);
  EXPECT_EQ(ScreenStartAddress, 0x1000);
  EXPECT_EQ(chip.timing().startAddress, 0x1004u);  // 6 pixels in: whole 4-byte units kept
  EXPECT_FALSE(chip.timing().interlaced);
  EXPECT_EQ(chip.timing().pitchBytes, 640);
}

TEST_F(ModeSetTest, ExtremeOffsetsWrapTheStartAddressInsteadOfOverflowing) {
  chip.setSeq(0x06, 0x0A);  // 16 bpp
  _gfx_width = 320;
  _gfx_height = 240;
  gfx_xoffset = INT_MAX;
  gfx_yoffset = INT_MAX;
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  EXPECT_EQ(xoffset, INT_MAX - 160);
  EXPECT_EQ(yoffset, INT_MAX - 120);
  // 0x1000 + 2 x xoffset + 640 x yoffset is 0xFFFEE03E modulo 2^32; the register keeps
  // 20 bits of 4-byte units.
  EXPECT_EQ(chip.timing().startAddress, 0x3EE03Cu);
}

// Set again and again over a mode of ours (interlaced or not), the host's
// start address and single pitch stay the base: the start is the host's
// moved by the offsets once, the pitch the host's (doubled while
// interlaced), and a flip a line down moves by the host's pitch. Once the
// host has set a layout of its own, that one is the base.
TEST_F(ModeSetTest, RepeatedSetsKeepTheHostsStartAndPitch) {
  struct Size {
    int width, height;
  };
  const std::vector<Size> sequences[] = {
      {{640, 480}, {640, 480}, {640, 480}},  // interlaced three times
      {{640, 480}, {320, 240}, {640, 480}},  // interlaced, progressive, interlaced
      {{320, 240}, {320, 240}, {640, 480}},
  };
  for (const std::vector<Size>& sizes : sequences) {
    chip.powerOn();
    chip.setSeq(0x05, 0x86);
    chip.setCrtc(0x0C, 0x04);  // start 0x1000, pitch 640
    clearSavedModeState();
    gfx_xoffset = 16;
    gfx_yoffset = 8;
    for (size_t i = 0; i < sizes.size(); ++i) {
      SCOPED_TRACE(std::to_string(sizes[i].width) + "x" + std::to_string(sizes[i].height) + ", set " +
                   std::to_string(i + 1));
      _gfx_width = sizes[i].width;
      _gfx_height = sizes[i].height;
      ASSERT_EQ(setSiS6326_15KHz(), 1);
      const ModelTiming t = chip.timing();
      EXPECT_EQ(ScreenStartAddress, 0x1000);
      EXPECT_EQ(BytePerLine, 640);
      EXPECT_EQ(t.startAddress, uint32_t(0x1000 + xoffset + 640 * yoffset));
      EXPECT_EQ(t.pitchBytes, t.interlaced ? 1280 : 640);
      ASSERT_EQ(SiS6326_Flip(0, 1), 0);
      EXPECT_EQ(chip.timing().flipAddress - t.startAddress, 640u);
    }
  }

  // A layout the host set since (through the BIOS, say) is taken as found.
  gfx_yoffset = 0;
  chip.setCrtc(0x0C, 0x08);  // start 0x2000
  chip.setCrtc(0x0D, 0x00);
  chip.setCrtc(0x13, 0x28);  // 320-byte pitch
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  EXPECT_EQ(ScreenStartAddress, 0x2000);
  EXPECT_EQ(BytePerLine, 320);
  EXPECT_EQ(chip.timing().startAddress, 0x2010u);
  EXPECT_EQ(chip.timing().pitchBytes, 320) << "interlace already on: the pitch as the host left it";
}

TEST_F(ModeSetTest, NoFittingModeTouchesNothing) {
  logOn();
  _gfx_width = 31;
  gfx_display_columns = 320;
  gfx_display_lines = 240;
  restoreSavedModeState({.screenStartAddress = 1234, .vSyncStartLine = 99, .xoffset = 7, .yoffset = 9});
  EXPECT_EQ(setSiS6326_15KHz(), 0);
  EXPECT_EQ(trace(), "");
  EXPECT_EQ(chip.maskCount(), 0u);
  EXPECT_EQ(xoffset, 7);
  EXPECT_EQ(yoffset, 9);
  EXPECT_EQ(ScreenStartAddress, 1234);
  EXPECT_EQ(VSyncStartLine, 99);
  EXPECT_EQ(logText(),
            "sis6326: _gfx_width.... 31\n"
            "sis6326: _gfx_height... 480\n"
            "sis6326: use 31KHz\n"
            "sis6326: Unsupported 320x240 @ 0Hz mode\n");
}

TEST_F(ModeSetTest, ReportOnlyRunIsExactlyTheReport) {
  SiS6326_ThresholdHigh_flag = 1;
  SiS6326_DRAM_controller_one_cycle_write_enable = 1;
  // What the report alone does on an identical chip.
  test::CapturedStream reportLog;
  errorlog = reportLog.stream();
  sis6326info();
  const std::string reportTrace = takeTrace();
  const std::string reportText = reportLog.text();
  ASSERT_NE(reportText, "");

  for (int flag : {1, -1}) {
    SCOPED_TRACE(flag);
    rebuild(test::testConfig());
    chip.setCrtc(0x0C, 0x04);
    setPlatform(&chip);
    logOn();
    log.clear();
    info_only = flag;
    restoreSavedModeState({.xoffset = 3});
    EXPECT_EQ(setSiS6326_15KHz(), 1);
    EXPECT_EQ(trace(), reportTrace);
    EXPECT_EQ(logText(), reportText);
    EXPECT_EQ(chip.maskCount(), 0u);
    EXPECT_EQ(xoffset, 3);
    EXPECT_EQ(VSyncStartLine, 0);
  }
}

// A card whose SR2F holds other bits (dumped with 0Bh) keeps them through a
// mode set, flips and the reset: only bit 4 ever changes. The flip latch
// holds the start address the mode set left, before flipping goes on.
TEST_F(ModeSetTest, FlipSwitchKeepsTheCardsOtherSR2FBits) {
  chip.setSeq(0x2F, 0x0B);
  chip.setSeq(0x30, 0x55);  // a stale flip address
  chip.setSeq(0x31, 0x55);
  chip.setSeq(0x32, 0x05);
  gfx_xoffset = 8;
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  EXPECT_EQ(chip.seq(0x2F), 0x1B);
  const ModelTiming set = chip.timing();
  EXPECT_EQ(set.flipAddress, set.startAddress);
  EXPECT_EQ(set.startAddress, 0x1000u + 8);

  chip.clearTranscript();
  EXPECT_EQ(SiS6326_Flip(0, 1), 0);
  const std::vector<std::string> bus = Lines(trace());
  EXPECT_EQ(Find(bus, {"out 3C4 2F", "in 3C5 1B", "out 3C4 2F", "out 3C5 1B"}), 0u);
  EXPECT_EQ(std::count(bus.begin(), bus.end(), "out 3C4 2F"), 2) << "one SR2F write a flip";
  resetSiS6326_15KHz();
  EXPECT_EQ(chip.seq(0x2F), 0x0B);
}

TEST_F(ModeSetTest, ResetOnlySwitchesFlippingOff) {
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  const ModelTiming before = chip.timing();
  chip.clearTranscript();
  resetSiS6326_15KHz();
  EXPECT_EQ(takeTrace(), "out 3C4 2F\nin 3C5 10\nout 3C4 2F\nout 3C5 00\n");
  resetSiS6326_15KHz();
  EXPECT_EQ(takeTrace(), "out 3C4 2F\nin 3C5 00\nout 3C4 2F\nout 3C5 00\n");
  const ModelTiming after = chip.timing();
  EXPECT_FALSE(after.flipEnabled);
  EXPECT_EQ(after.hTotal, before.hTotal);
  EXPECT_EQ(after.vSyncStart, before.vSyncStart);
  EXPECT_EQ(after.startAddress, before.startAddress);
  EXPECT_EQ(VSyncStartLine, 247);
}

}  // namespace
}  // namespace lowscan
