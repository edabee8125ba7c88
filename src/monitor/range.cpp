// Monitor ranges in the 14-field form: one parser for presets and for ranges
// given as text. It allocates nothing: fields are views into the text and the
// reason for a refusal is formatted straight into the caller's buffer.
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "monitor/presets.h"
#include "sis6326_monitor.h"

namespace lowscan {

namespace {

constexpr int RANGE_FIELDS = SIS6326_MONITOR_RANGE_FIELDS;
constexpr const char* FIELD_NAMES[RANGE_FIELDS] = {
    "HfreqMin-HfreqMax",  "VfreqMin-VfreqMax",   "HFrontPorch",         "HSyncPulse",
    "HBackPorch",         "VFrontPorch",         "VSyncPulse",          "VBackPorch",
    "HSyncPol",           "VSyncPol",            "ProgressiveLinesMin", "ProgressiveLinesMax",
    "InterlacedLinesMin", "InterlacedLinesMax"};
// Whole numbers of lines above this are refused as not lines at all.
constexpr int MAX_LINES = 100000;

std::string_view trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// A plain decimal number: strtod alone would also take hex, inf and nan.
bool toNumber(std::string_view text, double& value) {
  char buf[64];
  if (text.empty() || text.size() >= sizeof buf ||
      text.find_first_not_of("0123456789.+-eE") != std::string_view::npos)
    return false;
  text.copy(buf, text.size());
  buf[text.size()] = '\0';
  errno = 0;
  char* end = nullptr;
  value = std::strtod(buf, &end);
  return errno == 0 && end == buf + text.size() && std::isfinite(value);
}

// Where a refusal's reason goes: the caller's buffer, or nowhere.
class Reason {
 public:
  Reason(char* buf, size_t size) : buf_(size > 0 ? buf : nullptr), size_(size) {}
  bool fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, fmt);
    put(0, fmt, args);
    va_end(args);
    return false;
  }
  // "monitor range field 4 (HSyncPulse): " and the rest.
  bool failField(int i, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
    const int n = buf_ ? std::snprintf(buf_, size_, "monitor range field %d (%s): ", i + 1, FIELD_NAMES[i]) : 0;
    va_list args;
    va_start(args, fmt);
    if (n >= 0 && size_t(n) < size_) put(size_t(n), fmt, args);
    va_end(args);
    return false;
  }

 private:
  char* buf_;
  size_t size_;

  void put(size_t at, const char* fmt, va_list args) {
    if (buf_) std::vsnprintf(buf_ + at, size_ - at, fmt, args);
  }
};

// "%.*s" takes an int length.
int len(std::string_view s) { return int(s.size()); }

class RangeParser {
 public:
  explicit RangeParser(Reason& reason) : reason_(reason) {}

  bool parse(std::string_view text, SiS6326MonitorRange& out) {
    if (!split(text)) return false;
    SiS6326MonitorRange r{};
    if (!rateRange(0, r.hfreq_min_hz, r.hfreq_max_hz) || !rateRange(1, r.vfreq_min_hz, r.vfreq_max_hz) ||
        !time(2, r.hfront_porch_us) || !time(3, r.hsync_pulse_us) || !time(4, r.hback_porch_us) ||
        !time(5, r.vfront_porch_ms) || !time(6, r.vsync_pulse_ms) || !time(7, r.vback_porch_ms) ||
        !whole(8, r.hsync_positive, 0, 1, "0 (negative) or 1 (positive)") ||
        !whole(9, r.vsync_positive, 0, 1, "0 (negative) or 1 (positive)") ||
        !lines(10, r.progressive_lines_min, r.progressive_lines_max) ||
        !lines(12, r.interlaced_lines_min, r.interlaced_lines_max))
      return false;
    out = r;
    return true;
  }

 private:
  Reason& reason_;
  std::string_view fields_[RANGE_FIELDS];

  bool split(std::string_view text) {
    int count = 0;
    for (size_t from = 0;; ++count) {
      const size_t comma = text.find(',', from);
      const std::string_view field = trim(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
      if (count < RANGE_FIELDS) fields_[count] = field;
      if (count == RANGE_FIELDS)
        return reason_.fail("monitor range has %d fields, not %d: '%.*s' follows field %d (%s)",
                            countFields(text), RANGE_FIELDS, len(field), field.data(), RANGE_FIELDS,
                            FIELD_NAMES[RANGE_FIELDS - 1]);
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    ++count;
    if (count < RANGE_FIELDS)
      return reason_.fail("monitor range has %d fields, not %d: field %d (%s) is missing", count, RANGE_FIELDS,
                          count + 1, FIELD_NAMES[count]);
    return true;
  }

  static int countFields(std::string_view text) {
    int n = 1;
    for (char c : text) n += c == ',';
    return n;
  }

  // "'text' <why>"
  bool failQuoted(int i, const char* why) {
    return reason_.failField(i, "'%.*s' %s", len(fields_[i]), fields_[i].data(), why);
  }

  bool rateRange(int i, double& lo, double& hi) {
    const std::string_view f = fields_[i];
    // The dash after the first character: a minimum may carry no sign.
    const size_t dash = f.find('-', 1);
    const std::string_view loText = dash == std::string_view::npos ? f : trim(f.substr(0, dash));
    const std::string_view hiText = dash == std::string_view::npos ? f : trim(f.substr(dash + 1));
    if (dash == std::string_view::npos || !toNumber(loText, lo) || !toNumber(hiText, hi))
      return failQuoted(i, "is not MIN-MAX in Hz");
    if (lo <= 0) return reason_.failField(i, "the minimum must be above 0 Hz");
    if (lo > hi)
      return reason_.failField(i, "the minimum %.*s is above the maximum %.*s", len(loText), loText.data(),
                               len(hiText), hiText.data());
    return true;
  }

  bool time(int i, double& v) {
    if (!toNumber(fields_[i], v)) return failQuoted(i, "is not a number");
    if (v < 0) return failQuoted(i, "is negative");
    return true;
  }

  bool whole(int i, int& v, int lo, int hi, const char* what) {
    double d = 0;
    if (!toNumber(fields_[i], d) || d != std::floor(d) || d < lo || d > hi)
      return reason_.failField(i, "'%.*s' is not %s", len(fields_[i]), fields_[i].data(), what);
    v = int(d);
    return true;
  }

  bool lines(int i, int& lo, int& hi) {
    if (!whole(i, lo, 0, MAX_LINES, "a whole number of lines") ||
        !whole(i + 1, hi, 0, MAX_LINES, "a whole number of lines"))
      return false;
    if (lo > hi)
      return reason_.failField(i + 1, "%.*s is below the minimum %.*s", len(fields_[i + 1]), fields_[i + 1].data(),
                               len(fields_[i]), fields_[i].data());
    return true;
  }
};

// "generic_15, arcade_15, ..." into the reason, after the text before it.
bool failUnknownPreset(Reason& reason, std::string_view name) {
  char names[SIS6326_MONITOR_ERROR_SIZE] = "";
  size_t used = 0;
  for (int i = 0; i < MONITOR_PRESET_COUNT && used < sizeof names; ++i) {
    const int n = std::snprintf(names + used, sizeof names - used, "%s%s", i ? ", " : "", MONITOR_PRESETS[i].name);
    if (n < 0) break;
    used += size_t(n);
  }
  return reason.fail("unknown monitor preset '%.*s' (presets: %s; or a range of %d comma-separated fields)",
                     len(name), name.data(), names, RANGE_FIELDS);
}

}  // namespace

}  // namespace lowscan

using namespace lowscan;

extern "C" {

int SiS6326_MonitorPresetCount(void) { return MONITOR_PRESET_COUNT; }

const char* SiS6326_MonitorPresetName(int index) {
  return index >= 0 && index < MONITOR_PRESET_COUNT ? MONITOR_PRESETS[index].name : nullptr;
}

const char* SiS6326_MonitorPresetRange(int index) {
  return index >= 0 && index < MONITOR_PRESET_COUNT ? MONITOR_PRESETS[index].range : nullptr;
}

int SiS6326_FindMonitorPreset(const char* text) {
  if (!text) return -1;
  const MonitorPreset* p = findMonitorPreset(trim(text));
  return p ? int(p - MONITOR_PRESETS) : -1;
}

int SiS6326_ParseMonitorRange(const char* text, SiS6326MonitorRange* range, char* error, size_t error_size) {
  Reason reason(error, error_size);
  if (!text || !range) return reason.fail("no monitor range given");
  std::string_view t = trim(text);
  // A range starts with its first rate or holds a comma; anything else names a preset.
  const bool given = t.find(',') != std::string_view::npos || (!t.empty() && t[0] >= '0' && t[0] <= '9');
  if (!given) {
    const MonitorPreset* p = findMonitorPreset(t);
    if (!p) return failUnknownPreset(reason, t);
    t = p->range;
  }
  RangeParser parser(reason);
  return parser.parse(t, *range) ? 1 : 0;
}

}  // extern "C"
