// Generated modes set on the simulated chip and measured there: the size
// asked for, the line and field rates inside the monitor's range, the
// refresh error, interlace where the height needs it; and every refusal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sis6326_monitor.h"
#include "sis6326_timing.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

SiS6326MonitorRange Monitor(const char* text) {
  SiS6326MonitorRange m{};
  char why[SIS6326_MONITOR_ERROR_SIZE] = "";
  EXPECT_EQ(SiS6326_ParseMonitorRange(text, &m, why, sizeof why), 1) << why;
  return m;
}

// The error a user cannot see, and a little beyond it: the aim is far below.
constexpr double REFRESH_ERROR_HZ = 0.005;

struct Request {
  const char* monitor;
  int width, height;
  double refresh;
  int width_made, height_made;
  unsigned compromises;  // of the bits below; refresh and porch notes vary with the clock
  double tolerancePercent = 0;
};

constexpr unsigned SHAPE = SIS6326_GENERATED_WIDTH_ROUNDED | SIS6326_GENERATED_HEIGHT_ROUNDED |
                           SIS6326_GENERATED_INTERLACED;

void PrintTo(const Request& r, std::ostream* os) {
  *os << r.width << "x" << r.height << "@" << r.refresh << " on " << r.monitor;
}

class GenerateTest : public test::ChipTest, public ::testing::WithParamInterface<Request> {};

TEST_P(GenerateTest, TheChipMakesTheSizeAtTheRefreshInsideTheRange) {
  const Request& r = GetParam();
  const SiS6326MonitorRange m = Monitor(r.monitor);
  SiS6326Generated g{};
  char why[SIS6326_TIMING_ERROR_SIZE] = "";
  ASSERT_EQ(SiS6326_GenerateMode(r.width, r.height, r.refresh, &m, r.tolerancePercent, &g, why, sizeof why), 1)
      << why;
  EXPECT_EQ(g.compromises & SHAPE, r.compromises);
  EXPECT_EQ(g.compromises & SIS6326_GENERATED_REFRESH_OFF ? 1 : 0, g.refresh != r.refresh ? 1 : 0);
  EXPECT_GE(g.note_count, __builtin_popcount(g.compromises));

  chip.setCrtc(0x0C, 0x10);
  ASSERT_EQ(SiS6326_SetMode(&g.mode), 1);
  const ModelTiming t = chip.timing();
  const bool interlaced = (r.compromises & SIS6326_GENERATED_INTERLACED) != 0;
  const int fields = interlaced ? 2 : 1;
  EXPECT_EQ(t.interlaced, interlaced);
  EXPECT_EQ(t.hDispEnd, r.width_made);
  EXPECT_EQ(t.vDispEnd * fields, r.height_made);
  EXPECT_NEAR(t.fieldRateHz, r.refresh, REFRESH_ERROR_HZ);
  // What the generator reports is what the chip makes.
  EXPECT_NEAR(t.fieldRateHz, g.refresh, 1e-9);
  EXPECT_NEAR(t.lineRateKHz * 1000, g.line_rate, 1e-6);
  EXPECT_NEAR(t.pixelClockMHz, g.clock, 1e-12);

  const SiS6326Scan scan{t.lineRateKHz * 1000, t.fieldRateHz, t.vDispEnd * fields, t.interlaced,
                         t.hSyncNegative ? 0 : 1, t.vSyncNegative ? 0 : 1};
  SiS6326MonitorFit fit;
  EXPECT_EQ(SiS6326_CheckMonitorRange(&m, &scan, r.tolerancePercent, &fit), 1)
      << "line rate " << scan.line_rate_hz << ", field rate " << scan.field_rate_hz;
  // Each porch and sync at least a character or a line.
  EXPECT_GE(t.hSyncStart - t.hDispEnd, 8);
  EXPECT_GE(t.hTotal - t.hSyncEnd, 8);
  EXPECT_GE(t.vSyncStart - t.vDispEnd, 1);
  EXPECT_GE(t.vTotal - t.vSyncEnd, 1);
}

constexpr unsigned W = SIS6326_GENERATED_WIDTH_ROUNDED, H = SIS6326_GENERATED_HEIGHT_ROUNDED,
                   I = SIS6326_GENERATED_INTERLACED;

INSTANTIATE_TEST_SUITE_P(
    Games, GenerateTest,
    ::testing::Values(Request{"arcade_15", 384, 224, 59.637, 384, 224, 0},
                      Request{"generic_15", 384, 224, 59.637, 384, 224, 0},
                      Request{"generic_15", 320, 224, 59.185, 320, 224, 0},
                      Request{"arcade_15", 400, 254, 54.706, 400, 254, 0},
                      Request{"generic_15", 256, 239, 50.007, 256, 239, 0},
                      // the lowest field rate the range takes, at the bottom of its line rates
                      Request{"generic_15", 320, 288, 49.5, 320, 288, 0},
                      Request{"arcade_15", 322, 240, 60, 328, 240, W},
                      Request{"generic_15", 640, 480, 59.94, 640, 480, I},
                      Request{"arcade_15", 512, 448, 60.0988, 512, 448, I},
                      Request{"arcade_15", 321, 481, 60, 328, 482, W | H | I},
                      // a single line rate, met within a hundredth of a percent
                      Request{"arcade_25", 496, 384, 60, 496, 384, 0, 0.01},
                      Request{"arcade_25", 640, 768, 60, 640, 768, I, 0.01}));

struct Refusal {
  const char* monitor;
  int width, height;
  double refresh;
  const char* reason;
  bool tail = false;  // the reason ends so; what comes before it depends on the tuning
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.reason; }

class GenerateRefusalTest : public test::ChipTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(GenerateRefusalTest, NamesTheLimitAndTouchesNoPort) {
  const Refusal& r = GetParam();
  const SiS6326MonitorRange m = Monitor(r.monitor);
  SiS6326Generated g{};
  g.note_count = 7;
  char why[SIS6326_TIMING_ERROR_SIZE] = "";
  EXPECT_EQ(SiS6326_GenerateMode(r.width, r.height, r.refresh, &m, 0, &g, why, sizeof why), 0);
  if (r.tail)
    EXPECT_THAT(why, ::testing::EndsWith(r.reason));
  else
    EXPECT_STREQ(why, r.reason);
  EXPECT_EQ(g.note_count, 7);  // the result is left alone
  EXPECT_EQ(chip.portAccesses(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, GenerateRefusalTest,
    ::testing::Values(
        Refusal{"arcade_15", 320, 200, 70.086, "refresh 70.0860 Hz: above the monitor's highest field rate 65.00 Hz"},
        Refusal{"arcade_15", 320, 240, 40, "refresh 40.0000 Hz: below the monitor's lowest field rate 49.50 Hz"},
        Refusal{"generic_15", 256, 160, 60, "height 160: fewer lines than the monitor's progressive minimum 192"},
        Refusal{"generic_15", 320, 300, 60,
                "height 300: more lines than the monitor's progressive maximum 288 and fewer than its interlaced "
                "minimum 448"},
        Refusal{"generic_15", 640, 600, 50, "height 600: more lines than the monitor's interlaced maximum 576"},
        Refusal{"15625-15750, 49.5-65, 2, 4.7, 8, 0.064, 0.192, 1.024, 0, 0, 192, 288, 0, 0", 640, 480, 60,
                "height 480: more lines than the monitor's progressive maximum 288, and it takes no interlaced "
                "modes"},
        // 256 lines and 1.28 ms of blanking a field at 60 Hz need 277 lines
        Refusal{"generic_15", 256, 256, 60,
                "height 256 at 60.0000 Hz: needs a line rate of at least 16620.00 Hz for the monitor's 1.280 ms "
                "of vertical blanking, above its highest 15750.00 Hz"},
        Refusal{"ntsc", 320, 240, 59.94,
                "refresh 59.9400 Hz: no whole number of lines a field gives a line rate inside "
                "15734.26-15734.26 Hz"},
        Refusal{"arcade_15", 2000, 240, 60, ": beyond the 2080 pixels the chip's registers hold", true},
        Refusal{"arcade_25", 496, 384, 60,
                "496x384 at 60.0000 Hz: no clock the synthesizer makes keeps the line rate inside "
                "24960.00-24960.00 Hz (a single line rate: allow a tolerance)"},
        Refusal{"arcade_15", 0, 240, 60, "width 0: must be at least 1 pixel"},
        Refusal{"arcade_15", 320, -1, 60, "height -1: must be at least 1 line"},
        Refusal{"arcade_15", 320, 240, NAN, "refresh: not a finite number of Hz"}));

}  // namespace
}  // namespace lowscan
