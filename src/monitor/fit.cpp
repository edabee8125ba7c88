// Whether a scan keeps a monitor's limits: line and field rate (with a
// tolerance), active lines against the progressive or interlaced pair, and
// the two sync polarities.
#include <cmath>

#include "sis6326_monitor.h"

namespace lowscan {

namespace {

// value against [lo, hi]: the signed distance from the range and, for a rate,
// whether it lies within the tolerance of the bound it passes.
SiS6326LimitResult limit(double value, double lo, double hi, double tolerancePercent) {
  SiS6326LimitResult r{};
  r.value = value;
  r.min = lo;
  r.max = hi;
  r.bound = value < lo ? lo : hi;
  r.distance = value < lo ? value - lo : value > hi ? value - hi : 0;
  r.ok = r.distance == 0 || std::fabs(r.distance) <= tolerancePercent / 100 * r.bound;
  r.tolerated = r.ok && r.distance != 0;
  return r;
}

}  // namespace

}  // namespace lowscan

extern "C" int SiS6326_CheckMonitorRange(const SiS6326MonitorRange* m, const SiS6326Scan* s,
                                         double tolerancePercent, SiS6326MonitorFit* fit) {
  using lowscan::limit;
  SiS6326MonitorFit f{};
  const bool interlaced = s->interlaced != 0;
  const double tolerance = tolerancePercent > 0 ? tolerancePercent : 0;
  f.limit[SIS6326_LIMIT_LINE_RATE] = limit(s->line_rate_hz, m->hfreq_min_hz, m->hfreq_max_hz, tolerance);
  f.limit[SIS6326_LIMIT_FIELD_RATE] = limit(s->field_rate_hz, m->vfreq_min_hz, m->vfreq_max_hz, tolerance);
  f.limit[SIS6326_LIMIT_ACTIVE_LINES] =
      interlaced ? limit(s->active_lines, m->interlaced_lines_min, m->interlaced_lines_max, 0)
                 : limit(s->active_lines, m->progressive_lines_min, m->progressive_lines_max, 0);
  f.limit[SIS6326_LIMIT_HSYNC_POLARITY] =
      limit(s->hsync_positive != 0, m->hsync_positive != 0, m->hsync_positive != 0, 0);
  f.limit[SIS6326_LIMIT_VSYNC_POLARITY] =
      limit(s->vsync_positive != 0, m->vsync_positive != 0, m->vsync_positive != 0, 0);
  f.fits = 1;
  for (const SiS6326LimitResult& l : f.limit) f.fits = f.fits && l.ok;
  if (fit) *fit = f;
  return f.fits;
}
