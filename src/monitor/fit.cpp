// Whether a scan keeps a monitor's limits: line and field rate (near within a
// tolerance), active lines against the progressive or interlaced pair, and the
// two sync polarities the monitor prefers; and the best of a monitor's ranges.
#include <cmath>

#include "monitor/numbers.h"
#include "sis6326_monitor.h"

namespace lowscan {

namespace {

// value against [lo, hi]: the signed distance from the range and its verdict.
// A rate within the tolerance of the bound it passes is near. A value or a
// bound that is not a finite number is out: the comparisons below would call
// a NaN inside (none of them is true for it), and on an x87 emulation they
// may say anything.
SiS6326LimitResult limit(double value, double lo, double hi, double tolerancePercent) {
  SiS6326LimitResult r{};
  r.value = value;
  r.min = lo;
  r.max = hi;
  if (!Finite(value) || !Finite(lo) || !Finite(hi)) {
    r.bound = hi;
    r.distance = value - hi;
    r.verdict = SIS6326_VERDICT_OUT;
    return r;
  }
  r.bound = value < lo ? lo : hi;
  r.distance = value < lo ? value - lo : value > hi ? value - hi : 0;
  r.verdict = r.distance == 0                                                ? SIS6326_VERDICT_FITS
              : std::fabs(r.distance) <= tolerancePercent / 100 * r.bound ? SIS6326_VERDICT_NEAR
                                                                            : SIS6326_VERDICT_OUT;
  r.ok = r.verdict != SIS6326_VERDICT_OUT;
  r.tolerated = r.verdict == SIS6326_VERDICT_NEAR;
  return r;
}

// Active lines against a pair; a pair of 0, 0 takes no modes of its kind, not
// even one of no lines.
SiS6326LimitResult lines(int value, int lo, int hi) {
  SiS6326LimitResult r = limit(value, lo, hi, 0);
  if (hi == 0 && r.verdict == SIS6326_VERDICT_FITS) {
    r.verdict = SIS6326_VERDICT_OUT;
    r.ok = 0;
  }
  return r;
}

SiS6326LimitResult polarity(int signalPositive, int monitorPositive) {
  SiS6326LimitResult r = limit(signalPositive != 0, monitorPositive != 0, monitorPositive != 0, 0);
  if (r.distance != 0) r.verdict = SIS6326_VERDICT_WARNING;
  r.ok = 1;
  r.tolerated = 0;
  return r;
}

// How far outside, as a share of the bound passed, the furthest limit lies.
double furthest(const SiS6326MonitorFit& f) {
  double worst = 0;
  for (int i = 0; i < SIS6326_LIMIT_HSYNC_POLARITY; ++i) {
    const SiS6326LimitResult& l = f.limit[i];
    const double share = l.bound != 0 ? std::fabs(l.distance / l.bound) : std::fabs(l.distance);
    if (share > worst) worst = share;
  }
  return worst;
}

int outside(const SiS6326MonitorFit& f) {
  int n = 0;
  for (int i = 0; i < SIS6326_LIMIT_HSYNC_POLARITY; ++i) n += f.limit[i].verdict != SIS6326_VERDICT_FITS;
  return n;
}

bool better(const SiS6326MonitorFit& a, const SiS6326MonitorFit& b) {
  if (a.verdict != b.verdict) return a.verdict < b.verdict;
  if (outside(a) != outside(b)) return outside(a) < outside(b);
  return furthest(a) < furthest(b);
}

}  // namespace

}  // namespace lowscan

extern "C" int SiS6326_CheckMonitorRange(const SiS6326MonitorRange* m, const SiS6326Scan* s,
                                         double tolerancePercent, SiS6326MonitorFit* fit) {
  using lowscan::limit;
  SiS6326MonitorFit f{};
  const bool interlaced = s->interlaced != 0;
  const double tolerance = lowscan::LimitedTolerance(tolerancePercent);
  f.limit[SIS6326_LIMIT_LINE_RATE] = limit(s->line_rate_hz, m->hfreq_min_hz, m->hfreq_max_hz, tolerance);
  f.limit[SIS6326_LIMIT_FIELD_RATE] = limit(s->field_rate_hz, m->vfreq_min_hz, m->vfreq_max_hz, tolerance);
  f.limit[SIS6326_LIMIT_ACTIVE_LINES] =
      interlaced ? lowscan::lines(s->active_lines, m->interlaced_lines_min, m->interlaced_lines_max)
                 : lowscan::lines(s->active_lines, m->progressive_lines_min, m->progressive_lines_max);
  f.limit[SIS6326_LIMIT_HSYNC_POLARITY] = lowscan::polarity(s->hsync_positive, m->hsync_positive);
  f.limit[SIS6326_LIMIT_VSYNC_POLARITY] = lowscan::polarity(s->vsync_positive, m->vsync_positive);
  f.verdict = SIS6326_VERDICT_FITS;
  for (const SiS6326LimitResult& l : f.limit) {
    if (l.verdict == SIS6326_VERDICT_WARNING)
      ++f.warnings;
    else if (l.verdict > f.verdict)
      f.verdict = l.verdict;
  }
  // A range no monitor can have takes nothing, however the limits came out.
  if (!SiS6326_CheckMonitorRangeRules(m, nullptr, 0)) f.verdict = SIS6326_VERDICT_OUT;
  f.fits = f.verdict != SIS6326_VERDICT_OUT;
  if (fit) *fit = f;
  return f.fits;
}

extern "C" int SiS6326_CheckMonitor(const SiS6326Monitor* monitor, const SiS6326Scan* scan,
                                    double tolerancePercent, SiS6326MonitorFit* fit) {
  SiS6326MonitorFit best{};
  best.verdict = SIS6326_VERDICT_OUT;
  best.range = -1;
  for (int i = 0; i < monitor->count && i < SIS6326_MONITOR_MAX_RANGES; ++i) {
    SiS6326MonitorFit f;
    SiS6326_CheckMonitorRange(&monitor->range[i], scan, tolerancePercent, &f);
    f.range = i;
    if (best.range < 0 || lowscan::better(f, best)) best = f;
  }
  if (fit) *fit = best;
  return best.fits;
}
