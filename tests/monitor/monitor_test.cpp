// Monitor ranges: the parser shared by presets and given ranges, and the fit
// check of a scan against a range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sis6326_monitor.h"

namespace {

constexpr const char* ARCADE_15 =
    "15625-16200, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576";

SiS6326MonitorRange parsed(const char* text) {
  SiS6326MonitorRange r{};
  char why[SIS6326_MONITOR_ERROR_SIZE] = "";
  EXPECT_EQ(SiS6326_ParseMonitorRange(text, &r, why, sizeof why), 1) << why;
  return r;
}

TEST(MonitorRange, EveryFieldLandsInItsPlace) {
  const SiS6326MonitorRange r =
      parsed(" 15625-16200 ,49.5-65, 2.1, 4.7, 8, 0.064, 0.192, 1.024, 1, 0, 192, 288, 448, 576\t");
  EXPECT_DOUBLE_EQ(r.hfreq_min_hz, 15625);
  EXPECT_DOUBLE_EQ(r.hfreq_max_hz, 16200);
  EXPECT_DOUBLE_EQ(r.vfreq_min_hz, 49.5);
  EXPECT_DOUBLE_EQ(r.vfreq_max_hz, 65);
  EXPECT_DOUBLE_EQ(r.hfront_porch_us, 2.1);
  EXPECT_DOUBLE_EQ(r.hsync_pulse_us, 4.7);
  EXPECT_DOUBLE_EQ(r.hback_porch_us, 8);
  EXPECT_DOUBLE_EQ(r.vfront_porch_ms, 0.064);
  EXPECT_DOUBLE_EQ(r.vsync_pulse_ms, 0.192);
  EXPECT_DOUBLE_EQ(r.vback_porch_ms, 1.024);
  EXPECT_EQ(r.hsync_positive, 1);
  EXPECT_EQ(r.vsync_positive, 0);
  EXPECT_EQ(r.progressive_lines_min, 192);
  EXPECT_EQ(r.progressive_lines_max, 288);
  EXPECT_EQ(r.interlaced_lines_min, 448);
  EXPECT_EQ(r.interlaced_lines_max, 576);
}

TEST(MonitorRange, EveryPresetParsesAndIsFoundByName) {
  const int count = SiS6326_MonitorPresetCount();
  ASSERT_GE(count, 6);
  for (int i = 0; i < count; ++i) {
    const char* name = SiS6326_MonitorPresetName(i);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(SiS6326_FindMonitorPreset(name), i);
    const SiS6326MonitorRange byName = parsed(name), byText = parsed(SiS6326_MonitorPresetRange(i));
    EXPECT_EQ(std::memcmp(&byName, &byText, sizeof byName), 0) << name;
  }
  EXPECT_EQ(SiS6326_MonitorPresetName(count), nullptr);
  EXPECT_EQ(SiS6326_MonitorPresetRange(-1), nullptr);
  EXPECT_EQ(SiS6326_FindMonitorPreset(" pal "), SiS6326_FindMonitorPreset("pal"));
  EXPECT_EQ(SiS6326_FindMonitorPreset("arcade"), -1);
  const SiS6326MonitorRange arcade = parsed("arcade_15");
  EXPECT_DOUBLE_EQ(arcade.hfreq_max_hz, 16200);
}

struct Refusal {
  std::string text;
  const char* reason;
};

class MonitorRangeRefusal : public ::testing::TestWithParam<Refusal> {};

// The field-by-field messages are also checked through lowscan-sim; these are
// the cases only the library reaches, or whose wording is easy to break.
TEST_P(MonitorRangeRefusal, NamesTheFieldAndLeavesTheRangeAlone) {
  SiS6326MonitorRange r{};
  r.hfreq_min_hz = 1234;
  char why[SIS6326_MONITOR_ERROR_SIZE] = "";
  EXPECT_EQ(SiS6326_ParseMonitorRange(GetParam().text.c_str(), &r, why, sizeof why), 0);
  EXPECT_STREQ(why, GetParam().reason);
  EXPECT_EQ(r.hfreq_min_hz, 1234);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, MonitorRangeRefusal,
    ::testing::Values(
        Refusal{"", "unknown monitor preset '' (presets: generic_15, arcade_15, arcade_15ex, ntsc, pal, arcade_25; "
                    "or a range of 14 comma-separated fields)"},
        Refusal{"15625", "monitor range has 1 fields, not 14: field 2 (VfreqMin-VfreqMax) is missing"},
        Refusal{std::string(ARCADE_15) + ", 1, 2", "monitor range has 16 fields, not 14: '1' follows field 14 "
                                                   "(InterlacedLinesMax)"},
        Refusal{"0-15750, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576",
                "monitor range field 1 (HfreqMin-HfreqMax): the minimum must be above 0 Hz"},
        Refusal{"15625-15750, 49.50-, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576",
                "monitor range field 2 (VfreqMin-VfreqMax): '49.50-' is not MIN-MAX in Hz"},
        Refusal{"15625-15750, 49.50-65.00, 0x10, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576",
                "monitor range field 3 (HFrontPorch): '0x10' is not a number"},
        Refusal{"15625-15750, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, -0.192, 1.024, 0, 0, 192, 288, 448, 576",
                "monitor range field 7 (VSyncPulse): '-0.192' is negative"},
        Refusal{"15625-15750, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1e999, 0, 0, 192, 288, 448, 576",
                "monitor range field 8 (VBackPorch): '1e999' is not a number"},
        Refusal{"15625-15750, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 576, 448",
                "monitor range field 14 (InterlacedLinesMax): 448 is below the minimum 576"}));

TEST(MonitorRange, ALongReasonIsCutToTheBufferAndNoBufferIsAllowed) {
  SiS6326MonitorRange r{};
  char small[16];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(SiS6326_ParseMonitorRange("arcade_99", &r, small, 12), 0);
  EXPECT_STREQ(small, "unknown mon");
  EXPECT_EQ(small[12], 'x');
  EXPECT_EQ(SiS6326_ParseMonitorRange("15625-15750, x", &r, nullptr, 0), 0);
  EXPECT_EQ(SiS6326_ParseMonitorRange(nullptr, &r, small, sizeof small), 0);
}

// ---------------------------------------------------------------- fit check

struct FitCase {
  const char* what;
  SiS6326Scan scan;
  double tolerancePercent;
  int fits;
  int limit;         // the limit whose result is checked
  double distance;
  int tolerated;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.what; }

class MonitorFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(MonitorFit, EachLimitReportsItsDistance) {
  const FitCase& c = GetParam();
  const SiS6326MonitorRange generic = parsed("generic_15");
  SiS6326MonitorFit fit;
  EXPECT_EQ(SiS6326_CheckMonitorRange(&generic, &c.scan, c.tolerancePercent, &fit), c.fits);
  EXPECT_EQ(fit.fits, c.fits);
  const SiS6326LimitResult& l = fit.limit[c.limit];
  EXPECT_NEAR(l.distance, c.distance, 1e-9);
  EXPECT_EQ(l.tolerated, c.tolerated);
  EXPECT_EQ(l.ok, c.fits);
}

INSTANTIATE_TEST_SUITE_P(
    Generic15, MonitorFit,
    ::testing::Values(
        FitCase{"inside", {15700, 60, 240, 0, 0, 0}, 0, 1, SIS6326_LIMIT_LINE_RATE, 0, 0},
        FitCase{"at the top line rate", {15750, 60, 240, 0, 0, 0}, 0, 1, SIS6326_LIMIT_LINE_RATE, 0, 0},
        FitCase{"line rate below", {15600, 60, 240, 0, 0, 0}, 0, 0, SIS6326_LIMIT_LINE_RATE, -25, 0},
        FitCase{"line rate above, tolerated", {15780, 60, 240, 0, 0, 0}, 0.2, 1, SIS6326_LIMIT_LINE_RATE, 30, 1},
        FitCase{"line rate above the tolerance", {15790, 60, 240, 0, 0, 0}, 0.2, 0, SIS6326_LIMIT_LINE_RATE, 40, 0},
        FitCase{"field rate above", {15700, 70, 240, 0, 0, 0}, 0, 0, SIS6326_LIMIT_FIELD_RATE, 5, 0},
        FitCase{"progressive lines over", {15700, 60, 300, 0, 0, 0}, 5, 0, SIS6326_LIMIT_ACTIVE_LINES, 12, 0},
        // 480 lines are too many for a progressive frame, fine interlaced.
        FitCase{"interlaced pair", {15700, 60, 480, 1, 0, 0}, 0, 1, SIS6326_LIMIT_ACTIVE_LINES, 0, 0},
        FitCase{"interlaced too few", {15700, 60, 400, 1, 0, 0}, 0, 0, SIS6326_LIMIT_ACTIVE_LINES, -48, 0},
        FitCase{"positive hsync", {15700, 60, 240, 0, 1, 0}, 0, 0, SIS6326_LIMIT_HSYNC_POLARITY, 1, 0},
        FitCase{"positive vsync", {15700, 60, 240, 0, 0, 1}, 0, 0, SIS6326_LIMIT_VSYNC_POLARITY, 1, 0}));

TEST(MonitorFit, APointRangeTakesItsRateOnlyWithinTheTolerance) {
  const SiS6326MonitorRange pal = parsed("pal");
  SiS6326Scan scan{15640, 50, 288, 0, 0, 0};
  SiS6326MonitorFit fit;
  EXPECT_EQ(SiS6326_CheckMonitorRange(&pal, &scan, 0, &fit), 0);
  EXPECT_DOUBLE_EQ(fit.limit[SIS6326_LIMIT_LINE_RATE].bound, 15625);
  EXPECT_EQ(SiS6326_CheckMonitorRange(&pal, &scan, 0.1, &fit), 1);
  scan.line_rate_hz = 15625;
  EXPECT_EQ(SiS6326_CheckMonitorRange(&pal, &scan, 0, nullptr), 1);
}

}  // namespace
