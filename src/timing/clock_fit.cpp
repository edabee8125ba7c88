// Fitting the video clock synthesizer to a requested dot clock.
//
//   stage 1   14.31818 MHz x numerator / denominator    (numerator 1..128, denominator 1..32)
//   stage 2   stage 1 x divider                        (divider 1, 2)
//   dot clock stage 2 / postscaler / seqdivider        (postscaler 1, 2, 3, 4, 6, 8; seqdivider 1, 2)
//
// Nothing public says over what range the synthesizer locks cleanly. The 30
// catalogue settings are known to work, so a fit keeps both stages inside the
// span those settings use (stage 1 about 31.9 to 114.5 MHz, stage 2 about
// 57.8 to 229.1 MHz), derived here from the catalogue itself.
//
// Every setting inside that span is listed once, in a table built at the
// first call and sorted by the dot clock it makes; a fit is a bisection of
// the table for the two clocks either side of the request. Settings that make
// exactly the same clock keep one entry: the one whose VCO runs highest
// (below). Two clocks equally far from the request go to the one the plain
// search meets first (denominator, divider, postscaler, seqdivider,
// numerator, counting up). The tests hold the fit against the plain search
// over every setting.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "clock/clock.h"
#include "lowscan/sis.h"
#include "modes/modes.h"
#include "monitor/numbers.h"
#include "sis6326_timing.h"
#include "timing/timing.h"

namespace lowscan {

double ClockOf(int numerator, int denominator, int divider, int postscaler, int seqdivider) {
  return CLOCK_CRYSTAL_MHZ * numerator / denominator * divider / postscaler / seqdivider;
}

namespace {

// SR2A and SR2B hold the numerator and the denominator less one.
constexpr int NUMERATOR_MAX = int(sis::SR2A_VCLK_NUMERATOR_M1.max) + 1;
constexpr int DENOMINATOR_MAX = int(sis::SR2B_VCLK_DENOMINATOR_M1.max) + 1;
constexpr int DIVIDERS[] = {1, 2};
constexpr auto& POSTSCALERS = POST_SCALER_DIVISORS;
constexpr int SEQDIVIDERS[] = {1, 2};

double Stage1(int numerator, int denominator) { return ClockOf(numerator, denominator, 1, 1, 1); }

struct Span {
  double low = INFINITY, high = -INFINITY;
  void include(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  bool contains(double v) const { return v >= low && v <= high; }
};

// What the fit works within, worked out once from the catalogue.
struct FitTables {
  Span stage1, stage2;
  // For each denominator and divider, the run of numerators both stages allow
  // (first > last when none does).
  int first[DENOMINATOR_MAX + 1][2];
  int last[DENOMINATOR_MAX + 1][2];
  double lowest = INFINITY, highest = -INFINITY;  // dot clocks a fit reaches
};

bool StagesInSpan(const FitTables& f, int numerator, int denominator, int divider) {
  return f.stage1.contains(Stage1(numerator, denominator)) &&
         f.stage2.contains(ClockOf(numerator, denominator, divider, 1, 1));
}

FitTables MakeTables() {
  FitTables f;
  for (const ModeListEntry* row = SiS6326LIST; row->width && row->height; ++row) {
    const ModeMisc& m = *row->misc;
    f.stage1.include(Stage1(m.numerator, m.denominator));
    f.stage2.include(ClockOf(m.numerator, m.denominator, m.divider, 1, 1));
  }
  for (int d = 1; d <= DENOMINATOR_MAX; ++d) {
    for (int k = 0; k < 2; ++k) {
      int& first = f.first[d][k];
      int& last = f.last[d][k];
      first = NUMERATOR_MAX + 1;
      last = 0;
      for (int n = 1; n <= NUMERATOR_MAX; ++n) {
        if (!StagesInSpan(f, n, d, DIVIDERS[k])) continue;
        first = std::min(first, n);
        last = n;
        f.highest = std::max(f.highest, ClockOf(n, d, DIVIDERS[k], 1, 1));
        f.lowest = std::min(f.lowest, ClockOf(n, d, DIVIDERS[k], 8, 2));
      }
    }
  }
  return f;
}

const FitTables& Tables() {
  static const FitTables tables = MakeTables();
  return tables;
}

template <typename List>
bool OneOf(int value, const List& list) { return std::find(std::begin(list), std::end(list), value) != std::end(list); }

// Whether two settings make the same clock, exactly: the dot clock is the
// crystal times numerator x divider / (denominator x postscaler x seqdivider),
// so the integer cross products decide, not the rounding of two quotients.
bool SameClock(const SiS6326Clock& a, const SiS6326Clock& b) {
  const int64_t over = int64_t(a.numerator) * a.divider * b.denominator * b.postscaler * b.seqdivider;
  const int64_t under = int64_t(b.numerator) * b.divider * a.denominator * a.postscaler * a.seqdivider;
  return over == under;
}

// Of two settings that make the same clock, the one whose VCO (the
// synthesizer's output before the post-scaler: crystal x numerator /
// denominator x divider) runs higher wins, as public drivers prefer a high
// VCO; with the same VCO the one without the divider (stage 1 higher). Left
// equal, the first found stands: the smallest denominator, the loops
// counting it up.
bool HigherVco(const SiS6326Clock& a, const SiS6326Clock& b) {
  const int64_t vcoA = int64_t(a.numerator) * a.divider * b.denominator;
  const int64_t vcoB = int64_t(b.numerator) * b.divider * a.denominator;
  if (vcoA != vcoB) return vcoA > vcoB;
  return int64_t(a.numerator) * b.denominator > int64_t(b.numerator) * a.denominator;
}

// One setting, packed: the numerator and denominator less one, the divider,
// postscaler and seqdivider as indices into their lists. In this order the
// packed value is the order the plain search meets settings in.
struct Setting {
  uint32_t packed;
  static Setting of(int n, int d, int k, int p, int q) {
    return {uint32_t((((d - 1) * 2 + k) * 6 + p) * 2 + q) << 7 | uint32_t(n - 1)};
  }
  int numerator() const { return int(packed & 0x7F) + 1; }
  int seq() const { return int(packed >> 7) % 2; }
  int post() const { return int(packed >> 8) % 6; }
  int div() const { return int(packed >> 8) / 6 % 2; }
  int denominator() const { return int(packed >> 8) / 12 + 1; }
  SiS6326Clock clock(double mhz) const {
    return {numerator(), denominator(), DIVIDERS[div()], POSTSCALERS[post()], SEQDIVIDERS[seq()], mhz};
  }
};

struct Entry {
  double mhz;
  Setting setting;
};

// Room for every setting the registers can hold; the span keeps about a third.
constexpr size_t MAX_SETTINGS = size_t(NUMERATOR_MAX) * DENOMINATOR_MAX * 2 * 6 * 2;

// Every clock the fit can choose, ascending, each once.
struct ClockTable {
  Entry entry[MAX_SETTINGS];
  size_t count = 0;
};

const ClockTable& Clocks() {
  static ClockTable table;
  static const bool built = [] {
    const FitTables& f = Tables();
    ClockTable& t = table;
    for (int d = 1; d <= DENOMINATOR_MAX; ++d)
      for (int k = 0; k < 2; ++k)
        for (int n = f.first[d][k]; n <= f.last[d][k]; ++n)
          for (int p = 0; p < 6; ++p)
            for (int q = 0; q < 2; ++q)
              t.entry[t.count++] = {ClockOf(n, d, DIVIDERS[k], POSTSCALERS[p], SEQDIVIDERS[q]),
                                    Setting::of(n, d, k, p, q)};
    std::sort(t.entry, t.entry + t.count, [](const Entry& a, const Entry& b) {
      return a.mhz != b.mhz ? a.mhz < b.mhz : a.setting.packed < b.setting.packed;
    });
    // Settings of exactly the same clock lie side by side (their doubles an
    // ulp apart at most, distinct clocks far more): one entry each, the
    // highest VCO's, of equals the first met.
    size_t kept = 0;
    for (size_t i = 0; i < t.count; ++i) {
      if (kept > 0) {
        Entry& last = t.entry[kept - 1];
        const SiS6326Clock a = last.setting.clock(last.mhz), b = t.entry[i].setting.clock(t.entry[i].mhz);
        if (SameClock(a, b)) {
          const bool replace = HigherVco(b, a) || (!HigherVco(a, b) && t.entry[i].setting.packed < last.setting.packed);
          if (replace) last = t.entry[i];
          continue;
        }
      }
      t.entry[kept++] = t.entry[i];
    }
    t.count = kept;
    return true;
  }();
  (void)built;
  return table;
}

}  // namespace

bool ClockSettingInFitRange(int numerator, int denominator, int divider, int postscaler, int seqdivider) {
  return numerator >= 1 && numerator <= NUMERATOR_MAX && denominator >= 1 && denominator <= DENOMINATOR_MAX &&
         OneOf(divider, DIVIDERS) && OneOf(postscaler, POSTSCALERS) && OneOf(seqdivider, SEQDIVIDERS) &&
         StagesInSpan(Tables(), numerator, denominator, divider);
}

}  // namespace lowscan

extern "C" void SiS6326_ClockFitRange(double* lowest, double* highest) {
  const lowscan::FitTables& f = lowscan::Tables();
  if (lowest) *lowest = f.lowest;
  if (highest) *highest = f.highest;
}

extern "C" int SiS6326_FitClock(double mhz, SiS6326Clock* clock, char* error, size_t error_size) {
  using namespace lowscan;
  const FitTables& f = Tables();
  // Before any comparison (see Finite), and not printed.
  if (!Finite(mhz)) return Refuse(error, error_size, "pixel clock: not a finite number of MHz");
  if (!(mhz >= f.lowest))
    return Refuse(error, error_size, "pixel clock %.6f MHz: below the lowest the synthesizer makes (%.6f MHz)",
                  mhz, f.lowest);
  if (!(mhz <= f.highest))
    return Refuse(error, error_size, "pixel clock %.6f MHz: above the highest the synthesizer makes (%.6f MHz)",
                  mhz, f.highest);

  const ClockTable& t = Clocks();
  // The first clock at or above the request, and the last below it.
  const Entry* end = t.entry + t.count;
  const Entry* above = std::lower_bound(t.entry, end, mhz, [](const Entry& e, double v) { return e.mhz < v; });
  const Entry* pick = above;
  if (above == end) {
    pick = above - 1;
  } else if (above != t.entry) {
    const Entry* below = above - 1;
    const double eBelow = mhz - below->mhz, eAbove = above->mhz - mhz;
    if (eBelow < eAbove || (eBelow == eAbove && below->setting.packed < above->setting.packed)) pick = below;
  }
  const SiS6326Clock best = pick->setting.clock(pick->mhz);
  *clock = best;
  return 1;
}
