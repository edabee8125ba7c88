#include "monitor.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "signal.h"

namespace lowscan::tool {

namespace {

struct Preset {
  const char* name;
  const char* range;
};

// Published values.
constexpr Preset PRESETS[] = {
    {"generic_15",
     "15625-15750, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
    {"arcade_15",
     "15625-16200, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
    {"arcade_15ex",
     "15625-16500, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
    {"ntsc",
     "15734.26-15734.26, 59.94-59.94, 1.500, 4.700, 4.700, 0.191, 0.191, 0.953, 0, 0, 192, 240, 448, "
     "480"},
    {"pal",
     "15625.00-15625.00, 50.00-50.00, 1.500, 4.700, 5.800, 0.064, 0.160, 1.056, 0, 0, 192, 288, 448, "
     "576"},
    {"arcade_25",
     "24960-24960, 49.50-65.00, 0.800, 4.000, 3.200, 0.080, 0.200, 1.000, 0, 0, 384, 400, 768, 800"},
};

constexpr int RANGE_FIELDS = 14;
constexpr const char* FIELD_NAMES[RANGE_FIELDS] = {
    "HfreqMin-HfreqMax",   "VfreqMin-VfreqMax",   "HFrontPorch",        "HSyncPulse",
    "HBackPorch",          "VFrontPorch",         "VSyncPulse",         "VBackPorch",
    "HSyncPol",            "VSyncPol",            "ProgressiveLinesMin", "ProgressiveLinesMax",
    "InterlacedLinesMin",  "InterlacedLinesMax"};

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// A plain decimal number: strtod alone would also take hex, inf and nan.
bool toNumber(const std::string& text, double& value) {
  if (text.empty() || text.find_first_not_of("0123456789.+-eE") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

std::string fieldLabel(int i) {
  return "field " + std::to_string(i + 1) + " (" + FIELD_NAMES[i] + ")";
}

std::string format(const char* fmt, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

std::string hz(double v) { return format("%.2f Hz", v); }

// A rate against [lo, hi]: the signed distance from the range, and whether
// it lies within the tolerance of the bound it passes.
LimitResult rateLimit(const char* limit, double value, double lo, double hi, double tolerance) {
  LimitResult r;
  r.limit = limit;
  r.measured = hz(value);
  r.range = lo == hi ? format("%.2f", lo) + " Hz" : format("%.2f", lo) + "-" + hz(hi);
  const double bound = value < lo ? lo : hi;
  const double d = value < lo ? value - lo : value > hi ? value - hi : 0;
  if (d == 0) {
    r.distance = "0";
    r.ok = true;
    return r;
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "%+.2f Hz (%+.3f%%)", d, d / bound * 100);
  r.distance = buf;
  r.ok = std::fabs(d) <= tolerance / 100 * bound;
  r.tolerated = r.ok;
  return r;
}

LimitResult linesLimit(int lines, bool interlaced, int lo, int hi) {
  LimitResult r;
  r.limit = "active lines";
  r.measured = std::to_string(lines) + (interlaced ? " interlaced" : " progressive");
  r.range = std::to_string(lo) + "-" + std::to_string(hi);
  const int d = lines < lo ? lines - lo : lines > hi ? lines - hi : 0;
  r.distance = d == 0 ? "0" : (d > 0 ? "+" : "") + std::to_string(d) + " lines";
  r.ok = d == 0;
  return r;
}

const char* polarity(bool positive) { return positive ? "positive" : "negative"; }

LimitResult polarityLimit(const char* limit, bool negative, int wantPositive) {
  LimitResult r;
  r.limit = limit;
  r.measured = polarity(!negative);
  r.range = polarity(wantPositive != 0);
  r.distance = "-";
  r.ok = negative == (wantPositive == 0);
  return r;
}

}  // namespace

std::string presetNames() {
  std::string names;
  for (const Preset& p : PRESETS) names += (names.empty() ? "" : ", ") + std::string(p.name);
  return names;
}

bool parseMonitor(const std::string& arg, MonitorRange& range, std::string& error) {
  std::string text = trim(arg);
  std::string name;
  const bool given = text.find(',') != std::string::npos ||
                     (!text.empty() && text.find_first_of("0123456789") == 0);
  if (!given) {
    for (const Preset& p : PRESETS)
      if (text == p.name) {
        name = p.name;
        text = p.range;
      }
    if (name.empty()) {
      error = "unknown monitor preset '" + text + "' (presets: " + presetNames() +
              "; or a range of 14 comma-separated fields)";
      return false;
    }
  }

  std::vector<std::string> fields;
  for (size_t from = 0;;) {
    const size_t comma = text.find(',', from);
    fields.push_back(trim(text.substr(from, comma == std::string::npos ? comma : comma - from)));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  const int count = int(fields.size());
  if (count < RANGE_FIELDS) {
    error = "monitor range has " + std::to_string(count) + " fields, not " +
            std::to_string(RANGE_FIELDS) + ": " + fieldLabel(count) + " is missing";
    return false;
  }
  if (count > RANGE_FIELDS) {
    error = "monitor range has " + std::to_string(count) + " fields, not " +
            std::to_string(RANGE_FIELDS) + ": '" + fields[RANGE_FIELDS] + "' follows " +
            fieldLabel(RANGE_FIELDS - 1);
    return false;
  }

  MonitorRange r;
  r.name = name;
  r.text = text;
  auto fail = [&](int i, const std::string& why) {
    error = "monitor range " + fieldLabel(i) + ": " + why;
    return false;
  };
  auto rateRange = [&](int i, double& lo, double& hi) {
    const std::string& f = fields[i];
    // The dash after the first character: a minimum may carry no sign.
    const size_t dash = f.find('-', 1);
    if (dash == std::string::npos ||
        !toNumber(trim(f.substr(0, dash)), lo) || !toNumber(trim(f.substr(dash + 1)), hi))
      return fail(i, "'" + f + "' is not MIN-MAX in Hz");
    if (lo <= 0) return fail(i, "the minimum must be above 0 Hz");
    if (lo > hi)
      return fail(i, "the minimum " + trim(f.substr(0, dash)) + " is above the maximum " +
                         trim(f.substr(dash + 1)));
    return true;
  };
  auto time = [&](int i, double& v) {
    if (!toNumber(fields[i], v)) return fail(i, "'" + fields[i] + "' is not a number");
    if (v < 0) return fail(i, "'" + fields[i] + "' is negative");
    return true;
  };
  auto whole = [&](int i, int& v, int lo, int hi, const char* what) {
    double d = 0;
    if (!toNumber(fields[i], d) || d != std::floor(d) || d < lo || d > hi)
      return fail(i, "'" + fields[i] + "' is not " + what);
    v = int(d);
    return true;
  };
  auto lines = [&](int i, int& lo, int& hi) {
    if (!whole(i, lo, 0, 100000, "a whole number of lines") ||
        !whole(i + 1, hi, 0, 100000, "a whole number of lines"))
      return false;
    if (lo > hi) return fail(i + 1, fields[i + 1] + " is below the minimum " + fields[i]);
    return true;
  };
  if (!rateRange(0, r.hFreqMinHz, r.hFreqMaxHz) || !rateRange(1, r.vFreqMinHz, r.vFreqMaxHz) ||
      !time(2, r.hFrontPorchUs) || !time(3, r.hSyncPulseUs) || !time(4, r.hBackPorchUs) ||
      !time(5, r.vFrontPorchMs) || !time(6, r.vSyncPulseMs) || !time(7, r.vBackPorchMs) ||
      !whole(8, r.hSyncPositive, 0, 1, "0 (negative) or 1 (positive)") ||
      !whole(9, r.vSyncPositive, 0, 1, "0 (negative) or 1 (positive)") ||
      !lines(10, r.progressiveLinesMin, r.progressiveLinesMax) ||
      !lines(12, r.interlacedLinesMin, r.interlacedLinesMax))
    return false;
  range = r;
  return true;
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

MonitorCheck checkMonitor(const MonitorRange& m, const Signal& s, double tolerancePercent) {
  MonitorCheck c;
  const bool interlaced = s.chip.interlaced;
  c.limits.push_back(
      rateLimit("line rate", s.lineRateHz, m.hFreqMinHz, m.hFreqMaxHz, tolerancePercent));
  c.limits.push_back(
      rateLimit("field rate", s.fieldRateHz, m.vFreqMinHz, m.vFreqMaxHz, tolerancePercent));
  c.limits.push_back(interlaced
                         ? linesLimit(s.frameLines(), true, m.interlacedLinesMin, m.interlacedLinesMax)
                         : linesLimit(s.frameLines(), false, m.progressiveLinesMin,
                                      m.progressiveLinesMax));
  c.limits.push_back(polarityLimit("hsync polarity", s.chip.hSyncNegative, m.hSyncPositive));
  c.limits.push_back(polarityLimit("vsync polarity", s.chip.vSyncNegative, m.vSyncPositive));

  auto us = [](double v) { return format("%.3f us", v); };
  auto ms = [](double v) { return format("%.3f ms", v); };
  c.preferred = {
      {"h front porch", us(s.pixelsToUs(s.hFrontPorch)), us(m.hFrontPorchUs)},
      {"h sync pulse", us(s.pixelsToUs(s.hSync)), us(m.hSyncPulseUs)},
      {"h back porch", us(s.pixelsToUs(s.hBackPorch)), us(m.hBackPorchUs)},
      {"v front porch", ms(s.linesToUs(s.vFrontPorch) / 1000), ms(m.vFrontPorchMs)},
      {"v sync pulse", ms(s.linesToUs(s.vSync) / 1000), ms(m.vSyncPulseMs)},
      {"v back porch", ms(s.linesToUs(s.vBackPorch) / 1000), ms(m.vBackPorchMs)},
  };
  return c;
}

}  // namespace lowscan::tool
