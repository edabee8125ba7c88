/*
 * Turns a measured signal and a monitor's range into the strings of a report. parseMonitor reads
 * the range through the SiS6326 library, scanOf puts the signal into the library's form, and
 * checkMonitor has the library compare the two and words its results. The verdict rests on the
 * limits alone: fits and failing read their ok flags, while the preferred porches and pulses are
 * listed for comparison and never judged.
 */
#include "sim/monitor.h"

#include <cmath>
#include <cstdio>

#include "sim/measure.h"

namespace lowscan::tool {

namespace {

std::string format(const char* fmt, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

std::string hz(double v) { return format("%.2f Hz", v); }

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Equal bounds print as one value, others as "min-max" with the unit once. The percentage is of
// the bound, not of the measured rate: 15780.80 Hz against a top of 15750 gives 30.80 / 15750,
// "+30.80 Hz (+0.196%)". A distance of 0 keeps the "0" set at the start and skips the division.
LimitResult rateLimit(const char* limit, const SiS6326LimitResult& l) {
  LimitResult r{limit, hz(l.value), "", "0", l.ok != 0, l.tolerated != 0};
  r.range = l.min == l.max ? format("%.2f", l.min) + " Hz" : format("%.2f", l.min) + "-" + hz(l.max);
  if (l.distance != 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%+.2f Hz (%+.3f%%)", l.distance, l.distance / l.bound * 100);
    r.distance = buf;
  }
  return r;
}

LimitResult linesLimit(const SiS6326LimitResult& l, bool interlaced) {
  LimitResult r{"active lines", "", "", "0", l.ok != 0, false};
  r.measured = std::to_string(int(l.value)) + (interlaced ? " interlaced" : " progressive");
  r.range = std::to_string(int(l.min)) + "-" + std::to_string(int(l.max));
  const int d = int(l.distance);
  if (d != 0) r.distance = (d > 0 ? "+" : "") + std::to_string(d) + " lines";
  return r;
}

const char* polarity(double positive) { return positive != 0 ? "positive" : "negative"; }

// A polarity has no distance to show, hence "-", and is never marked as tolerated. The expected
// polarity is read from min alone.
LimitResult polarityLimit(const char* limit, const SiS6326LimitResult& l) {
  return {limit, polarity(l.value), polarity(l.min), "-", l.ok != 0, false};
}

}  // namespace

bool parseMonitor(const std::string& arg, Monitor& monitor, std::string& error) {
  // Filled locally and copied out only on success, so a failed parse leaves the caller's monitor
  // untouched.
  Monitor m;
  char why[SIS6326_MONITOR_ERROR_SIZE];
  if (!SiS6326_ParseMonitorRange(arg.c_str(), &m.range, why, sizeof why)) {
    error = why;
    return false;
  }
  const int preset = SiS6326_FindMonitorPreset(arg.c_str());
  m.name = preset < 0 ? "" : SiS6326_MonitorPresetName(preset);
  m.text = preset < 0 ? trim(arg) : SiS6326_MonitorPresetRange(preset);
  monitor = m;
  return true;
}

SiS6326Scan scanOf(const Signal& s) {
  // The order follows the struct's fields. The chip flags say "negative" and the scan wants
  // "positive", so both polarities are inverted here.
  return {s.lineRateHz, s.fieldRateHz, s.frameLines(), s.chip.interlaced ? 1 : 0, s.chip.hSyncNegative ? 0 : 1,
          s.chip.vSyncNegative ? 0 : 1};
}

bool MonitorCheck::fits() const {
  for (const LimitResult& l : limits)
    if (!l.ok) return false;
  return true;
}

std::string MonitorCheck::failing() const {
  std::string names;
  for (const LimitResult& l : limits)
    if (!l.ok) names += (names.empty() ? "" : ", ") + l.limit;
  return names;
}

MonitorCheck checkMonitor(const Monitor& monitor, const Signal& s, double tolerancePercent) {
  const SiS6326MonitorRange& m = monitor.range;
  const SiS6326Scan scan = scanOf(s);
  SiS6326MonitorFit fit;
  SiS6326_CheckMonitorRange(&m, &scan, tolerancePercent, &fit);
  MonitorCheck c;
  // The order here is the order in which failing() names the limits.
  c.limits = {
      rateLimit("line rate", fit.limit[SIS6326_LIMIT_LINE_RATE]),
      rateLimit("field rate", fit.limit[SIS6326_LIMIT_FIELD_RATE]),
      linesLimit(fit.limit[SIS6326_LIMIT_ACTIVE_LINES], scan.interlaced != 0),
      polarityLimit("hsync polarity", fit.limit[SIS6326_LIMIT_HSYNC_POLARITY]),
      polarityLimit("vsync polarity", fit.limit[SIS6326_LIMIT_VSYNC_POLARITY]),
  };

  auto us = [](double v) { return format("%.3f us", v); };
  auto ms = [](double v) { return format("%.3f ms", v); };
  c.preferred = {
      {"h front porch", us(s.pixelsToUs(s.hFrontPorch)), us(m.hfront_porch_us)},
      {"h sync pulse", us(s.pixelsToUs(s.hSync)), us(m.hsync_pulse_us)},
      {"h back porch", us(s.pixelsToUs(s.hBackPorch)), us(m.hback_porch_us)},
      {"v front porch", ms(s.linesToUs(s.vFrontPorch) / 1000), ms(m.vfront_porch_ms)},
      {"v sync pulse", ms(s.linesToUs(s.vSync) / 1000), ms(m.vsync_pulse_ms)},
      {"v back porch", ms(s.linesToUs(s.vBackPorch) / 1000), ms(m.vback_porch_ms)},
  };
  return c;
}

}  // namespace lowscan::tool
