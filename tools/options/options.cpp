/*
 * Turns a command line and the profiles of lowscan.ini into one ModeOptions record. Scanning
 * matches the words against the option table and gives a list of Given entries; applyOption then
 * hands each value to the apply function of its row, which checks the text and writes the record.
 * Bad input is thrown as OptionFailure: the scan, checkConfigOption and useConfig catch it and
 * return text, while applyOption, checkModeRequest and finishModeOptions let it out to the caller.
 * useConfig reads the config path and profile name from the record, so the command line has to be
 * applied before it. finishModeOptions comes last, because generating a mode needs the final
 * monitor, tolerance and display size.
 */
#include "options/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "rehearse/echo.h"
#include "rehearse/run.h"

namespace lowscan::tool {

namespace {

// Bounds of the numbers the options take. Sizes and positions stay small
// enough that the driver's 32-bit address arithmetic cannot overflow.
constexpr int MIN_MODE_WIDTH = MIN_REQUEST_WIDTH, MAX_MODE_WIDTH = MAX_REQUEST_WIDTH;  // the driver's
constexpr int MAX_LINES = 2048;                             // the line counter's range
constexpr int MAX_PICTURE = 4096;

// Being noreturn, it can end a function such as switchValue that has no value left to return.
[[noreturn]] void fail(const std::string& message) { throw OptionFailure{message}; }

}  // namespace

// Takes an optional sign and decimal digits, nothing else: "+12" is 12, while " 12", "0x10" and
// "12a" are refused. Failures are thrown with WHAT as the start of the message. The result is
// narrowed to int, so lo and hi have to lie within int's range.
int wholeNumber(const std::string& text, long lo, long hi, const std::string& what) {
  bool digits = !text.empty();
  // An empty text is no problem here: text[0] is then the terminating NUL, and the loop does not
  // run.
  for (size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') digits = false;
  // A lone sign has to be named, since the loop starts after it and finds nothing wrong.
  if (!digits || text == "-" || text == "+") fail(what + ": '" + shown(text) + "' is not a whole number");
  // strtol reports overflow through errno and never clears it, so an old ERANGE would refuse a
  // good number.
  errno = 0;
  // Where long has 32 bits, as on DJGPP, a number too large comes back as LONG_MAX, which equals
  // INT_MAX and would pass the range test; ERANGE is what catches it.
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (errno == ERANGE || v < lo || v > hi)
    fail(what + ": " + shown(text) + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
  return int(v);
}

namespace {

// "AxB" or "A,B": both parts present.
std::pair<std::string, std::string> split(const std::string& text, char sep, const std::string& what,
                                          const char* form) {
  // The first separator divides the text, so "320x240x8" gives "320" and "240x8", and the second
  // part then fails in wholeNumber.
  const size_t at = text.find(sep);
  if (at == std::string::npos || at == 0 || at + 1 == text.size())
    fail(what + ": expected " + form + ", got '" + shown(text) + "'");
  return {text.substr(0, at), text.substr(at + 1)};
}

// A size as people write it: 320x240, 320X240 or 320×240 (the
// multiplication sign in UTF-8).
std::string sizeText(const std::string& text) {
  std::string s;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 'X') {
      // Only the separator is normalised here; whether the rest is a number or a name is left to
      // the caller.
      s += 'x';
    } else if (text.compare(i, 2, "\xC3\x97") == 0) {
      s += 'x';
      // The sign takes two bytes: this step passes the first and the loop's own step the second.
      ++i;
    } else {
      s += text[i];
    }
  }
  return s;
}

// A switch is on given bare on the command line; in a profile it says so.
int switchValue(const std::string& value, const char* name) {
  // The empty string stands for a bare switch, for which the scan leaves the value empty. The
  // words are compared exactly, so "Yes" is refused. Returns 1 or 0 and throws for anything else.
  static const char* const ON[] = {"", "yes", "on", "true", "1"};
  static const char* const OFF[] = {"no", "off", "false", "0"};
  for (const char* w : ON)
    if (value == w) return 1;
  for (const char* w : OFF)
    if (value == w) return 0;
  fail(std::string("--") + name + ": '" + shown(value) + "' is not yes or no");
}

void applySize(const std::string& text, ModeOptions& o) {
  const std::string arg = sizeText(text);
  auto [w, h] = split(arg, 'x', "--size", "WIDTHxHEIGHT");
  // The full int range is allowed at this point, so that a size out of bounds gets the longer
  // messages below, which mention 0x0 and --selector.
  const int width = wholeNumber(w, INT_MIN, INT_MAX, "--size width");
  const int height = wholeNumber(h, INT_MIN, INT_MAX, "--size height");
  // 0x0 takes the size from the host's picture; anything else is a size.
  if (!(width == 0 && height == 0)) {
    if (width < MIN_MODE_WIDTH || width > MAX_MODE_WIDTH)
      fail("--size width: " + shown(w) + " is out of range (" + std::to_string(MIN_MODE_WIDTH) + " to " +
           std::to_string(MAX_MODE_WIDTH) + ", or 0x0; a frequency-class selector goes with --selector)");
    if (height < 1 || height > MAX_LINES)
      fail("--size height: " + shown(h) + " is out of range (1 to " + std::to_string(MAX_LINES) + ")");
  }
  // Written only after both parts have passed, so a refused size leaves the record as it was.
  o.host.gfxWidth = width;
  o.host.gfxHeight = height;
}

void apply24KHz(const std::string& v, ModeOptions& o) { o.host.use24KHz = switchValue(v, "24khz"); }

// A line-rate class a selector can name, as the notes say it.
const char* className(int32_t lineClass) {
  switch (lineClass) {
    case FREQ_15KHZ: return "15 kHz";
    case FREQ_24KHZ: return "24 kHz";
    case FREQ_31KHZ: return "31 kHz";
    case FREQ_35KHZ: return "35 kHz";
    default: return "over-31 kHz";
  }
}

// Line classes are bits, and an entry counts as soon as it shares one with lineClass.
bool catalogueHas(int32_t lineClass) {
  for (int i = 0; i < CATALOGUE_MODES; ++i)
    if (catalogueEntry(i).lineClass & lineClass) return true;
  return false;
}

// What to tell the user about a selector that can set no mode, or "": the
// classes it names as the driver decodes them (two decimal digits each,
// from the lowest), of which the catalogue has modes in the 15 and 24 kHz
// classes only.
std::string selectorNote(int selector) {
  // With 2415 both classes have modes and the note is empty. With 1531 the 15 kHz class is usable
  // and the note says that there are no 31 kHz modes and which classes can set one. With 31 alone
  // nothing is usable, and the note ends in "so no mode can be set".
  const int32_t named = selectorClasses(selector);
  std::string empty, codes;
  bool usable = false;
  for (const SelectorCode& c : SELECTOR_CODES) {
    // The codes are collected before the class test, so the message for a selector that names no
    // class can list every code.
    codes += (codes.empty() ? "" : " ") + std::to_string(c.code);
    if (!(named & c.lineClass)) continue;
    const bool hasModes = catalogueHas(c.lineClass);
    usable = usable || hasModes;
    if (!hasModes) empty += std::string(empty.empty() ? "" : ", ") + className(c.lineClass);
  }
  if (!named)
    return std::to_string(selector) + " names no frequency class (two digits each: " + codes +
           "), so no mode can be set";
  if (empty.empty()) return "";
  return std::to_string(selector) + ": the catalogue has no " + empty + " modes" +
         (usable ? "; only its 15 and 24 kHz classes can set one" : ", so no mode can be set");
}

// The selector travels in gfxWidth, the field --size fills too, so a number within the mode widths
// would be taken for a width and is refused. A selector that can set no mode is accepted all the
// same; the record then carries the note about it.
void applySelector(const std::string& arg, ModeOptions& o) {
  const int v = wholeNumber(arg, INT_MIN, INT_MAX, "--selector");
  if (v >= MIN_MODE_WIDTH && v <= MAX_MODE_WIDTH)
    fail("--selector: " + shown(arg) + " is a mode width, not a selector (use --size)");
  o.host.gfxWidth = v;
  o.selectorNote = selectorNote(v);
}

// The name is brought to lower case with a plain 'x' before the lookup, so "640X480I" finds
// 640x480i.
void applyMode(const std::string& arg, ModeOptions& o) {
  std::string name = sizeText(arg);
  // tolower is undefined for negative values, which a plain char can have for bytes above 0x7F,
  // hence the cast to unsigned char.
  for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  const CatalogueMode* m = findMode(name);
  if (!m) {
    // There may be no near name, in which case the message only points to --list.
    const CatalogueMode* near = closestMode(name);
    fail("--mode: no catalogue mode is named '" + shown(arg) + "' (" +
         (near ? "did you mean '" + near->name + "'? " : "") + "see --list)");
  }
  requestMode(*m, o.host);
}

// Parsed and built here, so that a modeline the chip cannot make stops the
// run before anything happens.
void applyTiming(const std::string& arg, ModeOptions& o) {
  // Keeps both the timing as asked for and the mode the chip makes of it. The record is written at
  // the end, so a refused modeline leaves it untouched.
  CustomTiming c{};
  char why[SIS6326_TIMING_ERROR_SIZE];
  if (!SiS6326_ParseModeline(arg.c_str(), &c.requested, why, sizeof why) ||
      !SiS6326_BuildMode(&c.requested, &c.mode, why, sizeof why))
    fail(std::string("--timing: ") + why);
  // A name kept for --modeline as the modeline gave it, if a label could be it.
  char name[SIS6326_TIMING_ERROR_SIZE];
  // The name may have up to 64 printable ASCII characters and no quote, which would end the quoted
  // name in a modeline. A name that does not fit is left out without an error, as the timing is
  // good without it.
  if (SiS6326_ModelineName(arg.c_str(), name, sizeof name) && std::strlen(name) <= 64 &&
      std::all_of(name, name + std::strlen(name), [](char ch) { return ch >= 0x20 && ch < 0x7F && ch != '"'; }))
    c.name = name;
  o.timing = c;
}

// "WxH" or "WxH@HZ", the refresh a plain decimal number.
void applyGenerate(const std::string& text, ModeOptions& o) {
  const std::string arg = sizeText(text);
  const size_t at = arg.find('@');
  auto [w, h] = split(arg.substr(0, at), 'x', "--generate", "WIDTHxHEIGHT[@HZ]");
  GenerateRequest r;
  r.width = wholeNumber(w, 1, MAX_PICTURE, "--generate width");
  r.height = wholeNumber(h, 1, MAX_LINES, "--generate height");
  if (at != std::string::npos) {
    const std::string hz = arg.substr(at + 1);
    char* end = nullptr;
    errno = 0;
    // The character test below rules out signs, exponents, hex, inf and nan. The end pointer
    // catches what is left, such as "59.9.4", where strtod stops at the second point, and "0"
    // falls to the last condition.
    r.refresh = std::strtod(hz.c_str(), &end);
    if (hz.empty() || hz.find_first_not_of("0123456789.") != std::string::npos || end != hz.c_str() + hz.size() ||
        errno != 0 || !(r.refresh > 0))
      fail("--generate: refresh '" + shown(hz) + "' is not a rate in Hz above 0");
  }
  o.generate = r;
}

// Zero is allowed for both parts; finishModeOptions reads 0x0 as no picture given and may then
// fill it in.
void applyDisplay(const std::string& arg, ModeOptions& o) {
  auto [w, h] = split(sizeText(arg), 'x', "--display", "COLUMNSxLINES");
  o.host.displayColumns = wholeNumber(w, 0, MAX_PICTURE, "--display columns");
  o.host.displayLines = wholeNumber(h, 0, MAX_PICTURE, "--display lines");
}

void applyOffset(const std::string& arg, ModeOptions& o) {
  auto [x, y] = split(arg, ',', "--offset", "X,Y");
  o.host.xOffset = wholeNumber(x, 0, MAX_PICTURE, "--offset x");
  o.host.yOffset = wholeNumber(y, 0, MAX_PICTURE, "--offset y");
}

// No bound narrower than int's is set here for the two centring options; negative values move the
// other way.
void applyCenterX(const std::string& v, ModeOptions& o) { o.host.centerX = wholeNumber(v, INT_MIN, INT_MAX, "--center-x"); }
void applyCenterY(const std::string& v, ModeOptions& o) { o.host.centerY = wholeNumber(v, INT_MIN, INT_MAX, "--center-y"); }
void applyThresholdHigh(const std::string& v, ModeOptions& o) {
  o.host.thresholdHigh = switchValue(v, "threshold-high");
}
void applyThresholdLow(const std::string& v, ModeOptions& o) { o.host.thresholdLow = switchValue(v, "threshold-low"); }
void applyPciBurst(const std::string& v, ModeOptions& o) {
  o.host.pciBurstZeroWait = switchValue(v, "pci-burst-zero-wait");
}
void applyDramOneCycle(const std::string& v, ModeOptions& o) {
  o.host.dramOneCycleWrite = switchValue(v, "dram-one-cycle-write");
}

// Repeated, each adds ranges to one multi-sync monitor.
void applyMonitor(const std::string& arg, ModeOptions& o) {
  if (!o.monitor) o.monitor.emplace();
  std::string error;
  if (!addMonitor(arg, *o.monitor, error)) fail("--monitor: " + error);
}

// "-1" passes the character test and is turned down by the range test, whose message names the
// limits.
void applyTolerance(const std::string& text, ModeOptions& o) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // Decimal only, an exponent allowed: strtod alone would also take hex, inf and nan.
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos ||
      end != text.c_str() + text.size() || errno != 0 || !std::isfinite(v))
    fail("--tolerance: '" + shown(text) + "' is not a percentage");
  // A few per cent, as X servers allow: a wider one would switch the
  // monitor's protection off. Going past the monitor is what --force is for.
  if (v < 0 || v > SIS6326_MONITOR_MAX_TOLERANCE)
    fail("--tolerance: " + shown(text) + " is out of range (0 to " + std::to_string(int(SIS6326_MONITOR_MAX_TOLERANCE)) +
         "); to set a mode outside the monitor's range, give lowmode --force");
  o.tolerancePercent = v;
  // Recorded apart from the value, because finishModeOptions generates with a tolerance of 0
  // unless one was really given, whatever default tolerancePercent holds.
  o.toleranceGiven = true;
}

void applyPorchTuning(const std::string& v, ModeOptions& o) {
  o.porchTuning = wholeNumber(v, 0, SIS6326_PORCH_TUNING_MAX, "--porch-tuning");
}
void applyExactRefresh(const std::string& v, ModeOptions& o) { o.exactRefresh = switchValue(v, "exact-refresh"); }
void applyRotate(const std::string& v, ModeOptions& o) { o.rotate = switchValue(v, "rotate"); }
void applyFallback(const std::string& v, ModeOptions& o) {
  if (v == "crop")
    o.fallback = SIS6326_FALLBACK_CROP;
  else if (v == "letterbox")
    o.fallback = SIS6326_FALLBACK_LETTERBOX;
  else
    fail("--fallback: '" + shown(v) + "' is not crop or letterbox");
}

// Checked where it is set, through the BIOS.
void applyVbe(const std::string& v, ModeOptions& o) { o.vbe = v; }

void applyPattern(const std::string& arg, ModeOptions& o) {
  picture::Pattern p{};
  if (!picture::parsePattern(arg, p))
    fail("--pattern: '" + shown(arg) + "' is not a pattern (" + picture::patternNames() + ")");
  o.pattern = p;
}

// configLocation takes an empty name as no --config at all, so "--config=" would quietly lead to
// another file if it were not refused here.
void applyConfig(const std::string& v, ModeOptions& o) {
  if (v.empty()) fail("--config: needs a file name");
  o.configPath = v;
}

void applyProfile(const std::string& v, ModeOptions& o) {
  if (!validProfileName(v))
    fail("--profile: '" + shown(v) + "' is not a profile name (letters, digits, '_', '-', '.')");
  o.profile = v;
}

// These three only raise a flag; acting on it is up to the caller.
void applyProfiles(const std::string&, ModeOptions& o) { o.listProfiles = true; }
void applyHelp(const std::string&, ModeOptions& o) { o.help = true; }
void applyVersion(const std::string&, ModeOptions& o) { o.version = true; }

// The help below names the selector codes and the character grid in words.
static_assert(std::size(SELECTOR_CODES) == 5 && SELECTOR_CODES[0].code == 15 && SELECTOR_CODES[1].code == 24 &&
                  SELECTOR_CODES[2].code == 31 && SELECTOR_CODES[3].code == 35 && SELECTOR_CODES[4].code == 93,
              "--selector's help lists the codes");
static_assert(CHAR_PIXELS == 8, "--timing's help names the 8-pixel character grid");

using A = Argument;
// Rows run name, id, argument, inProfile, apply, short letter, value label, help. The table order
// is also the order in which profileOptions writes a profile. A new name can make an abbreviation
// ambiguous that worked before. The monitor and tolerance rows have inProfile false, yet a profile
// may hold them: checkConfigOption and profileOptions name them as exceptions. Line breaks in a
// help text are indented by optionHelp, so the texts carry no leading spaces of their own.
constexpr OptionSpec SHARED[] = {
    {"size", OPT_SIZE, A::Required, true, applySize, 0, "WxH", "a mode of this size; 0x0 takes it from --display"},
    {"24khz", OPT_24KHZ, A::None, true, apply24KHz, 0, nullptr, "allow the 24 kHz class besides 15 kHz"},
    {"selector", OPT_SELECTOR, A::Required, true, applySelector, 0, "N",
     "raw frequency-class selector: two digits per class,\n"
     "15 24 31 35 93 (2415: 15 and 24 kHz); the size then\n"
     "comes from --display"},
    {"mode", OPT_MODE, A::Required, true, applyMode, 0, "NAME",
     "a catalogue mode by name (640x480i, 400x304, 400x304h;\n"
     "--list shows them all)"},
    {"timing", OPT_TIMING, A::Required, true, applyTiming, 0, "MODELINE",
     "an X11 modeline of your own, with or without the\n"
     "Modeline keyword and name ('6.7 320 336 368 424 240\n"
     "244 247 263 -HSync -VSync'), on the chip's nearest\n"
     "clock and 8-pixel character grid"},
    {"generate", OPT_GENERATE, A::Required, true, applyGenerate, 0, "WxH[@HZ]",
     "a mode generated for that size and refresh (default\n"
     "60 Hz) inside the --monitor range (default\n"
     "generic_15), which the run is checked against"},
    {"display", OPT_DISPLAY, A::Required, true, applyDisplay, 0, "WxH", "the picture the host draws"},
    {"offset", OPT_OFFSET, A::Required, true, applyOffset, 0, "X,Y", "its place in display memory"},
    {"center-x", OPT_CENTER_X, A::Required, true, applyCenterX, 0, "N", "move the horizontal sync by N pixels"},
    {"center-y", OPT_CENTER_Y, A::Required, true, applyCenterY, 0, "N", "move the vertical sync by N lines"},
    {"threshold-high", OPT_THRESHOLD_HIGH, A::None, true, applyThresholdHigh, 0, nullptr, "FIFO high threshold to 7"},
    {"threshold-low", OPT_THRESHOLD_LOW, A::None, true, applyThresholdLow, 0, nullptr, "FIFO low threshold to 2"},
    {"pci-burst-zero-wait", OPT_PCI_BURST, A::None, true, applyPciBurst, 0, nullptr,
     "enable PCI burst write zero-wait"},
    {"dram-one-cycle-write", OPT_DRAM_ONE_CYCLE, A::None, true, applyDramOneCycle, 0, nullptr,
     "enable the DRAM controller's one-cycle write"},
    {"monitor", OPT_MONITOR, A::Required, false, applyMonitor, 0, "PRESET|RANGE",
     "check the signal against a monitor: a preset, in\n"
     "any case (generic_15 arcade_15 arcade_15ex ntsc pal\n"
     "arcade_25 arcade_31 arcade_15_25 arcade_15_31\n"
     "arcade_15_25_31 m2929 d9800 d9400 d9200 k7000 k7131\n"
     "m3129 h9110 polo pstar ms2930 ms929 r666b pc_31_120\n"
     "pc_70_120), or a 14-field range 'HfreqMin-HfreqMax,\n"
     "VfreqMin-VfreqMax, HFrontPorch, HSyncPulse, HBackPorch,\n"
     "VFrontPorch, VSyncPulse, VBackPorch, HSyncPol, VSyncPol,\n"
     "ProgressiveLinesMin, ProgressiveLinesMax,\n"
     "InterlacedLinesMin, InterlacedLinesMax' (Hz, us, ms,\n"
     "polarity 0 = negative, interlaced lines per frame,\n"
     "a line pair 0, 0 takes no such modes), also as a\n"
     "'crt_range0 ...' line; several ranges separated by\n"
     "';' or repeated --monitor make a multi-sync monitor\n"
     "that takes a signal fitting any one of them"},
    {"tolerance", OPT_TOLERANCE, A::Required, false, applyTolerance, 0, "PERCENT",
     "how far a rate may lie outside the monitor's range\n"
     "and still be near (default 1, at most 5; 0: strict)"},
    {"vbe", OPT_VBE, A::Required, true, applyVbe, 0, "MODE",
     "set a VESA mode through the chip's BIOS before the\n"
     "driver runs: a number (101, 103, 111, 112) or\n"
     "WIDTHxHEIGHTxBITS (800x600x8)"},
    {"pattern", OPT_PATTERN, A::Required, true, applyPattern, 0, "NAME",
     "draw grid, bars, circles or solid into the host's\n"
     "picture in display memory"},
    {"config", OPT_CONFIG, A::Required, false, applyConfig, 0, "FILE",
     "the file to use (else $LOWSCAN_INI, else the one\n"
     "beside the program on DOS, or\n"
     "$XDG_CONFIG_HOME/lowscan/lowscan.ini on Linux)"},
    {"profile", OPT_PROFILE, A::Required, false, applyProfile, 0, "NAME",
     "the options of [profile NAME], under the ones given\n"
     "here, and the file's [monitor] where --monitor is not\n"
     "given"},
    {"profiles", OPT_PROFILES, A::None, false, applyProfiles, 0, nullptr, "list the profiles"},
    {"help", OPT_HELP, A::None, false, applyHelp, 0, nullptr, "show this help"},
    {"version", OPT_VERSION, A::None, false, applyVersion, 0, nullptr, "show the version"},
    {"porch-tuning", OPT_PORCH_TUNING, A::Required, true, applyPorchTuning, 0, "N",
     "with --generate: characters the horizontal blanking\n"
     "may lie from the monitor's preference (0-16,\n"
     "default 1)"},
    {"exact-refresh", OPT_EXACT_REFRESH, A::None, true, applyExactRefresh, 0, nullptr,
     "with --generate: refuse a refresh the monitor cannot\n"
     "take instead of making its nearest"},
    {"fallback", OPT_FALLBACK, A::Required, true, applyFallback, 0, "crop|letterbox",
     "with --generate: a height between the progressive\n"
     "maximum and the interlaced minimum (default: crop\n"
     "only when --display's lines survive it)"},
    {"rotate", OPT_ROTATE, A::None, true, applyRotate, 0, nullptr,
     "with --generate: the picture on its side (WxH as HxW)"},
};

// The request options: one of them picks the mode.
constexpr int REQUESTS[] = {OPT_SIZE, OPT_SELECTOR, OPT_MODE, OPT_TIMING, OPT_GENERATE};

// The clash test in checkModeRequest and the merge in profileThenCommandLine both go by this list,
// so a new option that picks the mode has to be entered in REQUESTS.
bool isRequest(int id) {
  for (int r : REQUESTS)
    if (r == id) return true;
  return false;
}

// The pointer leads into the constant table and stays good for the whole run, so Given entries can
// keep it.
const OptionSpec* sharedById(int id) {
  for (const OptionSpec& s : SHARED)
    if (s.id == id) return &s;
  return nullptr;
}

}  // namespace

// A modeline comes before a generated mode, and without either the result is null. The pointer
// leads into this record: it is no longer good once the record is gone or assigned anew, as
// useConfig does for a profile.
const SiS6326Mode* ModeOptions::customMode() const {
  return timing ? &timing->mode : generated ? &generated->mode.mode : nullptr;
}

std::span<const OptionSpec> sharedOptions() { return SHARED; }

// Exact names only: the abbreviations the command line accepts do not work for the keys of a
// profile.
const OptionSpec* findSharedOption(const std::string& name) {
  for (const OptionSpec& s : SHARED)
    if (name == s.name) return &s;
  return nullptr;
}

std::string optionName(const OptionSpec& spec) { return std::string("--") + spec.name; }

namespace {
constexpr size_t HELP_COLUMN = 27;  // where the text starts: two spaces, then the 25 of the option
}

// "  --size WxH" is 12 characters long and gets 15 spaces, so its text starts at column 27. "
// --fallback crop|letterbox" already takes 27 and gets two spaces, so its first line starts at 29
// and the following ones at 27. ADDITION is appended to the row's own help and indented in the
// same way.
std::string optionHelp(const OptionSpec& spec, const std::string& addition) {
  std::string label = optionName(spec);
  if (spec.id == OPT_HELP) label = "-h, " + label + ", /?";  // the scanner takes both for --help
  if (spec.shortName) label = std::string("-") + spec.shortName + ", " + label;
  // An optional value is shown as "[=VALUE]" because the scan accepts it only after '=' and never
  // takes the next word for it.
  if (spec.value) label += spec.argument == Argument::Optional ? std::string("[=") + spec.value + "]"
                                                                : std::string(" ") + spec.value;
  std::string text = "  " + label;
  // A label too long for the column keeps two spaces before its text.
  text.append(text.size() + 2 <= HELP_COLUMN ? HELP_COLUMN - text.size() : 2, ' ');
  for (char ch : std::string(spec.help ? spec.help : "") + addition) {
    text += ch;
    if (ch == '\n') text.append(HELP_COLUMN, ' ');
  }
  return text + "\n";
}

// Shared rows are searched first, so a row in OWN with a shared id would never be found; a tool's
// own ids have to start at OPT_OWN.
const OptionSpec* optionById(int id, std::span<const OptionSpec> own) {
  if (const OptionSpec* s = sharedById(id)) return s;
  for (const OptionSpec& s : own)
    if (s.id == id) return &s;
  return nullptr;
}

std::string optionHelp(int id, std::span<const OptionSpec> own, const std::string& addition) {
  const OptionSpec* s = optionById(id, own);
  return s ? optionHelp(*s, addition) : "";
}

bool isGiven(const std::vector<Given>& given, int id) {
  for (const Given& g : given)
    if (g.spec->id == id) return true;
  return false;
}

namespace {

// Stops at the first error and returns its message in error, with the options read before it still
// in given. Values are not checked here, only whether an option takes or needs one.
CommandLine scan(int argc, char** argv, const std::vector<const OptionSpec*>& all) {
  CommandLine out;
  const OptionSpec* help = sharedById(OPT_HELP);
  // Refusing it after the loop means that a bad option further on is the one reported. Later
  // operands are not kept.
  std::string operand;  // the first, refused once the options are read
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string word = argv[i];
      if (word == "--") {
        // Whatever follows "--" is an operand and is refused like any other; a "--" at the very
        // end is accepted.
        if (operand.empty() && i + 1 < argc) operand = argv[i + 1];
        break;
      }
      if (word == "/?") {
        out.given.push_back({help, "", false});
        continue;
      }
      // A lone "-" counts as an operand.
      if (word.size() < 2 || word[0] != '-') {
        if (operand.empty()) operand = word;
        continue;
      }
      if (word[1] != '-') {
        // A cluster of short options (-h, and a program's own letters); one
        // that takes a value takes the rest of the word, or the next word.
        for (size_t k = 1; k < word.size(); ++k) {
          // The letter h means help unless a row in the list claims it as its short name, which
          // then takes over.
          const OptionSpec* spec = word[k] == 'h' ? help : nullptr;
          for (const OptionSpec* s : all)
            if (s->shortName && s->shortName == word[k]) spec = s;
          if (!spec) fail("unknown option '-" + shown(std::string(1, word[k])) + "'");
          Given g{spec, "", false};
          if (spec->argument == Argument::Required) {
            if (k + 1 < word.size()) {
              // With a letter x that needs a value, "-x5" and "-x 5" give the same value.
              g.value = word.substr(k + 1);
            } else {
              if (i + 1 >= argc) fail("option '-" + std::string(1, word[k]) + "' needs a value");
              g.value = argv[++i];
            }
            g.hasValue = true;
            out.given.push_back(g);
            // The rest of the word was the value, so it must not be read as more letters.
            break;
          }
          out.given.push_back(g);
        }
        continue;
      }
      const size_t eq = word.find('=');
      // In "--size=320x240" the '=' is at 6, which leaves the four characters "size". Only the
      // first '=' divides, so a value may contain others.
      const std::string name = word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      // An exact name, else the one name it abbreviates.
      const OptionSpec* spec = nullptr;
      int candidates = 0;
      for (const OptionSpec* s : all) {
        // An exact name ends the search and sets the count back to 1. Without this "--profile"
        // would be ambiguous, being also the start of "--profiles"; "--prof" fits both and is
        // refused.
        if (name == s->name) {
          spec = s;
          candidates = 1;
          break;
        }
        if (!name.empty() && std::strncmp(s->name, name.c_str(), name.size()) == 0) {
          spec = s;
          ++candidates;
        }
      }
      if (candidates != 1) fail("unknown or ambiguous option '" + shown(word) + "'");
      Given g{spec, "", false};
      if (eq != std::string::npos) {
        // Even "--24khz=yes" is refused here: the yes and no words are for profiles.
        if (spec->argument == Argument::None) fail("option '" + optionName(*spec) + "' takes no value");
        g.value = word.substr(eq + 1);
        g.hasValue = true;
      } else if (spec->argument == Argument::Required) {
        if (i + 1 >= argc) fail("option '" + optionName(*spec) + "' needs a value");
        // The next word is taken as it is, even with a leading '-', so that "--center-x -4" works.
        g.value = argv[++i];
        g.hasValue = true;
      }
      out.given.push_back(g);
    }
    if (!operand.empty()) fail("unexpected argument '" + shown(operand) + "'");
  } catch (const OptionFailure& f) {
    out.error = f.message;
  }
  return out;
}

}  // namespace

// The Given entries point at the rows of OWN, so the array behind the span has to outlive the
// returned CommandLine.
CommandLine scanCommandLine(int argc, char** argv, std::span<const OptionSpec> own) {
  std::vector<const OptionSpec*> all;
  for (const OptionSpec& s : SHARED) all.push_back(&s);
  for (const OptionSpec& s : own) all.push_back(&s);
  return scan(argc, argv, all);
}

// For a program that takes none of the mode options: of the shared ones only --help and --version
// are known, and the rest are refused as unknown. OWN has to outlive the result here too.
CommandLine scanOwnCommandLine(int argc, char** argv, std::span<const OptionSpec> own) {
  std::vector<const OptionSpec*> all{sharedById(OPT_HELP), sharedById(OPT_VERSION)};
  for (const OptionSpec& s : own) all.push_back(&s);
  return scan(argc, argv, all);
}

// Ids from OPT_OWN up belong to the tool, which has to act on them itself; they are passed over
// here without an error.
void applyOption(const Given& given, ModeOptions& options) {
  if (given.spec->apply && given.spec->id < OPT_OWN) given.spec->apply(given.value, options);
}

// Rows are compared, not values, so the same request given twice passes, and the later one counts
// when applied. --24khz remains allowed beside --size and --selector. Throws OptionFailure at the
// first clash.
void checkModeRequest(const std::vector<Given>& given) {
  const OptionSpec* request = nullptr;
  for (const Given& g : given) {
    if (!isRequest(g.spec->id)) continue;
    if (request && request != g.spec)
      fail(optionName(*request) + " and " + optionName(*g.spec) + " both request the mode; give one");
    request = g.spec;
  }
  if (isGiven(given, OPT_MODE) && isGiven(given, OPT_24KHZ))
    fail("--mode already sets the line-rate class; drop --24khz");
  if (isGiven(given, OPT_TIMING) && isGiven(given, OPT_24KHZ))
    fail("--timing sets the line rate itself; drop --24khz");
  if (isGiven(given, OPT_GENERATE) && isGiven(given, OPT_24KHZ))
    fail("--generate takes the line rate from the monitor; drop --24khz");
}

// Generated once the whole command line is read, for the monitor it names
// (generic_15 when none), which the run is then checked against. A
// multi-sync monitor gets the mode of its best range (the generator's
// choice); when none can make it, each range's reason is given, and the
// refusal is the monitor's (exit 1), not bad input.
// The generator keeps inside the range unless a tolerance is given
// (--tolerance, or [monitor]'s): the default tolerance is for judging a
// signal, not for making one.
void finishModeOptions(ModeOptions& o, const std::vector<Given>&) {
  if (!o.generate) return;
  if (!o.monitor) {
    Monitor generic;
    std::string error;
    addMonitor(DEFAULT_GENERATE_MONITOR, generic, error);
    // Stored in the record, not just used here, so that the later check judges the signal by the
    // same monitor.
    o.monitor = generic;
  }
  SiS6326GenerateOptions options;
  // The library's defaults come first, so that a field not set below has a defined value.
  SiS6326_DefaultGenerateOptions(&options);
  options.tolerance_percent = o.toleranceGiven ? o.tolerancePercent : 0;
  options.porch_tuning = o.porchTuning;
  options.exact_refresh = o.exactRefresh ? 1 : 0;
  options.fallback = o.fallback;
  options.rotate = o.rotate ? 1 : 0;
  // This is 0 when --display was not given.
  options.picture_lines = o.host.displayLines;
  GeneratedMode g{*o.generate, {}};
  char why[SIS6326_TIMING_ERROR_SIZE] = "";
  if (!SiS6326_GenerateModeForMonitor(g.request.width, g.request.height, g.request.refresh, &o.monitor->ranges,
                                      &options, &g.mode, why, sizeof why))
    throw OptionFailure{std::string("--generate: ") + why, true};
  // A cropped or letterboxed picture is centred in the mode by its own size.
  if ((g.mode.compromises & (SIS6326_GENERATED_CROPPED | SIS6326_GENERATED_LETTERBOXED)) &&
      o.host.displayColumns == 0 && o.host.displayLines == 0) {
    o.host.displayColumns = g.mode.picture_width;
    o.host.displayLines = g.mode.picture_height;
  }
  o.generated = g;
}

// The profile's options come first and the command line's last, so applying the list in order lets
// the command line win. With "mode = 400x304" and "center-x = 4" in the profile and --size 320x240
// given, the mode is dropped and the list is center-x, then size.
std::vector<Given> profileThenCommandLine(const Profile& profile, const std::vector<Given>& commandLine) {
  bool requested = false;
  for (const Given& g : commandLine) requested = requested || isRequest(g.spec->id);
  std::vector<Given> merged;
  for (const ProfileOption& p : profile.options) {
    const OptionSpec* spec = findSharedOption(p.name);
    if (!spec) continue;  // the file's reader refused it already
    // A request on the command line replaces the profile's as a whole. Its --24khz goes too, as it
    // belongs to the old request and checkModeRequest would refuse it beside --mode, --timing or
    // --generate.
    if (requested && (isRequest(spec->id) || spec->id == OPT_24KHZ)) continue;
    // Applying the command line later would be enough for most options, but --monitor adds ranges,
    // so the profile's monitor has to be left out to be replaced.
    if (isGiven(commandLine, spec->id)) continue;
    merged.push_back({spec, p.value, true});
  }
  merged.insert(merged.end(), commandLine.begin(), commandLine.end());
  return merged;
}

// Serves as the OptionCheck for reading and saving the file. The value goes through the same apply
// function as on the command line, into a record that is then thrown away, so both accept the same
// values. It sees one option at a time; clashes between options are for checkModeRequest.
std::string checkConfigOption(const std::string& name, const std::string& value) {
  const OptionSpec* spec = findSharedOption(name);
  const bool monitorKey = name == "monitor" || name == "tolerance";
  if (!spec || (!spec->inProfile && !monitorKey)) return "'" + shown(name) + "' is not an option a profile can hold";
  try {
    ModeOptions scratch;
    spec->apply(value, scratch);
  } catch (const OptionFailure& f) {
    return safeMessage(f.message);
  }
  return "";
}

// Reduces a list of options to what a profile stores, at most one entry for each name, in table
// order. Options such as --config, --profile and --help are left out. The line number is 0, as the
// entries come from no line of a file.
std::vector<ProfileOption> profileOptions(const std::vector<Given>& given) {
  std::vector<ProfileOption> out;
  for (const OptionSpec& s : SHARED) {
    if (!s.inProfile && s.id != OPT_MONITOR && s.id != OPT_TOLERANCE) continue;
    // The last value given counts, as when the options are applied; every
    // monitor counts, each adding its ranges.
    const Given* last = nullptr;
    std::string monitors;
    for (const Given& g : given)
      if (g.spec->id == s.id) {
        last = &g;
        // A key may stand only once in a profile, so --monitor arcade_15 --monitor pal becomes
        // "arcade_15; pal", which addMonitor reads as several ranges.
        monitors += (monitors.empty() ? "" : "; ") + g.value;
      }
    if (!last) continue;
    if (s.argument == Argument::None) {
      if (!switchValue(last->value, s.name)) continue;  // off is the default: nothing to keep
      out.push_back({s.name, "yes", 0});
    } else {
      out.push_back({s.name, s.id == OPT_MONITOR ? monitors : last->value, 0});
    }
  }
  return out;
}

// Treats the held options as a nameless profile, so saving follows the same rules of replacement
// as running. Held "size = 320x240" and "center-x = 4" with --center-x 6 given are saved as size
// 320x240 and center-x 6.
std::vector<ProfileOption> mergedProfile(const std::vector<ProfileOption>& held, const std::vector<Given>& given) {
  return profileOptions(profileThenCommandLine(Profile{"", 0, held}, given));
}

// GIVEN has to be the merged list, not just the command line, or a monitor from the profile would
// go unseen and the file's ranges would be added to it.
void applyConfigMonitor(const Config& config, const std::vector<Given>& given, ModeOptions& options) {
  // A monitor given, by a profile or the command line, replaces the file's;
  // the file's tolerance goes with the file's monitor.
  if (!config.monitor || isGiven(given, OPT_MONITOR)) return;
  applyMonitor(config.monitor->text, options);
  // A tolerance given is already in the record, and applying the file's now would overwrite it.
  if (config.tolerance && !isGiven(given, OPT_TOLERANCE)) applyTolerance(config.tolerance->text, options);
}

std::string profilesText(const Config& config) {
  if (config.profiles.empty())
    return "no profiles in " + (config.path.empty() ? std::string("lowscan.ini") : config.path) + "\n";
  std::string text = "profiles in " + config.path + ":\n";
  for (const Profile& p : config.profiles) {
    std::string line;
    for (const ProfileOption& o : p.options) {
      const OptionSpec* spec = findSharedOption(o.name);
      line += " --" + o.name;
      // Values are quoted because some, like a modeline, contain spaces. A line reads "  pacman:
      // --mode '400x304' --center-x '4'".
      if (spec && spec->argument != Argument::None) line += " '" + o.value + "'";
    }
    text += "  " + p.name + ":" + (line.empty() ? " (no options)" : line) + "\n";
  }
  return text;
}

// Expects the command line to be applied to options already. On false, use.error holds the reason,
// and use.hint is set where there is advice to give. Generated modes are not made here:
// finishModeOptions has to follow, once the monitor is settled.
bool useConfig(const Surroundings& where, const std::vector<Given>& commandLine, ModeOptions& options,
               ConfigUse& use, bool mayBeNew) {
  // Set before anything can fail, so without a profile the merged list is simply the command line.
  use.merged = commandLine;
  const ConfigLocation at = configLocation(where, options.configPath);
  FileError error;
  // A file the user named has to exist, unless mayBeNew says that it may still be created. With no
  // path at all nothing is loaded and the config stays empty, so a profile asked for is then
  // reported as not found.
  if (!at.path.empty() && !loadConfig(at.path, at.named && !mayBeNew, checkConfigOption, use.config, error)) {
    use.error = error.str();
    use.hint = "Mend the file, or name another with --config FILE.";
    return false;
  }
  try {
    if (!options.profile.empty()) {
      const Profile* p = use.config.profile(options.profile);
      if (!p) {
        use.error = "no profile '" + options.profile + "' in " +
                    (use.config.found ? use.config.path : std::string("lowscan.ini"));
        use.hint = "'--profiles' lists the profiles there are.";
        return false;
      }
      // The record is made again from the profile's options and the command
      // line's. What a tool's own option set in it stays: a report-only run
      // is report only whatever the profile holds.
      use.merged = profileThenCommandLine(*p, commandLine);
      const int reportOnly = options.host.infoOnly;
      // The command line is already in the old record, and applying it again on top would add its
      // --monitor ranges twice. infoOnly is the one field carried over, so another field that a
      // tool's own option sets would have to be saved and put back in the same way.
      options = ModeOptions{};
      options.host.infoOnly = reportOnly;
      for (const Given& g : use.merged) applyOption(g, options);
    }
    // Comes after the profile's options, so that use.merged and the record already show whether a
    // monitor or tolerance was given.
    applyConfigMonitor(use.config, use.merged, options);
  } catch (const OptionFailure& f) {
    use.error = f.message;
    return false;
  }
  return true;
}

}  // namespace lowscan::tool
