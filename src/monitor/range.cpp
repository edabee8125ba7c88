// Monitor ranges in the 14-field form: one parser for presets and for ranges
// given as text, alone, after a configuration line's key, or several in a
// list; and the rules a loaded range must keep. It allocates nothing: fields
// are views into the text and the reason for a refusal is formatted straight
// into the caller's buffer.
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "monitor/numbers.h"
#include "monitor/presets.h"
#include "sis6326_monitor.h"
#include "timing/timing.h"

namespace lowscan {

namespace {

constexpr int RANGE_FIELDS = SIS6326_MONITOR_RANGE_FIELDS;
// Indexed from 0 like the parser's fields and the field argument of Reason::failField, while the
// messages count from 1: index 3 is printed as field 4 (HSyncPulse). The order must stay that of
// RangeParser::parse and checkRules, or a refusal names the wrong field.
constexpr const char* FIELD_NAMES[RANGE_FIELDS] = {
    "HfreqMin-HfreqMax",  "VfreqMin-VfreqMax",   "HFrontPorch",         "HSyncPulse",
    "HBackPorch",         "VFrontPorch",         "VSyncPulse",          "VBackPorch",
    "HSyncPol",           "VSyncPol",            "ProgressiveLinesMin", "ProgressiveLinesMax",
    "InterlacedLinesMin", "InterlacedLinesMax"};
// Whole numbers of lines above this are refused as not lines at all.
constexpr int MAX_LINES = 100000;

// What a loaded range may hold.
constexpr double MIN_LINE_RATE_HZ = 14000, MAX_LINE_RATE_HZ = 540672;
// With the line-rate bounds above, this also keeps the divisions in checkRules from meeting a
// zero: a maximum that passes is at least the lowest rate.
constexpr double MIN_FIELD_RATE_HZ = 40, MAX_FIELD_RATE_HZ = 200;
// A minimum of 0 is exempt from both, because 0 marks a kind of mode the range does not take.
constexpr int MIN_PROGRESSIVE_LINES = 128, MIN_INTERLACED_LINES = 256;
// A preset may name presets that hold ranges, no deeper.
constexpr int MAX_PRESET_DEPTH = 2;
// Matched in any case, and only with one digit and then a space or tab after it.
constexpr std::string_view CONFIG_KEY = "crt_range";

// Strips spaces and tabs only, and returns a view into the same text. For "  ab " the first kept
// index is 2 and the last is 3, so the length is 3 - 2 + 1 = 2. A text of blanks alone gives an
// empty view.
std::string_view trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Where a refusal's reason goes: the caller's buffer, or nowhere. A reason
// about a range starts with its label: "monitor range", or "monitor range 2
// of 3" for one item of a list.
class Reason {
 public:
  // A size of 0 turns the buffer into nullptr, so the one test of buf_ covers both ways a caller
  // can ask for no text.
  Reason(char* buf, size_t size) : buf_(size > 0 ? buf : nullptr), size_(size) {}
  // MonitorLoader calls this for the caller's own items only, so a fault inside a preset's range
  // is reported under the item that named the preset.
  void setItem(int item, int items) {
    inList_ = items > 1;
    if (inList_)
      std::snprintf(label_, sizeof label_, "monitor range %d of %d", item, items);
    else
      std::snprintf(label_, sizeof label_, "monitor range");
  }
  // Returns false like the other fail calls, so a check can refuse and report in one return
  // statement; the extern "C" functions pass it on as 0. In the format attribute the implicit this
  // is argument 1, which makes fmt argument 2.
  bool fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, fmt);
    put(0, fmt, args);
    va_end(args);
    return false;
  }
  // "monitor range " and the rest.
  bool failRange(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    // snprintf returns the length it wanted, not the length it wrote. If the label alone fills the
    // buffer, n reaches size_ and the rest is skipped, because size_ - at in put would otherwise
    // wrap to a huge size.
    const int n = buf_ ? std::snprintf(buf_, size_, "%s ", label_) : 0;
    va_list args;
    va_start(args, fmt);
    if (n >= 0 && size_t(n) < size_) put(size_t(n), fmt, args);
    va_end(args);
    return false;
  }
  // "monitor range field 4 (HSyncPulse): " and the rest.
  bool failField(int i, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
    // In a list the label ends in a number, so a comma parts it from the field: "monitor range 2
    // of 3, field 4 (HSyncPulse): ". A single range has no comma.
    const int n = buf_ ? std::snprintf(buf_, size_, "%s%s field %d (%s): ", label_, inList_ ? "," : "",
                                       i + 1, FIELD_NAMES[i])
                       : 0;
    va_list args;
    va_start(args, fmt);
    if (n >= 0 && size_t(n) < size_) put(size_t(n), fmt, args);
    va_end(args);
    return false;
  }

 private:
  char* buf_;
  size_t size_;
  // Large enough for two ten-digit numbers: "monitor range ", " of " and 20 digits make 38
  // characters and the terminator.
  char label_[40] = "monitor range";
  bool inList_ = false;

  void put(size_t at, const char* fmt, va_list args) {
    if (buf_) std::vsnprintf(buf_ + at, size_ - at, fmt, args);
  }
};

// "%.*s" takes an int length.
int len(std::string_view s) { return int(s.size()); }

// The syntax of the 14 fields; what the values may be is checkRules' part.
class RangeParser {
 public:
  // The reason is held by reference, so it must outlive the parser.
  explicit RangeParser(Reason& reason) : reason_(reason) {}

  // The chain stops at the first field that fails, so the leftmost bad field is the one reported.
  // The result is built in a local and copied out at the end, which leaves out untouched on a
  // refusal.
  bool parse(std::string_view text, SiS6326MonitorRange& out) {
    if (!split(text)) return false;
    SiS6326MonitorRange r{};
    if (!rateRange(0, r.hfreq_min_hz, r.hfreq_max_hz) || !rateRange(1, r.vfreq_min_hz, r.vfreq_max_hz) ||
        !number(2, r.hfront_porch_us) || !number(3, r.hsync_pulse_us) || !number(4, r.hback_porch_us) ||
        !number(5, r.vfront_porch_ms) || !number(6, r.vsync_pulse_ms) || !number(7, r.vback_porch_ms) ||
        !whole(8, r.hsync_positive, 0, 1, "0 (negative) or 1 (positive)") ||
        !whole(9, r.vsync_positive, 0, 1, "0 (negative) or 1 (positive)") ||
        !whole(10, r.progressive_lines_min, 0, MAX_LINES, "a whole number of lines") ||
        !whole(11, r.progressive_lines_max, 0, MAX_LINES, "a whole number of lines") ||
        !whole(12, r.interlaced_lines_min, 0, MAX_LINES, "a whole number of lines") ||
        !whole(13, r.interlaced_lines_max, 0, MAX_LINES, "a whole number of lines"))
      return false;
    out = r;
    return true;
  }

 private:
  Reason& reason_;
  // Views into the text given to parse, valid only while that text lives.
  std::string_view fields_[RANGE_FIELDS];

  // Cuts at the commas and demands exactly RANGE_FIELDS pieces. Empty pieces count, so a comma
  // after the last field makes a fifteenth, empty one and is refused.
  bool split(std::string_view text) {
    int count = 0;
    for (size_t from = 0;; ++count) {
      const size_t comma = text.find(',', from);
      const std::string_view field = trim(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
      if (count < RANGE_FIELDS) fields_[count] = field;
      // Reached with the first field too many. The loop stops here, so the total in the message
      // comes from countFields over the whole text.
      if (count == RANGE_FIELDS)
        return reason_.failRange("has %d fields, not %d: '%.*s' follows field %d (%s)", countFields(text),
                                 RANGE_FIELDS, len(field), field.data(), RANGE_FIELDS,
                                 FIELD_NAMES[RANGE_FIELDS - 1]);
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    // The break left count at the index of the last field; one more makes it the number of fields.
    // "a,b" breaks at 1 and counts 2, so field 3 is reported missing.
    ++count;
    if (count < RANGE_FIELDS)
      return reason_.failRange("has %d fields, not %d: field %d (%s) is missing", count, RANGE_FIELDS, count + 1,
                               FIELD_NAMES[count]);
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

  // The dash between the two numbers: not a sign at the start, and not the
  // sign of an exponent (1.5e-3-1 is 0.0015 to 1).
  static size_t rangeDash(std::string_view f) {
    for (size_t i = 1; i < f.size(); ++i)
      if (f[i] == '-' && f[i - 1] != 'e' && f[i - 1] != 'E') return i;
    return std::string_view::npos;
  }

  // Only the syntax is judged here: a minimum above its maximum passes and is refused later by
  // checkRules.
  bool rateRange(int i, double& lo, double& hi) {
    const std::string_view f = fields_[i];
    const size_t dash = rangeDash(f);
    if (dash == std::string_view::npos || !parseDecimal(trim(f.substr(0, dash)), lo) ||
        !parseDecimal(trim(f.substr(dash + 1)), hi))
      return failQuoted(i, "is not MIN-MAX in Hz");
    return true;
  }

  bool number(int i, double& v) {
    if (!parseDecimal(fields_[i], v)) return failQuoted(i, "is not a number");
    return true;
  }

  bool whole(int i, int& v, int lo, int hi, const char* what) {
    double d = 0;
    // The bounds are tested while the value is still a double, so the conversion to int below
    // cannot overflow. 240.5 fails because its floor is 240.
    if (!parseDecimal(fields_[i], d) || d != std::floor(d) || d < lo || d > hi)
      return reason_.failField(i, "'%.*s' is not %s", len(fields_[i]), fields_[i].data(), what);
    v = int(d);
    return true;
  }
};

// The rules a monitor's range keeps, in field order.
bool checkRules(const SiS6326MonitorRange& r, Reason& reason) {
  // Before any comparison (see Finite), and not printed: not every printf
  // prints a NaN.
  const double numbers[] = {r.hfreq_min_hz,    r.hfreq_max_hz,    r.vfreq_min_hz,    r.vfreq_max_hz,
                            r.hfront_porch_us, r.hsync_pulse_us,  r.hback_porch_us,  r.vfront_porch_ms,
                            r.vsync_pulse_ms,  r.vback_porch_ms};
  // Maps the ten numbers to their fields: the four rates share two fields (k / 2 gives 0, 0, 1,
  // 1), and the porches and pulses at k = 4 to 9 are fields 2 to 7.
  for (int k = 0; k < 10; ++k)
    if (!Finite(numbers[k])) return reason.failField(k < 4 ? k / 2 : k - 2, "not a finite number");
  // The lower bound is tested on the minimum and the upper on the maximum; with the order test
  // after them, both rates lie inside the limits.
  auto rates = [&](int i, double lo, double hi, double lowest, double highest, const char* what) {
    if (!(lo >= lowest))
      return reason.failField(i, "%.10g Hz is below %.10g Hz, the lowest %s a monitor takes", lo, lowest, what);
    if (!(hi <= highest))
      return reason.failField(i, "%.10g Hz is above %.10g Hz, the highest %s a monitor takes", hi, highest, what);
    if (lo > hi) return reason.failField(i, "the minimum %.10g Hz is above the maximum %.10g Hz", lo, hi);
    return true;
  };
  if (!rates(0, r.hfreq_min_hz, r.hfreq_max_hz, MIN_LINE_RATE_HZ, MAX_LINE_RATE_HZ, "line rate") ||
      !rates(1, r.vfreq_min_hz, r.vfreq_max_hz, MIN_FIELD_RATE_HZ, MAX_FIELD_RATE_HZ, "field rate"))
    return false;

  // The length of a line and a frame at the top rates, where they are shortest. At 15750 Hz a line
  // lasts about 63.49 us, and at 65 Hz a frame about 15.38 ms. The rates must have passed the
  // checks above before they divide here.
  const double lineUs = 1e6 / r.hfreq_max_hz, frameMs = 1e3 / r.vfreq_max_hz;
  const double times[] = {r.hfront_porch_us, r.hsync_pulse_us, r.hback_porch_us,
                          r.vfront_porch_ms, r.vsync_pulse_ms, r.vback_porch_ms};
  for (int k = 0; k < 6; ++k) {
    const bool vertical = k >= 3;
    const char* unit = vertical ? "ms" : "us";
    const double v = times[k];
    if (!(v > 0)) return reason.failField(2 + k, "%.10g %s: a porch or pulse must be longer than 0", v, unit);
    if (v > (vertical ? frameMs : lineUs))
      return reason.failField(2 + k, "%.10g %s is longer than one %s (%.3f %s at %.10g Hz)", v, unit,
                              vertical ? "frame" : "line", vertical ? frameMs : lineUs, unit,
                              vertical ? r.vfreq_max_hz : r.hfreq_max_hz);
  }
  // The parser has checked these for a range given as text, but SiS6326_CheckMonitorRangeRules
  // also takes a record the caller filled in.
  const int polarities[] = {r.hsync_positive, r.vsync_positive};
  for (int k = 0; k < 2; ++k)
    if (polarities[k] != 0 && polarities[k] != 1)
      return reason.failField(8 + k, "%d is not 0 (negative) or 1 (positive)", polarities[k]);

  const int pMin = r.progressive_lines_min, pMax = r.progressive_lines_max;
  const int iMin = r.interlaced_lines_min, iMax = r.interlaced_lines_max;
  const int lines[] = {pMin, pMax, iMin, iMax};
  for (int k = 0; k < 4; ++k)
    if (lines[k] < 0) return reason.failField(10 + k, "%d lines is negative", lines[k]);
  if (pMin > pMax) return reason.failField(11, "%d is below the minimum %d", pMax, pMin);
  if (pMin != 0 && pMin < MIN_PROGRESSIVE_LINES)
    return reason.failField(10, "%d is below %d, the fewest lines a progressive range takes (0, 0: none)", pMin,
                            MIN_PROGRESSIVE_LINES);
  if (iMin == 0 && iMax != 0)
    return reason.failField(13, "%d must be 0 when the interlaced minimum is 0 (0, 0: no interlaced modes)",
                            iMax);
  if (iMin != 0 && iMin < MIN_INTERLACED_LINES)
    return reason.failField(12, "%d is below %d, the fewest lines an interlaced range takes (0, 0: none)", iMin,
                            MIN_INTERLACED_LINES);
  // Equal is allowed: the interlaced lines may start where the progressive ones end.
  if (iMin != 0 && iMin < pMax)
    return reason.failField(12, "%d is below the progressive maximum %d", iMin, pMax);
  if (iMin > iMax) return reason.failField(13, "%d is below the minimum %d", iMax, iMin);

  // The most lines a field can hold: at the lowest field rate and the top line
  // rate, less the vertical blanking the monitor needs.
  const double blankMs = r.vfront_porch_ms + r.vsync_pulse_ms + r.vback_porch_ms;
  // Hz times ms over 1000 gives lines. For generic_15 the blanking is 0.064 + 0.192 + 1.024 =
  // 1.280 ms, which at 15750 Hz is 20.16 lines.
  const double blankLines = r.hfreq_max_hz * blankMs / 1e3;
  auto reachable = [&](int i, int frameLines, int perField) {
    // The line rate these lines need at the slowest field rate. generic_15 with 288 lines needs
    // (288 + 20.16) x 49.5 = 15253.92 Hz, below its 15750. With 0 lines the test still refuses
    // blanking longer than the longest field.
    const double needHz = (perField + blankLines) * r.vfreq_min_hz;
    if (needHz <= r.hfreq_max_hz) return true;
    return reason.failField(i,
                            "%d lines%s cannot be reached: (%d + %.10g Hz x %.3f ms) x %.10g Hz = %.0f Hz, above "
                            "the top line rate %.10g Hz",
                            frameLines, perField == frameLines ? "" : " (half of them a field)", perField,
                            r.hfreq_max_hz, blankMs, r.vfreq_min_hz, needHz, r.hfreq_max_hz);
  };
  // An interlaced frame is spread over two fields, so 576 lines count as 288 in each.
  return reachable(11, pMax, pMax) && reachable(13, iMax, iMax / 2);
}

// "generic_15, arcade_15, ..." into the reason, after the text before it.
bool failUnknownPreset(Reason& reason, std::string_view name) {
  char names[SIS6326_MONITOR_ERROR_SIZE] = "";
  size_t used = 0;
  for (int i = 0; i < MONITOR_PRESET_COUNT && used < sizeof names; ++i) {
    const int n = std::snprintf(names + used, sizeof names - used, "%s%s", i ? ", " : "", MONITOR_PRESETS[i].name);
    if (n < 0) break;
    // Adds the wanted length, so a list that was cut short ends the loop through the size test.
    used += size_t(n);
  }
  return reason.fail("unknown monitor preset '%.*s' (presets: %s; or a range of %d comma-separated fields)",
                     len(name), name.data(), names, RANGE_FIELDS);
}

// Items of a ';'-separated list, each a preset name or a range, into monitor.
class MonitorLoader {
 public:
  // Works directly on the monitor it is given. SiS6326_AddMonitorRanges passes a copy, because
  // items before a refused one have already been added.
  MonitorLoader(SiS6326Monitor& monitor, Reason& reason) : monitor_(monitor), reason_(reason) {}

  // Calls addItem for each piece, and addItem calls back here with a preset's text one level
  // deeper. The first refusal ends the whole list. A ';' at the end leaves an empty last item,
  // which is refused.
  bool addList(std::string_view text, int depth) {
    int items = 1;
    for (char c : text) items += c == ';';
    int item = 1;
    for (size_t from = 0;; ++item) {
      const size_t semi = text.find(';', from);
      const std::string_view one = text.substr(from, semi == std::string_view::npos ? semi : semi - from);
      if (depth == 0) reason_.setItem(item, items);
      if (!addItem(trim(one), depth)) return false;
      if (semi == std::string_view::npos) return true;
      from = semi + 1;
    }
  }

 private:
  SiS6326Monitor& monitor_;
  Reason& reason_;

  // "crt_range0 15625-16200, ..." holds the range after its key.
  static std::string_view withoutKey(std::string_view item) {
    // The size test comes first so that the digit and the blank after the key exist before they
    // are read. The item is already trimmed, so something follows the blank and the result is
    // never empty.
    if (item.size() > CONFIG_KEY.size() + 1 && equalIgnoringCase(item.substr(0, CONFIG_KEY.size()), CONFIG_KEY) &&
        std::isdigit(static_cast<unsigned char>(item[CONFIG_KEY.size()])) &&
        (item[CONFIG_KEY.size() + 1] == ' ' || item[CONFIG_KEY.size() + 1] == '\t'))
      return trim(item.substr(CONFIG_KEY.size() + 1));
    return item;
  }

  bool addItem(std::string_view item, int depth) {
    if (item.empty()) return reason_.failRange("is empty: nothing between two ';' or at an end");
    // Must follow the test for an empty item and precede the reads of item[0] below.
    item = withoutKey(item);
    if (equalIgnoringCase(item, "auto"))
      return reason_.fail(
          "monitor range 'auto' is refused: it reads the monitor's EDID, and a 15 kHz monitor has none; give a "
          "preset or a range");
    // A range starts with its first rate or holds a comma; anything else names a preset.
    const bool given = item.find(',') != std::string_view::npos ||
                       std::isdigit(static_cast<unsigned char>(item[0])) || item[0] == '.';
    // "15625-15750" alone starts with a digit and goes to the parser, which reports missing
    // fields; "generic_15" has no comma and starts with a letter, so it is looked up.
    if (!given) {
      const MonitorPreset* p = findMonitorPreset(item);
      if (!p) return failUnknownPreset(reason_, item);
      // The caller's list is depth 0 and a preset's text depth 1. A preset named there is still
      // followed, to depth 2, but one named at depth 2 is refused, which ends presets that name
      // each other.
      if (depth >= MAX_PRESET_DEPTH) return reason_.fail("monitor preset '%s' names presets too deep", p->name);
      return addList(p->range, depth + 1);
    }
    SiS6326MonitorRange r{};
    RangeParser parser(reason_);
    if (!parser.parse(item, r) || !checkRules(r, reason_)) return false;
    // Tested before the store, since count is the index of the next free place.
    if (monitor_.count >= SIS6326_MONITOR_MAX_RANGES)
      return reason_.fail("a monitor has at most %d ranges (crt_range0 to crt_range%d)", SIS6326_MONITOR_MAX_RANGES,
                          SIS6326_MONITOR_MAX_RANGES - 1);
    monitor_.range[monitor_.count++] = r;
    return true;
  }
};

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

// Returns the index that SiS6326_MonitorPresetName and SiS6326_MonitorPresetRange take, or -1 for
// a null or unknown name. Blanks around the name are ignored.
int SiS6326_FindMonitorPreset(const char* text) {
  if (!text) return -1;
  const MonitorPreset* p = findMonitorPreset(trim(text));
  return p ? int(p - MONITOR_PRESETS) : -1;
}

// Adds behind the ranges the monitor already holds, all or none: the list is loaded into a copy,
// which is stored back only when every item passed. Set count to a valid value, such as 0, before
// the first call.
int SiS6326_AddMonitorRanges(SiS6326Monitor* monitor, const char* text, char* error, size_t error_size) {
  Reason reason(error, error_size);
  if (!text || !monitor) return reason.fail("no monitor range given");
  // count indexes the range array, so a value outside it, as in an uninitialised record, is
  // refused before anything is stored.
  if (monitor->count < 0 || monitor->count > SIS6326_MONITOR_MAX_RANGES)
    return reason.fail("the monitor holds %d ranges, not 0 to %d", monitor->count, SIS6326_MONITOR_MAX_RANGES);
  SiS6326Monitor m = *monitor;
  MonitorLoader loader(m, reason);
  if (!loader.addList(text, 0)) return 0;
  *monitor = m;
  return 1;
}

// Accepts all that a list accepts, a preset name or a keyed line included, but the result must be
// one range. *range is written only on success.
int SiS6326_ParseMonitorRange(const char* text, SiS6326MonitorRange* range, char* error, size_t error_size) {
  Reason reason(error, error_size);
  if (!range) return reason.fail("no monitor range given");
  SiS6326Monitor m{};
  // Writes its own reason into the same buffer and refuses a null text, so text can be printed
  // below.
  if (!SiS6326_AddMonitorRanges(&m, text, error, error_size)) return 0;
  if (m.count != 1)
    return reason.fail("'%s' gives %d monitor ranges, not one", text, m.count);
  *range = m.range[0];
  return 1;
}

// For ranges that did not come through the parser. SiS6326_CheckMonitorRange calls it with no
// buffer, for the verdict alone.
int SiS6326_CheckMonitorRangeRules(const SiS6326MonitorRange* range, char* error, size_t error_size) {
  Reason reason(error, error_size);
  if (!range) return reason.fail("no monitor range given");
  return checkRules(*range, reason) ? 1 : 0;
}

}  // extern "C"
