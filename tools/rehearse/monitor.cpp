/*
 * Turns the library's numeric check of a measured signal against a monitor's ranges into report
 * text. addMonitor fills a Monitor through the library's parser; checkMonitor then reduces the
 * signal to a scan with scanOf, has the library judge it, and builds limits, preferred timings,
 * warnings and hints from the resulting fit. The helpers in the unnamed namespace each word one
 * kind of limit or hint and keep no state. Verdicts come from the library and are not worked out
 * again here, so the text and the verdict rest on the same numbers.
 */
#include "rehearse/monitor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "lowscan/driver.h"
#include "rehearse/measure.h"
#include "rehearse/run.h"

namespace lowscan::tool {

namespace {

// Tolerances beyond the most a tolerance can be are not suggested: X servers
// allow about 1 %.
constexpr double MAX_SUGGESTED_TOLERANCE = SIS6326_MONITOR_MAX_TOLERANCE;
// Presets named in a hint, at most.
constexpr int SUGGESTED_PRESETS = 4;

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

// Signed like the distance: 15780.80 Hz against a bound of 15750 is 30.80 over, so +0.196. A bound
// of 0 gives 0 instead of a division by zero.
double percentOf(const SiS6326LimitResult& l) { return l.bound != 0 ? l.distance / l.bound * 100 : 0; }

LimitResult rateLimit(const char* limit, const SiS6326LimitResult& l) {
  LimitResult r{limit, hz(l.value), "", "0", l.verdict};
  // A point range, with both ends equal, prints as one number; otherwise the unit follows the
  // upper end only, as in "15625.00-15750.00 Hz".
  r.range = l.min == l.max ? format("%.2f", l.min) + " Hz" : format("%.2f", l.min) + "-" + hz(l.max);
  if (l.distance != 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%+.2f Hz (%+.3f%%)", l.distance, percentOf(l));
    r.distance = buf;
  }
  return r;
}

LimitResult linesLimit(const SiS6326LimitResult& l, bool interlaced) {
  LimitResult r{"active lines", "", "", "0", l.verdict};
  r.measured = std::to_string(int(l.value)) + (interlaced ? " interlaced" : " progressive");
  // An upper end of 0 means the monitor takes no modes of this scan kind, so "0-0" is never
  // printed.
  r.range = l.max == 0 ? "none" : std::to_string(int(l.min)) + "-" + std::to_string(int(l.max));
  const int d = int(l.distance);
  // std::to_string writes a minus sign but no plus, so the plus is added by hand: 16 becomes "+16
  // lines". A zero distance leaves the "0" set above.
  if (d != 0) r.distance = (d > 0 ? "+" : "") + std::to_string(d) + " lines";
  return r;
}

const char* polarity(double positive) { return positive != 0 ? "positive" : "negative"; }

LimitResult polarityLimit(const char* limit, const SiS6326LimitResult& l) {
  // For a polarity limit min holds the preferred polarity, as 0 or non-zero. A polarity has no
  // distance, hence the dash.
  return {limit, polarity(l.value), polarity(l.min), "-", l.verdict};
}

// The presets that take the scan outright; of two names for the same ranges
// (d9800 and d9400), the first.
std::vector<std::string> presetsThatFit(const SiS6326Scan& scan) {
  std::vector<std::string> names;
  std::vector<std::string> seen;
  for (int i = 0; i < SiS6326_MonitorPresetCount(); ++i) {
    const std::string ranges = SiS6326_MonitorPresetRange(i);
    bool same = false;
    for (const std::string& r : seen) same = same || r == ranges;
    // Recorded whether or not the preset fits, so a later name for the same ranges is skipped
    // without being checked again.
    seen.push_back(ranges);
    // A new monitor for each preset: ranges are added to what a monitor already holds, so a shared
    // one would credit a preset with the fits of those before it.
    SiS6326Monitor m{};
    SiS6326MonitorFit fit;
    // The order of the conditions matters: fit has no value until SiS6326_CheckMonitor has run, so
    // its verdict is read last. The tolerance is 0, so a preset that is merely near is not
    // suggested.
    if (!same && SiS6326_AddMonitorRanges(&m, SiS6326_MonitorPresetName(i), nullptr, 0) &&
        SiS6326_CheckMonitor(&m, &scan, 0, &fit) && fit.verdict == SIS6326_VERDICT_FITS)
      names.push_back(SiS6326_MonitorPresetName(i));
  }
  return names;
}

std::string rateHint(const char* what, const SiS6326LimitResult& l, double tolerancePercent) {
  const double pct = std::fabs(percentOf(l));
  char buf[256];
  // The fixed form below 0.001 keeps exponents out of the text: 0.00002 prints as 0.000, not
  // 2e-05. The direction is given in words, so pct carries no sign.
  std::snprintf(buf, sizeof buf, pct >= 0.001 ? "%s %.3g %% %s %s" : "%s %.3f %% %s %s", what, pct,
                l.distance > 0 ? "above" : "below",
                hz(l.bound).c_str());
  std::string hint = buf;
  // The least tolerance, in tenths of a per cent, that takes it.
  const double needed = std::ceil(pct * 10) / 10;
  // A near rate was taken under the tolerance in force, so the hint says how much of it was
  // needed: 0.196 % off rounds up to 0.2. A rate that is out gets a suggestion only when the
  // rounded figure is one the library accepts as a tolerance.
  if (l.verdict == SIS6326_VERDICT_NEAR) {
    hint += ", within the " + format("%g", tolerancePercent) + " % tolerance (it needs " + format("%g", needed) +
            "; --tolerance 0 makes it out)";
  } else if (needed <= MAX_SUGGESTED_TOLERANCE) {
    hint += "; --tolerance " + format("%g", needed) + " takes it";
  }
  return hint;
}

std::string linesHint(const SiS6326LimitResult& l, bool interlaced) {
  const char* kind = interlaced ? "interlaced" : "progressive";
  if (l.max == 0) return std::string("active lines: the monitor takes no ") + kind + " modes (its pair is 0, 0)";
  const int d = int(std::fabs(l.distance));
  return "active lines: " + std::to_string(d) + (l.distance > 0 ? " more than the " : " fewer than the ") +
         std::to_string(int(l.bound)) + " " + kind + " lines the monitor takes";
}

// The centring whose back porch, as the chip makes it, comes nearest the
// monitor's (of two as near, the smaller shift); none when that is the
// centring in force. The porch is in pixels or lines, as the tries count it.
std::string centringHint(const char* option, const char* porch, const std::vector<CentringTry>& tries,
                         int applied, double preferred, const std::string& preferredText,
                         const std::function<std::string(int)>& porchText, const char* step) {
  // Stays null when there are no tries, and the hint is then empty.
  const CentringTry* best = nullptr;
  for (const CentringTry& t : tries) {
    const double d = std::fabs(t.backPorch - preferred);
    const double b = best ? std::fabs(best->backPorch - preferred) : 0;
    // With a preferred porch of 44 pixels, a try at shift 0 leaving 48 and one at shift 8 leaving
    // 40 are both 4 away, and shift 0 wins. If the shifts are equal in size too, the earlier try
    // stays.
    if (!best || d < b || (d == b && std::abs(t.applied) < std::abs(best->applied))) best = &t;
  }
  if (!best || best->applied == applied) return "";
  const int shift = best->applied;  // asking for it applies it again
  char buf[256];
  // Tries count whole pixels or lines while the preferred porch can be fractional, so half a unit
  // or less counts as reaching it.
  if (std::fabs(best->backPorch - preferred) <= 0.5) {
    std::snprintf(buf, sizeof buf, "%s %d puts the %s at the monitor's %s", option, shift, porch,
                  preferredText.c_str());
    return buf;
  }
  // The porch shrinks as the sync moves later: a further step would help
  // when the porch is still on the side the step leaves.
  const bool further = best->applied > 0 ? best->backPorch > preferred : best->backPorch < preferred;
  // The blanking is blamed only if the best try is the last one its way and another step would
  // have brought the porch closer. A shift of 0 has no direction to name, so it falls to the step
  // size, as does a best try with others beyond it.
  const std::string why = best->furthest && best->applied != 0 && further
                              ? std::string("the blanking lets the sync move no further ") +
                                    (best->applied > 0 ? "later" : "earlier")
                              : std::string("the nearest in the chip's steps of ") + step;
  std::snprintf(buf, sizeof buf, "%s %d brings the %s nearest the monitor's %s (to %s; %s)", option, shift, porch,
                preferredText.c_str(), porchText(best->backPorch).c_str(), why.c_str());
  return buf;
}

}  // namespace

std::string Monitor::name() const {
  std::string names;
  int texts = 0;
  // Presets are listed by the library's own name for them, while range texts are only counted and
  // summed up at the end. One preset and two texts give "arcade_15 + the given ranges"; with
  // nothing given the name is empty.
  for (const std::string& g : given) {
    const int preset = SiS6326_FindMonitorPreset(g.c_str());
    if (preset >= 0)
      names += (names.empty() ? "" : " + ") + std::string(SiS6326_MonitorPresetName(preset));
    else
      ++texts;
  }
  if (texts == 0) return names;
  const std::string text = texts > 1 ? "the given ranges" : "the given range";
  return names.empty() ? text : names + " + " + text;
}

bool addMonitor(const std::string& arg, Monitor& monitor, std::string& error) {
  char why[SIS6326_MONITOR_ERROR_SIZE];
  if (!SiS6326_AddMonitorRanges(&monitor.ranges, arg.c_str(), why, sizeof why)) {
    error = why;
    return false;
  }
  // Reached only once the parser has accepted the value, so given never lists a rejected one.
  monitor.given.push_back(trim(arg));
  return true;
}

std::string rangeText(const SiS6326MonitorRange& r) {
  char buf[320];
  // Sixteen numbers make the 14 fields, as the first two fields are pairs. %.10g drops trailing
  // zeros, so 15625 prints as "15625". The arguments must stay in the order of the format, since
  // nothing names the fields in the output.
  std::snprintf(buf, sizeof buf, "%.10g-%.10g, %.10g-%.10g, %.10g, %.10g, %.10g, %.10g, %.10g, %.10g, %d, %d, %d, %d, %d, %d",
                r.hfreq_min_hz, r.hfreq_max_hz, r.vfreq_min_hz, r.vfreq_max_hz, r.hfront_porch_us, r.hsync_pulse_us,
                r.hback_porch_us, r.vfront_porch_ms, r.vsync_pulse_ms, r.vback_porch_ms, r.hsync_positive,
                r.vsync_positive, r.progressive_lines_min, r.progressive_lines_max, r.interlaced_lines_min,
                r.interlaced_lines_max);
  return buf;
}

SiS6326Scan scanOf(const Signal& s) {
  // The fields are filled by position. The chip's flags say "negative" and the scan's say
  // "positive", so both polarities are inverted here. The line count is the frame's, not one
  // field's.
  return {s.lineRateHz, s.fieldRateHz, s.frameLines(), s.chip.interlaced ? 1 : 0, s.chip.hSyncNegative ? 0 : 1,
          s.chip.vSyncNegative ? 0 : 1};
}

const char* verdictWord(int verdict) {
  switch (verdict) {
    case SIS6326_VERDICT_FITS: return "fits";
    case SIS6326_VERDICT_NEAR: return "near";
    case SIS6326_VERDICT_WARNING: return "warning";
    // An unknown verdict reads as "out", so it cannot pass for a fit.
    default: return "out";
  }
}

std::string MonitorCheck::notFitting() const {
  std::string names;
  // A polarity mismatch carries the warning verdict and is therefore not listed.
  for (const LimitResult& l : limits)
    if (l.verdict == SIS6326_VERDICT_NEAR || l.verdict == SIS6326_VERDICT_OUT)
      names += (names.empty() ? "" : ", ") + l.limit;
  return names;
}

std::string MonitorCheck::distance() const {
  std::string out;
  // Indexed by limit number below, so the line and field rates must be limits 0 and 1, and a
  // polarity limit must not arrive there as near or out.
  const char* rates[] = {"line rate", "field rate"};
  for (int i = 0; i < SIS6326_LIMIT_COUNT; ++i) {
    const SiS6326LimitResult& l = fit.limit[i];
    if (l.verdict != SIS6326_VERDICT_NEAR && l.verdict != SIS6326_VERDICT_OUT) continue;
    std::string one;
    if (i == SIS6326_LIMIT_ACTIVE_LINES) {
      char buf[48];
      std::snprintf(buf, sizeof buf, "%+d active lines", int(l.distance));
      one = buf;
    } else {
      const double pct = percentOf(l);
      // Two significant digits keep it short: +0.196 becomes "+0.2 % line rate". Under 0.01 it
      // switches to two decimals.
      one = format(std::fabs(pct) >= 0.01 ? "%+.2g %%" : "%+.2f %%", pct) + " " + rates[i];
    }
    out += (out.empty() ? "" : ", ") + one;
  }
  return out;
}

MonitorCheck checkMonitor(const Monitor& monitor, const Signal& s, double tolerancePercent,
                          const Centring* advice) {
  const SiS6326Scan scan = scanOf(s);
  MonitorCheck c;
  SiS6326_CheckMonitor(&monitor.ranges, &scan, tolerancePercent, &c.fit);
  const SiS6326MonitorFit& fit = c.fit;
  const bool interlaced = scan.interlaced != 0;
  // Filled before the range is looked at, so the report has its table of limits even when no range
  // was chosen.
  c.limits = {
      rateLimit("line rate", fit.limit[SIS6326_LIMIT_LINE_RATE]),
      rateLimit("field rate", fit.limit[SIS6326_LIMIT_FIELD_RATE]),
      linesLimit(fit.limit[SIS6326_LIMIT_ACTIVE_LINES], interlaced),
      polarityLimit("hsync polarity", fit.limit[SIS6326_LIMIT_HSYNC_POLARITY]),
      polarityLimit("vsync polarity", fit.limit[SIS6326_LIMIT_VSYNC_POLARITY]),
  };
  // A negative index means there is no range to compare with. Everything below reads that range,
  // so preferred values, warnings and hints stay empty.
  if (fit.range < 0) return c;
  const SiS6326MonitorRange& m = monitor.ranges.range[fit.range];

  auto us = [](double v) { return format("%.3f us", v); };
  auto ms = [](double v) { return format("%.3f ms", v); };
  // For comparison only; these carry no verdict. The vertical timings come in microseconds and are
  // divided by 1000 to match the range's milliseconds.
  c.preferred = {
      {"h front porch", us(s.pixelsToUs(s.hFrontPorch)), us(m.hfront_porch_us)},
      {"h sync pulse", us(s.pixelsToUs(s.hSync)), us(m.hsync_pulse_us)},
      {"h back porch", us(s.pixelsToUs(s.hBackPorch)), us(m.hback_porch_us)},
      {"v front porch", ms(s.linesToUs(s.vFrontPorch) / 1000), ms(m.vfront_porch_ms)},
      {"v sync pulse", ms(s.linesToUs(s.vSync) / 1000), ms(m.vsync_pulse_ms)},
      {"v back porch", ms(s.linesToUs(s.vBackPorch) / 1000), ms(m.vback_porch_ms)},
  };

  for (int i : {SIS6326_LIMIT_HSYNC_POLARITY, SIS6326_LIMIT_VSYNC_POLARITY}) {
    const SiS6326LimitResult& l = fit.limit[i];
    if (l.verdict == SIS6326_VERDICT_WARNING)
      c.warnings.push_back(std::string(i == SIS6326_LIMIT_HSYNC_POLARITY ? "hsync" : "vsync") + " polarity " +
                           polarity(l.value) + ", the monitor prefers " + polarity(l.min) +
                           " (a mode generated for it uses its polarity)");
  }

  // Set only by a rate that is out. A near rate gets its hint, but not the --generate suggestion
  // further down.
  bool rateOut = false;
  for (int i : {SIS6326_LIMIT_LINE_RATE, SIS6326_LIMIT_FIELD_RATE}) {
    const SiS6326LimitResult& l = fit.limit[i];
    if (l.verdict == SIS6326_VERDICT_FITS) continue;
    c.hints.push_back(rateHint(i == SIS6326_LIMIT_LINE_RATE ? "line rate" : "field rate", l, tolerancePercent));
    rateOut = rateOut || l.verdict == SIS6326_VERDICT_OUT;
  }
  const SiS6326LimitResult& lines = fit.limit[SIS6326_LIMIT_ACTIVE_LINES];
  if (lines.verdict != SIS6326_VERDICT_FITS) c.hints.push_back(linesHint(lines, interlaced));
  if (fit.verdict != SIS6326_VERDICT_FITS) {
    const std::vector<std::string> presets = presetsThatFit(scan);
    if (!presets.empty()) {
      std::string names;
      // At most SUGGESTED_PRESETS names are written and the rest counted: six fits give four names
      // " and 2 more".
      for (size_t i = 0; i < presets.size() && i < SUGGESTED_PRESETS; ++i) names += (i ? ", " : "") + presets[i];
      if (presets.size() > SUGGESTED_PRESETS)
        names += " and " + std::to_string(presets.size() - SUGGESTED_PRESETS) + " more";
      c.hints.push_back("presets this signal fits: " + names);
    }
    // Rates are what a mode generated for the range gets right; lines are the
    // size. A single line or field rate no clock meets exactly, so a mode
    // generated for it is near at best: no such promise there.
    const bool pointRange = m.hfreq_min_hz == m.hfreq_max_hz || m.vfreq_min_hz == m.vfreq_max_hz;
    if (rateOut && lines.verdict == SIS6326_VERDICT_FITS && !pointRange)
      c.hints.push_back("--generate " + std::to_string(s.hActive) + "x" + std::to_string(s.frameLines()) +
                        " makes a mode of this size within the monitor's range");
  }

  // The horizontal conversion needs the pixel clock, so an unclocked signal gets no centring
  // hints. Advice made without tries gives none either, as its lists are empty.
  if (advice && s.clocked) {
    // Microseconds times MHz gives pixels, the unit of the tries: 4.7 us at 10 MHz is 47 pixels.
    // The lambda turns a porch back into time for the text.
    const std::string h =
        centringHint("--center-x", "h back porch", advice->triesX, advice->appliedX,
                     m.hback_porch_us * s.pixelClockMHz, us(m.hback_porch_us),
                     [&](int px) { return us(s.pixelsToUs(px)); }, (std::to_string(CHAR_PIXELS) + " pixels").c_str());
    if (!h.empty()) c.hints.push_back(h);
    // Milliseconds times the line rate over 1000 gives lines: 1.016 ms at 15750 Hz is about 16.
    const std::string v =
        centringHint("--center-y", "v back porch", advice->triesY, advice->appliedY,
                     m.vback_porch_ms * s.lineRateHz / 1000, ms(m.vback_porch_ms),
                     [&](int n) { return ms(s.linesToUs(n) / 1000); }, "a line");
    if (!v.empty()) c.hints.push_back(v);
  }
  return c;
}

}  // namespace lowscan::tool
