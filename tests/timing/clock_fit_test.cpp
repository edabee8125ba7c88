// The clock fit against the plain search over every synthesizer setting,
// with the oscillator span worked out here from the catalogue on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "modes/modes.h"
#include "sis6326_timing.h"

namespace lowscan {
namespace {

constexpr double REF = 14.31818;  // the crystal
constexpr int POSTSCALERS[] = {1, 2, 3, 4, 6, 8};

// Tests compare this result exactly with the fit's clock, so the order of the operations matters:
// another order can round the last bit differently. Example: n 2, d 1, div 1, post 4, seq 1 gives
// 28.63636 / 4 = 7.15909 MHz.
double Clock(int n, int d, int div, int post, int seq) { return REF * n / d * div / post / seq; }

// Limits on the frequency before the divider (s1) and after it (s2), both ends included. They
// start inside out, so the first row folded in sets both ends, and a span with no rows allows
// nothing.
struct Span {
  double s1lo = INFINITY, s1hi = -INFINITY, s2lo = INFINITY, s2hi = -INFINITY;
  bool allows(int n, int d, int div) const {
    const double s1 = REF * n / d;
    const double s2 = s1 * div;
    return s1 >= s1lo && s1 <= s1hi && s2 >= s2lo && s2 <= s2hi;
  }
};

// Each limit is taken over the rows on its own, so a setting can be allowed although no single row
// has both its s1 and its s2. The list ends at the row of width 0.
Span CatalogueSpan() {
  Span s;
  for (const ModeListEntry* row = SiS6326LIST; row->width; ++row) {
    const ModeMisc& m = *row->misc;
    const double s1 = REF * m.numerator / m.denominator;
    s.s1lo = std::min(s.s1lo, s1);
    s.s1hi = std::max(s.s1hi, s1);
    s.s2lo = std::min(s.s2lo, s1 * m.divider);
    s.s2hi = std::max(s.s2hi, s1 * m.divider);
  }
  return s;
}

// Every setting of the registers, nearest error first found.
double OracleError(const Span& span, double mhz) {
  // Stays infinite if the span allows nothing, which no finite error of a fit can equal.
  double best = INFINITY;
  for (int n = 1; n <= 128; ++n)
    for (int d = 1; d <= 32; ++d)
      for (int div = 1; div <= 2; ++div) {
        // The span does not depend on the postscaler or the sequencer divider, so one check here
        // settles all twelve settings below it.
        if (!span.allows(n, d, div)) continue;
        for (int post : POSTSCALERS)
          for (int seq = 1; seq <= 2; ++seq) best = std::min(best, std::fabs(Clock(n, d, div, post, seq) - mhz));
      }
  return best;
}

void ExpectValidSetting(const Span& span, const SiS6326Clock& c) {
  EXPECT_TRUE(c.numerator >= 1 && c.numerator <= 128) << c.numerator;
  EXPECT_TRUE(c.denominator >= 1 && c.denominator <= 32) << c.denominator;
  EXPECT_TRUE(c.divider == 1 || c.divider == 2) << c.divider;
  EXPECT_TRUE(std::count(std::begin(POSTSCALERS), std::end(POSTSCALERS), c.postscaler)) << c.postscaler;
  EXPECT_TRUE(c.seqdivider == 1 || c.seqdivider == 2) << c.seqdivider;
  EXPECT_TRUE(span.allows(c.numerator, c.denominator, c.divider));
  // Exact on purpose: the reported clock must be what these very register values give, not the
  // clock asked for.
  EXPECT_EQ(c.mhz, Clock(c.numerator, c.denominator, c.divider, c.postscaler, c.seqdivider));
}

TEST(ClockFit, SpanIsTheCatalogues) {
  const Span span = CatalogueSpan();
  EXPECT_NEAR(span.s1lo, 31.87, 0.01);
  EXPECT_NEAR(span.s1hi, 114.54, 0.01);
  EXPECT_NEAR(span.s2lo, 57.80, 0.01);
  EXPECT_NEAR(span.s2hi, 229.09, 0.01);
  double lowest = 0, highest = 0;
  SiS6326_ClockFitRange(&lowest, &highest);
  // The lowest clock takes the largest postscaler and sequencer divider: 57.80 / 8 / 2 is about
  // 3.61 MHz. Both are powers of two, so the division adds no rounding and exact equality holds.
  EXPECT_EQ(lowest, span.s2lo / 8 / 2);
  EXPECT_EQ(highest, span.s2hi);
}

TEST(ClockFit, NearestOfEverySettingOnATableOfClocks) {
  const Span span = CatalogueSpan();
  double lowest = 0, highest = 0;
  SiS6326_ClockFitRange(&lowest, &highest);
  std::vector<double> clocks = {lowest, std::nextafter(lowest, INFINITY), 3.9, 4.0, 5.3693, 6.0, 6.7,
                                7.15909, 8.0, 10.0, 12.5, 13.5, 25.175, 28.322, 50.0, 99.99, 150.0,
                                std::nextafter(highest, 0.0), highest};
  for (const ModeListEntry* row = SiS6326LIST; row->width; ++row) clocks.push_back(row->misc->dotclock);
  for (double mhz : clocks) {
    SCOPED_TRACE(mhz);
    SiS6326Clock c{};
    ASSERT_EQ(SiS6326_FitClock(mhz, &c, nullptr, 0), 1);
    ExpectValidSetting(span, c);
    // Equal clocks computed through other factors may round an ulp apart;
    // distinct clocks lie 1e-4 MHz apart or more.
    EXPECT_NEAR(std::fabs(c.mhz - mhz), OracleError(span, mhz), 1e-12);
  }
}

// Where several settings make the nearest clock exactly, the fit takes the
// highest VCO (numerator / denominator x divider), then the one without the
// divider, then the smallest denominator. Many clocks have such rivals (a
// post-scaler of 8 against 4 at half the VCO, say), so any other order of
// choosing shows here.
TEST(ClockFit, SameClockGoesToTheHighestVco) {
  const Span span = CatalogueSpan();
  struct Setting {
    int n, d, div, post, seq;
  };
  auto sameClock = [](const Setting& a, const SiS6326Clock& c) {
    return int64_t(a.n) * a.div * c.denominator * c.postscaler * c.seqdivider ==
           int64_t(c.numerator) * c.divider * a.d * a.post * a.seq;
  };
  std::vector<double> clocks = {3.9, 4.0, 5.3693, 6.0, 6.7, 7.15909, 8.0, 10.0, 12.5, 13.5, 25.175, 28.322, 50.0};
  for (const ModeListEntry* row = SiS6326LIST; row->width; ++row) clocks.push_back(row->misc->dotclock);
  int rivalled = 0;
  for (double mhz : clocks) {
    SCOPED_TRACE(mhz);
    SiS6326Clock c{};
    ASSERT_EQ(SiS6326_FitClock(mhz, &c, nullptr, 0), 1);
    // Every setting that makes the chosen clock; the best of them by VCO,
    // then stage 1, then the denominator.
    Setting best{c.numerator, c.denominator, c.divider, c.postscaler, c.seqdivider};
    bool rival = false;
    for (int n = 1; n <= 128; ++n)
      for (int d = 1; d <= 32; ++d)
        for (int div = 1; div <= 2; ++div) {
          if (!span.allows(n, d, div)) continue;
          for (int post : POSTSCALERS)
            for (int seq = 1; seq <= 2; ++seq) {
              const Setting s{n, d, div, post, seq};
              if (!sameClock(s, c)) continue;
              const int64_t vcoS = int64_t(s.n) * s.div * best.d, vcoB = int64_t(best.n) * best.div * s.d;
              const int64_t s1S = int64_t(s.n) * best.d, s1B = int64_t(best.n) * s.d;
              if (vcoS != vcoB) rival = true;
              if (vcoS > vcoB || (vcoS == vcoB && (s1S > s1B || (s1S == s1B && s.d < best.d)))) best = s;
            }
        }
    rivalled += rival;
    EXPECT_EQ(c.numerator, best.n);
    EXPECT_EQ(c.denominator, best.d);
    EXPECT_EQ(c.divider, best.div);
  }
  EXPECT_GT(rivalled, 10) << "too few clocks with a rival of another VCO to tell the order apart";
}

TEST(ClockFit, EveryCatalogueSettingIsReachedExactly) {
  for (const ModeListEntry* row = SiS6326LIST; row->width; ++row) {
    const ModeMisc& m = *row->misc;
    const double mhz = Clock(m.numerator, m.denominator, m.divider, m.postscaler, m.seqdivider);
    SiS6326Clock c{};
    ASSERT_EQ(SiS6326_FitClock(mhz, &c, nullptr, 0), 1);
    EXPECT_EQ(c.mhz, mhz) << row->width << "x" << row->height;
  }
}

TEST(ClockFit, OutsideTheSpanIsRefused) {
  double lowest = 0, highest = 0;
  SiS6326_ClockFitRange(&lowest, &highest);
  struct Case {
    double mhz;
    std::string error;
  };
  char low[64], high[64];
  std::snprintf(low, sizeof low, "%.6f MHz)", lowest);
  std::snprintf(high, sizeof high, "%.6f MHz)", highest);
  const Case cases[] = {
      {std::nextafter(lowest, 0.0), "below the lowest the synthesizer makes (" + std::string(low)},
      {0.0, "below the lowest the synthesizer makes (" + std::string(low)},
      {std::nextafter(highest, INFINITY), "above the highest the synthesizer makes (" + std::string(high)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mhz);
    SiS6326Clock clock{7, 7, 7, 7, 7, 7.0};
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    EXPECT_EQ(SiS6326_FitClock(c.mhz, &clock, why, sizeof why), 0);
    const std::string text = why;
    EXPECT_EQ(text.rfind("pixel clock ", 0), 0u) << text;
    EXPECT_NE(text.find(c.error), std::string::npos) << text;
    EXPECT_EQ(clock.numerator, 7);  // untouched
  }
}

// Told by its bits before any comparison, on every FPU (the DOS run under
// DOSBox's x87 emulation included), and not printed in the reason.
TEST(ClockFit, AClockThatIsNotAFiniteNumberIsRefused) {
  for (double mhz : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
    SiS6326Clock clock{7, 7, 7, 7, 7, 7.0};
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    EXPECT_EQ(SiS6326_FitClock(mhz, &clock, why, sizeof why), 0);
    EXPECT_STREQ(why, "pixel clock: not a finite number of MHz");
    EXPECT_EQ(clock.numerator, 7);
  }
}

}  // namespace
}  // namespace lowscan
