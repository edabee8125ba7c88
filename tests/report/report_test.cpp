// The timing report written to the diagnostic log, and the four tuning changes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "report/report.h"
#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

// Splits a log or transcript into lines without their newlines; the newline that ends the text
// adds no empty last element, so a report of 32 lines gives a vector of 32.
constexpr auto* lines = &test::splitLines;

// Sequencer writes in the transcript, as "SR35=F4".
std::vector<std::string> seqWrites(const std::string& transcript) {
  const std::vector<std::string> events = lines(transcript);
  std::vector<std::string> out;
  // Written as i + 1 < size() so that an empty transcript ends the loop at once; size() - 1 would
  // wrap round to a huge unsigned value. Both port prefixes are 8 characters long, so the hex byte
  // starts at offset 8.
  for (size_t i = 0; i + 1 < events.size(); ++i)
    if (events[i].rfind("out 3C4 ", 0) == 0 && events[i + 1].rfind("out 3C5 ", 0) == 0)
      out.push_back("SR" + events[i].substr(8, 2) + "=" + events[i + 1].substr(8, 2));
  return out;
}

// Runs parallel to the value table in arrange640x480: entry i there goes into the CRTC register
// named by entry i here, so the two must change together. The gaps are registers that carry no
// timing or are set separately, such as CR13.
constexpr uint8_t kCrtcIndices[15] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                      0x08, 0x09, 0x10, 0x11, 0x12, 0x15, 0x16};

class ReportTest : public test::ChipTest {
 protected:
  // The 640x480 interlaced mode as a mode set leaves it, with 16-bit pixels,
  // a pitch of 2560 bytes and the start address moved to 0x448D0.
  void arrange640x480() {
    // Totals and ends are spread over several registers. The horizontal blank end is 0x63
    // characters: 3 from CR03, 0x20 from bit 7 of CR05 (0x9B) and 0x40 from SR12 bit 4; times 8
    // that is 792 pixels.
    const uint8_t scr640x480[15] = {0x5F, 0x4F, 0x51, 0x83, 0x54, 0x9B, 0x05, 0x11,
                                    0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05};
    for (int i = 0; i < 15; ++i) chip.setCrtc(kCrtcIndices[i], scr640x480[i]);
    chip.setMisc(0xCF);      // both syncs negative, internal clock
    chip.setSeq(0x01, 0x09);  // dot clock halved, 8-pixel characters
    chip.setSeq(0x12, 0x10);  // blank end bit 6, skew 0
    chip.setSeq(0x13, 0x00);
    // SR38 bits 1:0 select the clock set that SR2A and SR2B address, so set 0 is chosen before
    // they are stored. The report also selects set 0 before it reads them.
    chip.setSeq(0x38, 0x00);
    chip.setSeq(0x2A, 0xD1);  // 14.318 x 82/31 x 2/3
    chip.setSeq(0x2B, 0x5E);
    // Set after the clock values, so that a report which skipped the switch to set 0, or failed to
    // put these bits back, would show up in the tests.
    chip.setSeq(0x38, 0xFF);  // bits 1:0 left by some other source
    chip.setSeq(0x28, 0x1F);  // MCLK 14.318 x 32/4 x 1/2
    chip.setSeq(0x29, 0x23);
    chip.setSeq(0x06, 0x28);  // interlaced, 16 bits per pixel
    chip.setCrtc(0x13, 0x40);  // pitch (1 x 256 + 0x40) x 8
    // The high nibble holds the upper bits of the pitch, the 1 in the sum above.
    chip.setSeq(0x0A, 0x10);
    chip.setCrtc(0x14, 0x40);  // doubleword addressing: start in 4-byte units
    chip.setCrtc(0x0D, 0x34);
    chip.setCrtc(0x0C, 0x12);
    // The low nibble supplies start address bits 19:16. With CR0C and CR0D it gives 0x11234, and
    // times 4 that is 0x448D0.
    chip.setSeq(0x27, 0xF1);
    chip.setSeq(0x35, 0xE4);  // tuning registers, none in their tuned state
    chip.setSeq(0x09, 0x35);
    chip.setSeq(0x08, 0xA3);
    chip.setSeq(0x34, 0x7F);  // two-cycle DRAM writes
    // Lets each row of a table-driven test start from an empty transcript, without the port
    // accesses of the row before.
    chip.clearTranscript();
  }

  // The settings are globals that sis6326info reads when it runs, so they must be set before the
  // call.
  void allTuningOn() {
    SiS6326_Enable_PCI_burst_write_zero_wait = 1;
    SiS6326_ThresholdHigh_flag = 1;
    SiS6326_ThresholdLow_flag = 1;
    SiS6326_DRAM_controller_one_cycle_write_enable = 1;
  }

  // Returns the whole log, not just what this call added: a test that reports more than once
  // clears the log in between. Without logOn first the result is empty.
  std::vector<std::string> reportLines() {
    sis6326info();
    return lines(logText());
  }

  struct Snapshot {
    std::array<uint8_t, 256> seq, crtc;
    uint8_t misc;
  };
  // Reads the model directly rather than through the ports, so taking a snapshot adds nothing to
  // the transcript under test.
  Snapshot snapshot() const {
    Snapshot s{};
    // An int counter, since a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int i = 0; i < 256; ++i) {
      s.seq[i] = chip.seq(i);
      s.crtc[i] = chip.crtc(i);
    }
    s.misc = chip.misc();
    return s;
  }
};

// Worked from arrange640x480: HTotal is (0x5F + 5) x 8 = 800, and VTotal is 0x05 + 256 + 2 = 263,
// the 256 coming from CR07 bit 0. The dot clock is 25.249 / 2 = 12.624 MHz; divided by 800 that is
// 15.78 KHz, and by 263 again 60.00 Hz. The other tests index into these lines from 0, so a line
// added here shifts their numbers.
const char kReport640x480[] =
    "sis6326: MCLK:\n"
    "sis6326: .... 57.27 MHz\n"
    "sis6326: VCLK:\n"
    "sis6326: denumerator.. 31\n"
    "sis6326: postscaler... 3\n"
    "sis6326: divider...... 2\n"
    "sis6326: numerator.... 82\n"
    "sis6326: clocksel..... internal\n"
    "sis6326: .... 25.25 MHz\n"
    "sis6326: SeqDivider... 2\n"
    "sis6326: DotClock..... 12.62 MHz\n"
    "sis6326: HTotal....... 800\n"
    "sis6326: HDispEnd..... 640\n"
    "sis6326: HBlankStart.. 648\n"
    "sis6326: HSyncStart... 672\n"
    "sis6326: HSyncEnd..... 728\n"
    "sis6326: HBlankEnd.... 792\n"
    "sis6326: HSkew........ 0\n"
    "sis6326: VTotal....... 263\n"
    "sis6326: VDispEnd..... 240\n"
    "sis6326: VBlankStart.. 242\n"
    "sis6326: VSyncStart... 247\n"
    "sis6326: VSyncEnd..... 249\n"
    "sis6326: VBlankEnd.... 261\n"
    "sis6326: Horz......... 15.78 KHz\n"
    "sis6326: Vert......... 60.00 Hz\n"
    "sis6326: HorzSync..... Negative (High -> Low)\n"
    "sis6326: VertSync..... Negative (High -> Low)\n"
    "sis6326: interlaced mode\n"
    "sis6326: 2 byte(s) per pixel\n"
    "sis6326: Line Offset 2560\n"
    "sis6326: Screen Start 0x000448d0\n";

TEST_F(ReportTest, FullReportOfA640x480Mode) {
  arrange640x480();
  const Snapshot before = snapshot();
  logOn();
  testing::internal::CaptureStdout();
  sis6326info();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(logText(), kReport640x480);
  EXPECT_EQ(lines(logText()).size(), 32u);

  // With every tuning setting off the report writes only the clock set
  // select, and puts SR38 back as it found it.
  const Snapshot after = snapshot();
  EXPECT_EQ(after.seq, before.seq);
  EXPECT_EQ(after.crtc, before.crtc);
  EXPECT_EQ(after.misc, before.misc);
  // FC is FF with bits 1:0 cleared, which selects set 0 for the clock readback; FF is the value
  // found at the start.
  EXPECT_EQ(seqWrites(trace()), (std::vector<std::string>{"SR38=FC", "SR38=FF"}));
}

TEST_F(ReportTest, UnknownClockSourceStillGives32Lines) {
  arrange640x480();
  chip.setMisc(0x08);  // clock select 10 names no source; syncs positive
  logOn();
  // The complaint about the clock goes to standard output, not to the log, so it is captured apart
  // and the log keeps its line count.
  testing::internal::CaptureStdout();
  const std::vector<std::string> got = reportLines();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unknown clock\n");
  ASSERT_EQ(got.size(), 32u);
  EXPECT_EQ(got[7], "sis6326: clocksel..... 0.000000 MHz Mode");
  EXPECT_EQ(chip.seq(0x38), 0xFF);
}

// Uses a clock close to a round 32 MHz, so that the rates derived from it show whether rounding
// happens at the print or earlier: 32.0049 / 2 / 1000 is 16.00247 KHz, and Vert must come from
// that value, not from the printed 16.00.
TEST_F(ReportTest, RatesToTwoDecimals) {
  chip.setSeq(0x01, 0x09);   // dot clock halved
  chip.setCrtc(0x00, 0x78);  // (120 + 5) x 8 = 1000 pixels
  chip.setCrtc(0x06, 0x04);  // 4 + 256 + 2 = 262 lines
  chip.setCrtc(0x07, 0x01);
  chip.setMisc(0xCF);
  chip.setSeq(0x38, 0x00);
  // With SR13 clear, postscaler code 0 in SR2B stands for 1; ClockWithNoDivisorShowsZeroRates has
  // the same code with SR13 bit 6 set, where it stands for nothing.
  chip.setSeq(0x13, 0x00);
  // 14.318 x 19/17 x 2/1 = 32.0049 MHz, the nearest the synthesizer comes to 32.
  chip.setSeq(0x2A, 0x92);
  // The low five bits hold the denominator less one: 0x10 + 1 = 17. In SR2A, 0x12 + 1 = 19 is the
  // numerator and bit 7 doubles the clock.
  chip.setSeq(0x2B, 0x10);
  logOn();
  const std::vector<std::string> got = reportLines();
  ASSERT_EQ(got.size(), 32u);
  EXPECT_EQ(got[8], "sis6326: .... 32.00 MHz");
  EXPECT_EQ(got[9], "sis6326: SeqDivider... 2");
  EXPECT_EQ(got[10], "sis6326: DotClock..... 16.00 MHz");
  EXPECT_EQ(got[11], "sis6326: HTotal....... 1000");
  EXPECT_EQ(got[18], "sis6326: VTotal....... 262");
  EXPECT_EQ(got[24], "sis6326: Horz......... 16.00 KHz");
  EXPECT_EQ(got[25], "sis6326: Vert......... 61.08 Hz");  // 16002.47 / 262 = 61.078
}

TEST_F(ReportTest, ClockWithNoDivisorShowsZeroRates) {
  arrange640x480();
  chip.setSeq(0x13, 0x40);  // with SR2B code 2 that would be 6; code 0 names none
  chip.setSeq(0x38, 0x00);
  // 0x5E with bits 6:5 cleared: the denominator stays 31 and just the postscaler code changes.
  chip.setSeq(0x2B, 0x1E);
  logOn();
  const std::vector<std::string> got = reportLines();
  ASSERT_EQ(got.size(), 32u);
  EXPECT_EQ(got[4], "sis6326: postscaler... 0");
  // A postscaler of 0 must not be divided by. The clock becomes 0, and the rates derived from it
  // follow as plain zeros, not inf or nan.
  EXPECT_EQ(got[8], "sis6326: .... 0.00 MHz");
  EXPECT_EQ(got[10], "sis6326: DotClock..... 0.00 MHz");
  EXPECT_EQ(got[24], "sis6326: Horz......... 0.00 KHz");
  EXPECT_EQ(got[25], "sis6326: Vert......... 0.00 Hz");
}

TEST_F(ReportTest, LinesThatFollowTheRegisterState) {
  const struct {
    const char* name;
    // Applied on top of the full 640x480 state, so a row names just the register it changes.
    std::function<void(SiS6326Model&)> arrange;
    // Index of the first expected line in the 32-line report, counted from 0.
    size_t line;
    // May hold several consecutive lines, split before the comparison. In the skew row, SR12 = F0
    // keeps bit 4, so the blank end stays 792, while its top three bits give skew 7 and move the
    // sync start from 672 to 679.
    const char* text;
  } cases[] = {
      {"both syncs negative", [](SiS6326Model& c) { c.setMisc(0xCF); }, 26,
       "sis6326: HorzSync..... Negative (High -> Low)\nsis6326: VertSync..... Negative (High -> Low)"},
      {"horizontal negative only", [](SiS6326Model& c) { c.setMisc(0x4F); }, 26,
       "sis6326: HorzSync..... Negative (High -> Low)\nsis6326: VertSync..... Positive (Low  -> High)"},
      {"vertical negative only", [](SiS6326Model& c) { c.setMisc(0x8F); }, 26,
       "sis6326: HorzSync..... Positive (Low  -> High)\nsis6326: VertSync..... Negative (High -> Low)"},
      {"both syncs positive", [](SiS6326Model& c) { c.setMisc(0x0F); }, 26,
       "sis6326: HorzSync..... Positive (Low  -> High)\nsis6326: VertSync..... Positive (Low  -> High)"},
      {"25 MHz source", [](SiS6326Model& c) { c.setMisc(0xC3); }, 7,
       "sis6326: clocksel..... 25.175000 MHz Mode"},
      {"28 MHz source", [](SiS6326Model& c) { c.setMisc(0xC7); }, 7,
       "sis6326: clocksel..... 28.322000 MHz Mode"},
      {"progressive, one byte per pixel", [](SiS6326Model& c) { c.setSeq(0x06, 0x02); }, 28,
       "sis6326: non interlaced mode\nsis6326: 1 byte(s) per pixel"},
      {"skewed sync", [](SiS6326Model& c) { c.setSeq(0x12, 0xF0); }, 14,
       "sis6326: HSyncStart... 679\nsis6326: HSyncEnd..... 728\nsis6326: HBlankEnd.... 792\n"
       "sis6326: HSkew........ 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilt for each row, so a register changed by one row does not reach the next.
    arrange640x480();
    c.arrange(chip);
    log.clear();
    logOn();
    const std::vector<std::string> got = reportLines();
    // An assertion rather than an expectation: the iterator range below needs the lines to exist,
    // the furthest row ending at 30.
    ASSERT_EQ(got.size(), 32u);
    const std::vector<std::string> want = lines(c.text);
    EXPECT_EQ(std::vector<std::string>(got.begin() + c.line, got.begin() + c.line + want.size()), want);
  }
}

// Both calls go to one log, so the expected text is two blocks of six lines. The VCLK heading is
// not among them; it comes from the report itself.
TEST_F(ReportTest, PrintClkLines) {
  logOn();
  ClockInfo info{};
  info.numerator = 79;
  info.denominator = 14;
  info.divider = 2;
  info.postscaler = 8;
  info.fref = 14.318;
  info.clocksel = 14.318;
  info.mhz = 20.1986;
  PrintCLK(&info);
  // The word "internal" needs clocksel to equal fref exactly; any other value is printed as a
  // number with six decimals.
  info.clocksel = 14.3;  // close is not the reference
  PrintCLK(&info);
  EXPECT_EQ(logText(),
            "sis6326: denumerator.. 14\n"
            "sis6326: postscaler... 8\n"
            "sis6326: divider...... 2\n"
            "sis6326: numerator.... 79\n"
            "sis6326: clocksel..... internal\n"
            "sis6326: .... 20.20 MHz\n"
            "sis6326: denumerator.. 14\n"
            "sis6326: postscaler... 8\n"
            "sis6326: divider...... 2\n"
            "sis6326: numerator.... 79\n"
            "sis6326: clocksel..... 14.300000 MHz Mode\n"
            "sis6326: .... 20.20 MHz\n");
}

// ------------------------------------------------------------------ tuning

TEST_F(ReportTest, EachTuningChangeAppliedOrSkipped) {
  const struct {
    const char* name;
    // One setting is on per row, so a write or log line from another tuning change would fail the
    // comparison.
    int* setting;
    // The values differ only in the field being tuned: 0xA3 becomes 0x23, where the high nibble
    // goes from 10 to 2 and the low nibble 3 survives.
    uint8_t index, before, after;
    const char* line;  // nullptr: neither written nor logged
  } cases[] = {
      {"PCI burst zero-wait off", &SiS6326_Enable_PCI_burst_write_zero_wait, 0x35, 0xE4, 0xF4,
       "sis6326: PCI Burst write zero-wait enabled"},
      {"PCI burst zero-wait already on", &SiS6326_Enable_PCI_burst_write_zero_wait, 0x35, 0x10, 0x10,
       nullptr},
      {"high threshold 5", &SiS6326_ThresholdHigh_flag, 0x09, 0x35, 0x37, "sis6326: Threshold High 5 -> 7"},
      {"high threshold already 7", &SiS6326_ThresholdHigh_flag, 0x09, 0xF7, 0xF7,
       "sis6326: Threshold High 7 -> 7"},
      // The low threshold goes to 2, never lower: from above, from below, and already there.
      {"low threshold 10", &SiS6326_ThresholdLow_flag, 0x08, 0xA3, 0x23, "sis6326: Threshold Low 10 -> 2"},
      {"low threshold 0", &SiS6326_ThresholdLow_flag, 0x08, 0x0F, 0x2F, "sis6326: Threshold Low 0 -> 2"},
      {"low threshold already 2", &SiS6326_ThresholdLow_flag, 0x08, 0x2F, 0x2F,
       "sis6326: Threshold Low 2 -> 2"},
      // Setting SR34 bit 7 enables one-cycle writes.
      {"one-cycle write off", &SiS6326_DRAM_controller_one_cycle_write_enable, 0x34, 0x7F, 0xFF,
       "sis6326: DRAM controller one cycle write enable"},
      {"one-cycle write already on", &SiS6326_DRAM_controller_one_cycle_write_enable, 0x34, 0x80, 0x80,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    arrange640x480();
    chip.setSeq(c.index, c.before);
    *c.setting = 1;
    log.clear();
    logOn();
    // The setting goes back to 0 straight after the report, ahead of the ASSERT below that may
    // leave the test, so it cannot carry over into another row.
    const std::vector<std::string> got = reportLines();
    *c.setting = 0;

    EXPECT_EQ(chip.seq(c.index), c.after);
    char write[16];
    snprintf(write, sizeof write, "SR%02X=%02X", c.index, c.after);
    std::vector<std::string> writes = {"SR38=FC", "SR38=FF"};
    // The line doubles as the sign that a write is due. A threshold is rewritten and logged even
    // when it already has its target value; the two single-bit switches are left alone when
    // already on.
    if (c.line) writes.push_back(write);
    EXPECT_EQ(seqWrites(trace()), writes);
    ASSERT_EQ(got.size(), c.line ? 33u : 32u);
    // Comparing a string with a null pointer is not allowed, so rows without a line stop at the
    // count.
    if (c.line) {
      EXPECT_EQ(got.back(), c.line);
    }
  }
}

// PCI burst write zero-wait goes on with burst write mode (SR26 bit 5):
// SR26 first where its bit is clear, then SR35 as before.
TEST_F(ReportTest, ZeroWaitComesWithBurstWriteMode) {
  const struct {
    uint8_t sr26, sr35;
    // Writes expected after the SR38 pair, in order. In the third row 0x0F | 0x20 = 0x2F, with the
    // other bits of SR26 kept.
    std::vector<std::string> writes;
    bool logged;
  } cases[] = {
      {0x20, 0xE4, {"SR35=F4"}, true},
      {0x00, 0xE4, {"SR26=20", "SR35=F4"}, true},
      {0x0F, 0x10, {"SR26=2F"}, false},  // zero-wait on alone: burst write mode goes on
      {0x30, 0x10, {}, false},
  };
  for (const auto& c : cases) {
    // Cast to int because a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << std::hex << int(c.sr26) << " " << int(c.sr35));
    arrange640x480();
    chip.setSeq(0x26, c.sr26);
    chip.setSeq(0x35, c.sr35);
    chip.clearTranscript();
    SiS6326_Enable_PCI_burst_write_zero_wait = 1;
    log.clear();
    logOn();
    const std::vector<std::string> got = reportLines();
    SiS6326_Enable_PCI_burst_write_zero_wait = 0;
    std::vector<std::string> writes = {"SR38=FC", "SR38=FF"};
    writes.insert(writes.end(), c.writes.begin(), c.writes.end());
    EXPECT_EQ(seqWrites(trace()), writes);
    EXPECT_EQ(chip.seq(0x26) & 0x20, 0x20);
    EXPECT_EQ(chip.seq(0x35) & 0x10, 0x10);
    // Compared as a yes or no: when nothing is logged the last line is still the Screen Start line
    // of the report.
    EXPECT_EQ(got.back() == "sis6326: PCI Burst write zero-wait enabled", c.logged);
  }
}

TEST_F(ReportTest, AllFourChangesInTheirOrder) {
  // SR26 is not set here: its power-on value already has bit 5 on, which is why no SR26 write
  // appears in the order below.
  arrange640x480();
  allTuningOn();
  logOn();
  const std::vector<std::string> got = reportLines();
  ASSERT_EQ(got.size(), 36u);
  // The tuning lines come after the complete report and leave its first 32 lines as they were.
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 32), lines(kReport640x480));
  EXPECT_EQ(std::vector<std::string>(got.begin() + 32, got.end()),
            (std::vector<std::string>{"sis6326: PCI Burst write zero-wait enabled",
                                      "sis6326: Threshold High 5 -> 7", "sis6326: Threshold Low 10 -> 2",
                                      "sis6326: DRAM controller one cycle write enable"}));
  EXPECT_EQ(seqWrites(trace()),
            (std::vector<std::string>{"SR38=FC", "SR38=FF", "SR35=F4", "SR09=37", "SR08=23", "SR34=FF"}));
}

// Without a log only the readbacks that feed the rates and the tuning run:
// none of the getters that serve a log line alone touches the chip.
TEST_F(ReportTest, NoLogAppliesAllFourChangesSilently) {
  // No logOn here, so the port accesses below are what the report costs with logging off.
  arrange640x480();
  allTuningOn();
  testing::internal::CaptureStdout();
  sis6326info();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(logText(), "");

  // Read straight from the model, which adds nothing to the transcript compared below.
  EXPECT_EQ(chip.seq(0x35), 0xF4);
  EXPECT_EQ(chip.seq(0x09), 0x37);
  EXPECT_EQ(chip.seq(0x08), 0x23);
  EXPECT_EQ(chip.seq(0x34), 0xFF);
  EXPECT_EQ(chip.seq(0x38), 0xFF);
  // Compares reads as well as writes, so an extra, missing or reordered getter call fails here.
  // Repeated reads are expected: SR01 and CR07 are each read twice. CR01 to CR05 are absent, since
  // those values feed log lines alone.
  EXPECT_EQ(trace(),
            // MCLK
            "out 3C4 13\nin 3C5 00\nout 3C4 29\nin 3C5 23\nout 3C4 28\nin 3C5 1F\n"
            // VCLK
            "in 3CC CF\nout 3C4 38\nin 3C5 FF\nout 3C4 38\nout 3C5 FC\n"
            "out 3C4 13\nin 3C5 00\nout 3C4 2B\nin 3C5 5E\nout 3C4 2A\nin 3C5 D1\n"
            "out 3C4 38\nout 3C5 FF\n"
            // dot-clock divisor, then the two totals
            "out 3C4 01\nin 3C5 09\n"
            "out 3C4 01\nin 3C5 09\nout 3D4 00\nin 3D5 5F\n"
            "out 3D4 06\nin 3D5 05\nout 3D4 07\nin 3D5 11\nout 3D4 07\nin 3D5 11\n"
            // sync polarity, interlace
            "in 3CC CF\nout 3C4 06\nin 3C5 28\n"
            // tuning: burst write mode (on already), zero-wait, the thresholds, one-cycle write
            "out 3C4 26\nin 3C5 20\n"
            "out 3C4 35\nin 3C5 E4\nout 3C4 35\nout 3C5 F4\n"
            "out 3C4 09\nin 3C5 35\nout 3C4 09\nout 3C5 37\n"
            "out 3C4 08\nin 3C5 A3\nout 3C4 08\nout 3C5 23\n"
            "out 3C4 34\nin 3C5 7F\nout 3C4 34\nout 3C5 FF\n");
}

}  // namespace
}  // namespace lowscan
