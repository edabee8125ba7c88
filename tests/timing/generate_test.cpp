// Generated modes set on the simulated chip and measured there: the size
// asked for, the rates inside the monitor's range (or, beside a single rate,
// near it), the refresh error, the horizontal blanking at the monitor's
// preference, the fallback taken and said, the sync's room to move both
// ways; the choice among a monitor's ranges; and every refusal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "allowed_totals.h"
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

SiS6326GenerateOptions Defaults() {
  SiS6326GenerateOptions o;
  SiS6326_DefaultGenerateOptions(&o);
  return o;
}

// What a generated mode keeps where the totals allow it: the refresh within
// 0.005 Hz, the picture's width within 1 % of the monitor's. Where no totals
// keep both (a narrow range, few clocks), the mode oversteps them least, and
// none of these requests by more than twice (GenerateKeeps holds the choice
// against every pair of totals).
constexpr double REFRESH_ERROR_HZ = 2 * allowed::REFRESH_KEPT_HZ;
constexpr double WIDTH_SHARE = 2 * allowed::WIDTH_KEPT;

constexpr unsigned W = SIS6326_GENERATED_WIDTH_ROUNDED, H = SIS6326_GENERATED_HEIGHT_ROUNDED,
                   I = SIS6326_GENERATED_INTERLACED, R = SIS6326_GENERATED_ROTATED,
                   C = SIS6326_GENERATED_CROPPED, L = SIS6326_GENERATED_LETTERBOXED,
                   D = SIS6326_GENERATED_DOUBLESCAN, M = SIS6326_GENERATED_REFRESH_MOVED,
                   N = SIS6326_GENERATED_RATE_NEAR;
// The compromises a request's shape decides; the porch and refresh notes vary with the clock.
constexpr unsigned SHAPE = W | H | I | R | C | L | D | M | N;

struct Request {
  const char* monitor;
  int width, height;
  double refresh;
  int width_made, height_made;  // the mode's (a doubled one: the picture's lines)
  unsigned compromises;         // of SHAPE
  double target = 0;            // the refresh aimed at when not the request
  void (*options)(SiS6326GenerateOptions&) = nullptr;
};

void PrintTo(const Request& r, std::ostream* os) {
  *os << r.width << "x" << r.height << "@" << r.refresh << " on " << r.monitor;
}

class GenerateTest : public test::ChipTest, public ::testing::WithParamInterface<Request> {
 protected:
  // The sync's start and end on the chip with the mode set at this centring.
  std::pair<int, int> syncsAt(const SiS6326Mode& mode, int x, int y) {
    center_x = x;
    center_y = y;
    EXPECT_EQ(SiS6326_SetMode(&mode), 1);
    const ModelTiming t = chip.timing();
    center_x = center_y = 0;
    return {t.hSyncStart, t.vSyncStart};
  }
};

TEST_P(GenerateTest, TheChipMakesTheSizeAtTheRefreshWithThePreferredBlanking) {
  const Request& r = GetParam();
  const SiS6326MonitorRange m = Monitor(r.monitor);
  SiS6326GenerateOptions o = Defaults();
  if (r.options) r.options(o);
  SiS6326Generated g{};
  char why[SIS6326_TIMING_ERROR_SIZE] = "";
  ASSERT_EQ(SiS6326_GenerateModeWith(r.width, r.height, r.refresh, &m, &o, &g, why, sizeof why), 1) << why;
  EXPECT_EQ(g.compromises & SHAPE, r.compromises);
  // Each compromise is said, one line each.
  EXPECT_GE(g.note_count, __builtin_popcount(g.compromises));
  const double target = r.target ? r.target : r.refresh;
  EXPECT_EQ(g.refresh_target, target);

  chip.setCrtc(0x0C, 0x10);
  ASSERT_EQ(SiS6326_SetMode(&g.mode), 1);
  const ModelTiming t = chip.timing();
  const bool interlaced = (r.compromises & I) != 0, doubled = (r.compromises & D) != 0;
  const int fields = interlaced ? 2 : 1, scans = doubled ? 2 : 1;
  EXPECT_EQ(t.interlaced, interlaced);
  EXPECT_EQ(t.scanDoubled, doubled);
  EXPECT_EQ(t.hDispEnd, r.width_made);
  EXPECT_EQ(t.vDispEnd * fields, r.height_made * scans);
  EXPECT_NEAR(t.fieldRateHz, target, REFRESH_ERROR_HZ);
  // What the generator reports is what the chip makes.
  EXPECT_NEAR(t.fieldRateHz, g.refresh, 1e-9);
  EXPECT_NEAR(t.lineRateKHz * 1000, g.line_rate, 1e-6);
  EXPECT_NEAR(t.pixelClockMHz, g.clock, 1e-12);

  // Inside the range as published, or near it by no more than the widening
  // the rate note says.
  const SiS6326Scan scan{t.lineRateKHz * 1000, t.fieldRateHz, t.vDispEnd * fields, t.interlaced,
                         t.hSyncNegative ? 0 : 1, t.vSyncNegative ? 0 : 1};
  SiS6326MonitorFit fit;
  const bool near = (r.compromises & N) != 0;
  SiS6326_CheckMonitorRange(&m, &scan, near ? 0.5 + o.tolerance_percent : 0, &fit);
  EXPECT_EQ(fit.verdict, near ? SIS6326_VERDICT_NEAR : SIS6326_VERDICT_FITS)
      << "line rate " << scan.line_rate_hz << ", field rate " << scan.field_rate_hz;

  // The horizontal blanking within a character of the monitor's preference,
  // each porch and the sync a character at least; any of them under 90 % of
  // its preferred time is said.
  const double pixelsPerUs = t.pixelClockMHz;
  const double preferred = (m.hfront_porch_us + m.hsync_pulse_us + m.hback_porch_us) * pixelsPerUs;
  EXPECT_LE(std::fabs(t.hTotal - t.hDispEnd - preferred), 8.0 * o.porch_tuning + 1e-9);
  const double activeUs = t.hDispEnd / pixelsPerUs;
  const double preferredActiveUs = 1e3 / t.lineRateKHz - allowed::PreferredBlankUs(m);
  EXPECT_NEAR(activeUs / preferredActiveUs, 1, WIDTH_SHARE * std::max(o.porch_tuning, 1));
  const int parts[3] = {t.hSyncStart - t.hDispEnd, t.hSyncEnd - t.hSyncStart, t.hTotal - t.hSyncEnd};
  const double want[3] = {m.hfront_porch_us, m.hsync_pulse_us, m.hback_porch_us};
  bool short_ = false;
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(parts[i], 8) << i;
    short_ = short_ || parts[i] < 0.9 * want[i] * pixelsPerUs;
  }
  if (short_) {
    EXPECT_TRUE(g.compromises & SIS6326_GENERATED_HBLANK_CHANGED);
  }
  EXPECT_GE(t.vSyncStart - t.vDispEnd, 1);
  EXPECT_GE(t.vTotal - t.vSyncEnd, 1);

  // The sync moves the way the centring asks, or not at all; where the
  // front porch has two characters it moves a character earlier.
  const auto [h0, v0] = syncsAt(g.mode, 0, 0);
  for (const int step : {-1, 1}) {
    const auto [h, v] = syncsAt(g.mode, 8 * step, step);
    EXPECT_TRUE(h == h0 || h == h0 + 8 * step) << "x " << 8 * step << ": " << h0 << " -> " << h;
    EXPECT_TRUE(v == v0 || v == v0 + step) << "y " << step << ": " << v0 << " -> " << v;
    if (step < 0 && parts[0] >= 16) {
      EXPECT_EQ(h, h0 - 8);
    }
  }
}

void Rotate(SiS6326GenerateOptions& o) { o.rotate = 1; }
void Crop(SiS6326GenerateOptions& o) { o.fallback = SIS6326_FALLBACK_CROP; }
void KeepsInCrop(SiS6326GenerateOptions& o) { o.picture_lines = 256; }
void Tolerance1(SiS6326GenerateOptions& o) { o.tolerance_percent = 1; }
void OldTuning(SiS6326GenerateOptions& o) { o.porch_tuning = 4; }
void PorchTuning2(SiS6326GenerateOptions& o) { o.porch_tuning = 2; }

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
                      Request{"arcade_15", 288, 224, 60.6061, 288, 224, 0, 0, OldTuning},
                      // a tolerance does not pull a mode out of a range with room
                      Request{"arcade_15", 320, 256, 49.761, 320, 256, 0, 0, Tolerance1},
                      // wide: the largest total the registers hold, none beyond it tried
                      Request{"arcade_15", 1584, 240, 60, 1584, 240, 0},
                      Request{"arcade_15", 1600, 240, 60, 1600, 240, 0},
                      // a VGA game's refresh: the monitor's highest field rate
                      Request{"arcade_15", 320, 200, 70.086, 320, 200, M, 65},
                      // single rates: aimed at, within half a per cent, without a tolerance
                      Request{"ntsc", 320, 240, 59.94, 320, 240, N, 59.94},
                      Request{"ntsc", 256, 224, 60, 256, 224, M | N, 59.94},
                      Request{"ntsc", 640, 480, 59.94, 640, 480, I | N, 59.94},
                      Request{"pal", 384, 288, 50, 384, 288, N, 50},
                      Request{"pal", 320, 256, 49.761, 320, 256, M | N, 50},
                      Request{"arcade_25", 496, 384, 60, 496, 384, N},
                      // few totals lie near a single line rate: two characters of tuning
                      Request{"arcade_25", 640, 768, 60, 640, 768, I | N, 0, PorchTuning2},
                      // fallbacks: on its side, cropped, letterboxed, doubled
                      Request{"arcade_15", 224, 288, 50, 288, 224, R, 0, Rotate},
                      Request{"arcade_15", 320, 296, 50, 320, 288, C, 0, Crop},
                      Request{"arcade_15", 320, 296, 50, 320, 288, C, 0, KeepsInCrop},
                      Request{"arcade_15", 320, 320, 50, 320, 448, I | L},
                      Request{"arcade_31", 320, 240, 60, 320, 240, D},
                      Request{"arcade_31", 256, 224, 59.637, 256, 224, D}));

// The tie rule: candidates of exactly the same refresh (whole numbers, not
// doubles that differ in their last bits) go to the total nearest the ideal.
// With two characters of tuning, 256x224 on pal (at its 50 Hz) reaches the
// same refresh with 39 and 40 characters of 314 lines, both keeping the
// picture's width; the ideal is about 39.4, and the double of 40's refresh
// lies a hair nearer the target.
TEST(GenerateTie, EqualRefreshesGoToTheTotalNearestTheIdeal) {
  const SiS6326MonitorRange m = Monitor("pal");
  SiS6326GenerateOptions o = Defaults();
  o.porch_tuning = 2;
  SiS6326Generated g{};
  ASSERT_EQ(SiS6326_GenerateModeWith(256, 224, 60.0988, &m, &o, &g, nullptr, 0), 1);
  EXPECT_EQ(g.mode.achieved.h_total, 39 * 8);
  EXPECT_EQ(g.mode.achieved.v_total, 314);
}

// Every game of the table on every preset of one range, held against every
// pair of totals the rules allow: where any pair keeps both the picture's
// width (within 1 % of the monitor's at its line rate) and the refresh (within
// 0.005 Hz), the mode keeps both, at the least refresh error of those that
// do (errors under 0.0001 Hz count as met); beside a single line rate, at
// one of the two totals either side of it when one of those keeps both.
// Where none keeps both, the mode lies least beyond the two limits, each
// counted in its own. On arcade_15 and pal every game has such a pair: there
// the refresh errors stay within 0.005 Hz and the widths within 2 % of each
// other.
TEST(GenerateKeeps, TheWidthAndTheRefreshWhereAnyTotalsKeepThem) {
  struct Game {
    int width, height;
    double refresh;
  };
  const Game games[] = {
#include "games.inc"
  };
  for (const char* monitor : {"arcade_15", "generic_15", "arcade_15ex", "k7000", "k7131", "ntsc", "pal",
                              "arcade_25", "arcade_31"}) {
    const SiS6326MonitorRange m = Monitor(monitor);
    double narrow = INFINITY, wide = -INFINITY, worst = 0;
    bool everyGameKeeps = true;
    for (const Game& game : games) {
      SCOPED_TRACE(std::string(monitor) + " " + std::to_string(game.width) + "x" + std::to_string(game.height) +
                   "@" + std::to_string(game.refresh));
      SiS6326Generated g{};
      if (!SiS6326_GenerateMode(game.width, game.height, game.refresh, &m, 0, &g, nullptr, 0)) continue;
      const std::vector<allowed::Totals> pairs = allowed::List(m, g);
      const SiS6326Timing& a = g.mode.achieved;
      const int vTotal = a.v_total / (a.interlace ? 2 : 1);
      const auto chosen = std::find_if(pairs.begin(), pairs.end(), [&](const allowed::Totals& p) {
        return p.h * 8 == a.h_total && p.v == vTotal;
      });
      ASSERT_NE(chosen, pairs.end()) << a.h_total / 8 << "x" << vTotal << " is not a pair the rules allow";
      EXPECT_NEAR(chosen->width, allowed::Width(m, g), 1e-12);
      EXPECT_NEAR(chosen->error, g.refresh - g.refresh_target, 1e-9);
      const bool point = std::any_of(pairs.begin(), pairs.end(), [](const allowed::Totals& p) {
        return p.besidePoint && p.keeps();
      });
      double least = INFINITY, leastExcess = INFINITY;
      for (const allowed::Totals& p : pairs) {
        if (p.keeps() && p.besidePoint == point) least = std::min(least, std::fabs(p.error));
        leastExcess = std::min(leastExcess, p.excess());
      }
      if (std::isfinite(least)) {
        EXPECT_TRUE(chosen->keeps()) << chosen->width << " " << chosen->error;
        EXPECT_EQ(chosen->besidePoint, point);
        EXPECT_LE(std::fabs(chosen->error), std::max(least, 1e-4) + 1e-12);  // exact ties: either
      } else {
        everyGameKeeps = false;
        EXPECT_NEAR(chosen->excess(), leastExcess, 1e-9);
      }
      narrow = std::min(narrow, chosen->width);
      wide = std::max(wide, chosen->width);
      worst = std::max(worst, std::fabs(chosen->error));
    }
    if (std::string(monitor) == "arcade_15" || std::string(monitor) == "pal") {
      EXPECT_TRUE(everyGameKeeps) << monitor;
      EXPECT_LE(worst, allowed::REFRESH_KEPT_HZ) << monitor;
      EXPECT_LE(wide - narrow, 2 * allowed::WIDTH_KEPT) << monitor;
    }
  }
}

// The table of games in docs/generated-modes.md, to the published digits: the refresh error of
// the achieved field rate, the line rate and the horizontal blanking.
TEST(GenerateReadme, GameTableAsPublished) {
  struct Row {
    const char* monitor;
    int width, height;
    double refresh;
    const char* error;  // Hz
    const char* lineKHz;
    const char* blankUs;
  };
  const Row rows[] = {
#include "readme_games.inc"
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.monitor) + " " + std::to_string(r.width) + "x" + std::to_string(r.height));
    const SiS6326MonitorRange m = Monitor(r.monitor);
    SiS6326Generated g{};
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    ASSERT_EQ(SiS6326_GenerateMode(r.width, r.height, r.refresh, &m, 0, &g, why, sizeof why), 1) << why;
    const SiS6326Timing& a = g.mode.achieved;
    char error[32], line[32], blank[32];
    std::snprintf(error, sizeof error, "%+.6f", g.refresh - g.refresh_target);
    std::snprintf(line, sizeof line, "%.3f", g.line_rate / 1000);
    std::snprintf(blank, sizeof blank, "%.2f", (a.h_total - a.h_display) / a.pixel_clock);
    EXPECT_STREQ(error, r.error);
    EXPECT_STREQ(line, r.lineKHz);
    EXPECT_STREQ(blank, r.blankUs);
  }
}

// Beside a single line rate the mode lies within half a per cent of it, at
// any refresh the range takes (GenerateKeeps: at one of the two totals either
// side of it where one keeps the width and the refresh). Taking the first
// total whose clock fits would put the mode at the window's edge.
TEST(GeneratePoint, WithinHalfAPerCentOfThePoint) {
  struct Case {
    const char* monitor;
    int width, height;
    double refresh;
  };
  const Case cases[] = {
      {"pal", 384, 224, 59.637},  {"pal", 256, 239, 50.007},  {"pal", 320, 240, 59.94},
      {"pal", 640, 480, 59.94},   {"ntsc", 384, 224, 59.637}, {"ntsc", 288, 224, 60.6061},
      {"ntsc", 512, 448, 60.0988}, {"arcade_25", 384, 224, 59.637}, {"arcade_25", 496, 384, 60},
      {"arcade_25", 512, 384, 55.017},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.monitor) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const SiS6326MonitorRange m = Monitor(c.monitor);
    SiS6326Generated g{};
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    ASSERT_EQ(SiS6326_GenerateMode(c.width, c.height, c.refresh, &m, 0, &g, why, sizeof why), 1) << why;
    const double point = m.hfreq_min_hz;
    EXPECT_LE(std::fabs(g.line_rate - point) / point, allowed::POINT_SHARE) << g.line_rate;
  }
}

// A monitor of several ranges: the range that needs no fallback, then no
// widening, then the refresh nearest the request.
TEST(GenerateForMonitor, TheRangeThatNeedsNoFallback) {
  struct Case {
    const char* monitor;
    int width, height;
    double refresh;
    int range;
    bool interlaced;
  };
  const Case cases[] = {
      {"arcade_15_25_31", 640, 480, 60, 2, false},  // 31 kHz progressive, not 15 kHz interlaced
      {"arcade_15_31", 320, 240, 60, 0, false},     // 15 kHz progressive, not 31 kHz doubled
      {"arcade_15_25", 512, 384, 60, 1, false},     // the single 25 kHz rate before 15 kHz interlace
      {"arcade_15_25", 640, 480, 60, 0, true},      // interlace before a 25 kHz letterbox
      // every range letterboxes: 31 kHz progressive (400 lines) before 15 kHz interlaced (448)
      {"arcade_15_25_31", 320, 296, 50, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.monitor);
    SiS6326Monitor monitor{};
    ASSERT_EQ(SiS6326_AddMonitorRanges(&monitor, c.monitor, nullptr, 0), 1);
    SiS6326Generated g{};
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    ASSERT_EQ(SiS6326_GenerateModeForMonitor(c.width, c.height, c.refresh, &monitor, nullptr, &g, why, sizeof why),
              1)
        << why;
    EXPECT_EQ(g.range, c.range);
    EXPECT_EQ(g.mode.achieved.interlace != 0, c.interlaced);
  }
}

struct Refusal {
  const char* monitor;
  int width, height;
  double refresh;
  const char* reason;
  bool tail = false;  // the reason ends so; what comes before it depends on the tuning
  bool exact = false;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.reason; }

class GenerateRefusalTest : public test::ChipTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(GenerateRefusalTest, NamesTheLimitAndTouchesNoPort) {
  const Refusal& r = GetParam();
  const SiS6326MonitorRange m = Monitor(r.monitor);
  SiS6326GenerateOptions o = Defaults();
  o.exact_refresh = r.exact;
  SiS6326Generated g{};
  g.note_count = 7;
  char why[SIS6326_TIMING_ERROR_SIZE] = "";
  EXPECT_EQ(SiS6326_GenerateModeWith(r.width, r.height, r.refresh, &m, &o, &g, why, sizeof why), 0);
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
        Refusal{"arcade_15", 320, 200, 70.086, "refresh 70.0860 Hz: above the monitor's highest field rate 65.00 Hz",
                false, true},
        Refusal{"arcade_15", 320, 240, 40, "refresh 40.0000 Hz: below the monitor's lowest field rate 49.50 Hz",
                false, true},
        Refusal{"generic_15", 640, 600, 50, "height 600: more lines than the monitor's interlaced maximum 576"},
        Refusal{"15625-15750, 49.5-65, 2, 4.7, 8, 0.064, 0.192, 1.024, 0, 0, 192, 288, 0, 0", 640, 480, 60,
                "height 480: more lines than the monitor's progressive maximum 288, and it takes no interlaced "
                "modes"},
        // 256 lines and 1.28 ms of blanking a field at 60 Hz need 277 lines
        Refusal{"generic_15", 256, 256, 60,
                "height 256 at 60.0000 Hz: needs a line rate of at least 16620.00 Hz for the monitor's 1.280 ms "
                "of vertical blanking, above its highest 15750.00 Hz"},
        // a single line rate: the tolerance that would take the mode
        Refusal{"15625-15625, 40-80, 2, 4.7, 8, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576", 320, 288, 53,
                "height 288 at 53.0000 Hz: needs a line rate of at least 16377.00 Hz for the monitor's 1.280 ms "
                "of vertical blanking, above its highest 15703.12 Hz (a single line rate 15625.00 Hz: --tolerance "
                "4.82 takes it)"},
        Refusal{"arcade_15", 2000, 240, 60, ": beyond the 2080 pixels the chip's registers hold", true},
        Refusal{"arcade_15", 0, 240, 60, "width 0: must be at least 1 pixel"},
        Refusal{"arcade_15", 320, -1, 60, "height -1: must be at least 1 line"},
        Refusal{"arcade_15", 320, 240, NAN, "refresh: not a finite number of Hz"}));

}  // namespace
}  // namespace lowscan
