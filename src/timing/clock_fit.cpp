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
// The search is exhaustive in effect: for each denominator, divider,
// postscaler and seqdivider the dot clock grows linearly with the numerator,
// so the nearest numerator among those the stage limits allow is the one
// just below or just above the exact quotient, clamped to the allowed run.
// That visits 768 combinations instead of 98304 and finds the same nearest
// clock; the tests hold it against the plain search over every setting.
// Where several settings make that clock, the highest VCO wins (below).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "clock/clock.h"
#include "hw/sis.h"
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
constexpr int POSTSCALERS[] = {1, 2, 3, 4, 6, 8};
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

template <size_t N>
bool OneOf(int value, const int (&list)[N]) { return std::find(list, list + N, value) != list + N; }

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

  SiS6326Clock best{};
  double bestError = INFINITY;
  for (int d = 1; d <= DENOMINATOR_MAX; ++d) {
    for (int k = 0; k < 2; ++k) {
      const int first = f.first[d][k];
      const int last = f.last[d][k];
      if (first > last) continue;
      for (int post : POSTSCALERS) {
        for (int seq : SEQDIVIDERS) {
          const double perNumerator = ClockOf(1, d, DIVIDERS[k], post, seq);
          const double exact = mhz / perNumerator;
          const int below = static_cast<int>(std::clamp(std::floor(exact), double(first), double(last)));
          const int above = std::min(below + 1, last);
          for (int n : {below, above}) {
            const SiS6326Clock candidate{n, d, DIVIDERS[k], post, seq, ClockOf(n, d, DIVIDERS[k], post, seq)};
            const double e = std::fabs(candidate.mhz - mhz);
            const bool better = bestError < INFINITY && SameClock(candidate, best) ? HigherVco(candidate, best)
                                                                                   : e < bestError;
            if (better) {
              bestError = e;
              best = candidate;
            }
          }
        }
      }
    }
  }
  *clock = best;
  return 1;
}
