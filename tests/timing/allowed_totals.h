// Every pair of totals the generator may choose from for a game, listed
// without the generator: the oracle its choice is held against, and what
// bench/games.cpp's bound is worked out from.
//
// For the shape (lines a field, scan, doubling) and refresh target the
// generator chose: the vertical totals from the lowest that holds the
// picture's lines and the preferred vertical blanking (each porch and the
// sync at least a line) with a line rate in the range, and up to 8 above it
// (beside a single line rate: every total within half a per cent of it); for
// each, the horizontal totals whose blanking lies within the porch tuning of
// the preferred front porch, sync and back porch; each with the clock the
// synthesizer fits for the refresh, kept when the rates it makes lie in the
// range. Public calls only.
#ifndef LOWSCAN_TESTS_TIMING_ALLOWED_TOTALS_H
#define LOWSCAN_TESTS_TIMING_ALLOWED_TOTALS_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "sis6326_monitor.h"
#include "sis6326_timing.h"

namespace lowscan::allowed {

// What a mode keeps: the picture's width within 1 % of the monitor's at its
// line rate (so every game lies within 2 % of every other), the refresh within
// 0.005 Hz of the target.
constexpr double WIDTH_KEPT = 0.01;
constexpr double REFRESH_KEPT_HZ = 0.005;
constexpr double POINT_SHARE = 0.005;

inline double PreferredBlankUs(const SiS6326MonitorRange& r) {
  return r.hfront_porch_us + r.hsync_pulse_us + r.hback_porch_us;
}

// The active time at the clock against the line period less the preferred
// blanking, less one: 0 at the monitor's preference, +0.01 a picture 1 % wider.
inline double Width(const SiS6326MonitorRange& r, int displayPixels, double clockMhz, double lineRateHz) {
  return (displayPixels / clockMhz) / (1e6 / lineRateHz - PreferredBlankUs(r)) - 1;
}

inline double Width(const SiS6326MonitorRange& r, const SiS6326Generated& g) {
  return Width(r, g.mode.achieved.h_display, g.mode.achieved.pixel_clock, g.line_rate);
}

struct Totals {
  int h, v;      // characters; lines a field (the picture's, when doubled)
  double width;  // as Width()
  double error;  // achieved refresh less the target, Hz
  bool besidePoint;  // a single line rate: one of the two totals either side of it
  double excess() const { return std::max(std::fabs(width) / WIDTH_KEPT, std::fabs(error) / REFRESH_KEPT_HZ); }
  bool keeps() const { return excess() <= 1; }
};

inline std::vector<Totals> List(const SiS6326MonitorRange& r, const SiS6326Generated& g, int tuning = 1) {
  std::vector<Totals> out;
  const SiS6326Timing& a = g.mode.achieved;
  const int fields = a.interlace ? 2 : 1, scale = a.doublescan ? 2 : 1;
  const int lines = a.v_display / fields, chars = a.h_display / 8;
  const double target = g.refresh_target, per = scale * target;
  const bool point = r.hfreq_min_hz == r.hfreq_max_hz;
  const double lo = point ? r.hfreq_min_hz * (1 - POINT_SHARE) : r.hfreq_min_hz;
  const double hi = point ? r.hfreq_max_hz * (1 + POINT_SHARE) : r.hfreq_max_hz;
  double vLo = r.vfreq_min_hz, vHi = r.vfreq_max_hz;
  if (vLo == vHi) vLo *= 1 - POINT_SHARE, vHi *= 1 + POINT_SHARE;
  auto atLeastOne = [](double v) { return std::max(1, int(std::floor(v + 0.5))); };
  auto holds = [&](int v) {
    const double k = v * per / 1000 / scale;
    return v - lines >= atLeastOne(r.vfront_porch_ms * k) + atLeastOne(r.vsync_pulse_ms * k) +
                            atLeastOne(r.vback_porch_ms * k);
  };
  int first = int(std::ceil(lo / per));
  const int last = int(std::floor(hi / per));
  while (first <= last && (first < lines + 3 || !holds(first))) ++first;
  const int end = point ? last : std::min(last, first + 8);
  for (int v = first; v <= end; ++v) {
    const double line = v * per;
    const double ideal = chars / (1 - PreferredBlankUs(r) * 1e-6 * line);
    const double reach = tuning * ideal / chars;
    const int hLo = std::max(chars + 3, int(std::ceil(ideal - reach))), hHi = int(std::floor(ideal + reach));
    for (int h = hLo; h <= hHi; ++h) {
      SiS6326Clock c;
      if (!SiS6326_FitClock(8.0 * h * line / 1e6, &c, nullptr, 0)) continue;
      const double achieved = c.mhz * 1e6 / (8 * h), refresh = achieved / (v * scale);
      if (achieved < lo || achieved > hi || refresh < vLo || refresh > vHi) continue;
      out.push_back({h, v, Width(r, 8 * chars, c.mhz, achieved), refresh - target,
                     point && std::fabs(line - r.hfreq_min_hz) < per});
    }
  }
  return out;
}

}  // namespace lowscan::allowed

#endif
