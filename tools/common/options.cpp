/*
 * Turns command-line words and profile entries into settings in ModeOptions, driven by one table
 * whose rows name the function that parses each value. scanCommandLine only collects option and
 * value pairs; profileThenCommandLine puts a profile's entries in front of them, and applyOption
 * then runs the row's function, so that a later value replaces an earlier one for most options.
 * Bad input throws OptionFailure. scanCommandLine and checkConfigOption catch it and hand back the
 * message, while applyOption, checkModeRequest and applyConfigMonitor let it reach their caller.
 */
#include "common/options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sim/run.h"

namespace lowscan::tool {

namespace {

// Bounds of the numbers the options take. Sizes and positions stay small
// enough that the driver's 32-bit address arithmetic cannot overflow.
constexpr int MIN_MODE_WIDTH = 100, MAX_MODE_WIDTH = 1500;  // what the driver takes as a width
constexpr int MAX_LINES = 2048;                             // the line counter's range
constexpr int MAX_PICTURE = 4096;

// Never returns, which is why functions with a result, such as switchValue, can end in a call to
// it.
[[noreturn]] void fail(const std::string& message) { throw OptionFailure{message}; }

// Checks the characters before converting, because strtol alone would skip leading blanks and stop
// quietly at junk, reading "12x" as 12. One leading sign is allowed. The bounds lo and hi are both
// accepted.
int toInt(const std::string& text, long lo, long hi, const std::string& what) {
  bool digits = !text.empty();
  for (size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') digits = false;
  if (!digits || text == "-" || text == "+") fail(what + ": '" + text + "' is not a whole number");
  errno = 0;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  // Where long is no wider than int, an overflowing number comes back clamped to the int limit and
  // would pass the comparison with hi; only errno tells it apart.
  if (errno == ERANGE || v < lo || v > hi)
    fail(what + ": " + text + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
  return int(v);
}

// "AxB" or "A,B": both parts present.
std::pair<std::string, std::string> split(const std::string& text, char sep, const std::string& what,
                                          const char* form) {
  // Cuts at the first separator: "640x480" gives "640" and "480", while "x480" and "640x" fail. A
  // further separator stays in the second part, so "640x480x2" yields "480x2", which toInt then
  // refuses.
  const size_t at = text.find(sep);
  if (at == std::string::npos || at == 0 || at + 1 == text.size())
    fail(what + ": expected " + form + ", got '" + text + "'");
  return {text.substr(0, at), text.substr(at + 1)};
}

// A switch is on given bare on the command line; in a profile it says so.
int switchValue(const std::string& value, const char* name) {
  // Words are compared exactly, in lower case only: "Yes" is refused, not taken as on.
  static const char* const ON[] = {"", "yes", "on", "true", "1"};
  static const char* const OFF[] = {"no", "off", "false", "0"};
  for (const char* w : ON)
    if (value == w) return 1;
  for (const char* w : OFF)
    if (value == w) return 0;
  fail(std::string("--") + name + ": '" + value + "' is not yes or no");
}

// Parses both numbers over the full int range so that the checks here can give their own messages.
// Only 0x0 as a pair skips the limits: 0x480 fails on its width. Nothing is stored until both
// numbers have passed.
void applySize(const std::string& arg, ModeOptions& o) {
  auto [w, h] = split(arg, 'x', "--size", "WIDTHxHEIGHT");
  const int width = toInt(w, INT_MIN, INT_MAX, "--size width");
  const int height = toInt(h, INT_MIN, INT_MAX, "--size height");
  // 0x0 takes the size from the host's picture; anything else is a size.
  if (!(width == 0 && height == 0)) {
    if (width < MIN_MODE_WIDTH || width > MAX_MODE_WIDTH)
      fail("--size width: " + w + " is out of range (" + std::to_string(MIN_MODE_WIDTH) + " to " +
           std::to_string(MAX_MODE_WIDTH) + ", or 0x0; a frequency-class selector goes with --selector)");
    if (height < 1 || height > MAX_LINES)
      fail("--size height: " + h + " is out of range (1 to " + std::to_string(MAX_LINES) + ")");
  }
  o.host.gfxWidth = width;
  o.host.gfxHeight = height;
}

void apply24KHz(const std::string& v, ModeOptions& o) { o.host.use24KHz = switchValue(v, "24khz"); }

// Stores into the same field as the width of --size, so a value that would read as a width must be
// refused: 640 fails, 50 is kept. The height is left alone.
void applySelector(const std::string& arg, ModeOptions& o) {
  const int v = toInt(arg, INT_MIN, INT_MAX, "--selector");
  if (v >= MIN_MODE_WIDTH && v <= MAX_MODE_WIDTH) fail("--selector: " + arg + " is a mode width, not a selector (use --size)");
  o.host.gfxWidth = v;
}

void applyMode(const std::string& arg, ModeOptions& o) {
  const CatalogueMode* m = findMode(arg);
  if (!m) fail("--mode: no catalogue mode is named '" + arg + "' (see lowscan-sim --list)");
  requestMode(*m, o.host);
}

// Parsed and built here, so that a modeline the chip cannot make stops the
// run before anything happens.
void applyTiming(const std::string& arg, ModeOptions& o) {
  // Filled in a local copy, so that options.timing is set only once both steps have succeeded. The
  // build runs only on a modeline that parsed.
  CustomTiming c{};
  char why[SIS6326_TIMING_ERROR_SIZE];
  if (!SiS6326_ParseModeline(arg.c_str(), &c.requested, why, sizeof why) ||
      !SiS6326_BuildMode(&c.requested, &c.mode, why, sizeof why))
    fail(std::string("--timing: ") + why);
  o.timing = c;
}

void applyDisplay(const std::string& arg, ModeOptions& o) {
  auto [w, h] = split(arg, 'x', "--display", "COLUMNSxLINES");
  o.host.displayColumns = toInt(w, 0, MAX_PICTURE, "--display columns");
  o.host.displayLines = toInt(h, 0, MAX_PICTURE, "--display lines");
}

void applyOffset(const std::string& arg, ModeOptions& o) {
  auto [x, y] = split(arg, ',', "--offset", "X,Y");
  o.host.xOffset = toInt(x, 0, MAX_PICTURE, "--offset x");
  o.host.yOffset = toInt(y, 0, MAX_PICTURE, "--offset y");
}

void applyCenterX(const std::string& v, ModeOptions& o) { o.host.centerX = toInt(v, INT_MIN, INT_MAX, "--center-x"); }
void applyCenterY(const std::string& v, ModeOptions& o) { o.host.centerY = toInt(v, INT_MIN, INT_MAX, "--center-y"); }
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
  // Created on first use only; a later --monitor finds it there and adds to it.
  if (!o.monitor) o.monitor.emplace();
  std::string error;
  if (!addMonitor(arg, *o.monitor, error)) fail("--monitor: " + error);
}

// The character check shuts out forms strtod would take: signs, exponents, hex, "inf" and "nan".
// That also rules out negative values, so only the upper limit is tested. The end check catches
// what is left, such as "1.2.3", where strtod stops after 1.2, or a lone point, where it converts
// nothing.
void applyTolerance(const std::string& text, ModeOptions& o) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
      end != text.c_str() + text.size() || errno != 0 || !std::isfinite(v))
    fail("--tolerance: '" + text + "' is not a percentage");
  if (v > 100) fail("--tolerance: " + text + " is out of range (0 to 100)");
  o.tolerancePercent = v;
}

void applyConfig(const std::string& v, ModeOptions& o) {
  if (v.empty()) fail("--config: needs a file name");
  o.configPath = v;
}

void applyProfile(const std::string& v, ModeOptions& o) {
  if (!validProfileName(v)) fail("--profile: '" + v + "' is not a profile name (letters, digits, '_', '-', '.')");
  o.profile = v;
}

void applyProfiles(const std::string&, ModeOptions& o) { o.listProfiles = true; }

// A null value name marks a switch that takes no argument, and a null function an option that
// changes no settings. The flag says whether profileOptions may save the option to a profile. Row
// order is the order profileOptions writes in. Parsed options point at these rows, which live as
// long as the program.
constexpr OptionSpec SHARED[] = {
    {"size", OPT_SIZE, "WxH", true, applySize},
    {"24khz", OPT_24KHZ, nullptr, true, apply24KHz},
    {"selector", OPT_SELECTOR, "N", true, applySelector},
    {"mode", OPT_MODE, "NAME", true, applyMode},
    {"timing", OPT_TIMING, "MODELINE", true, applyTiming},
    {"display", OPT_DISPLAY, "WxH", true, applyDisplay},
    {"offset", OPT_OFFSET, "X,Y", true, applyOffset},
    {"center-x", OPT_CENTER_X, "N", true, applyCenterX},
    {"center-y", OPT_CENTER_Y, "N", true, applyCenterY},
    {"threshold-high", OPT_THRESHOLD_HIGH, nullptr, true, applyThresholdHigh},
    {"threshold-low", OPT_THRESHOLD_LOW, nullptr, true, applyThresholdLow},
    {"pci-burst-zero-wait", OPT_PCI_BURST, nullptr, true, applyPciBurst},
    {"dram-one-cycle-write", OPT_DRAM_ONE_CYCLE, nullptr, true, applyDramOneCycle},
    {"monitor", OPT_MONITOR, "PRESET|RANGE", false, applyMonitor},
    {"tolerance", OPT_TOLERANCE, "PERCENT", false, applyTolerance},
    {"config", OPT_CONFIG, "FILE", false, applyConfig},
    {"profile", OPT_PROFILE, "NAME", false, applyProfile},
    {"profiles", OPT_PROFILES, nullptr, false, applyProfiles},
    {"help", OPT_HELP, nullptr, false, nullptr},
    {"version", OPT_VERSION, nullptr, false, nullptr},
};

// The request options: one of them picks the mode.
constexpr int REQUESTS[] = {OPT_SIZE, OPT_SELECTOR, OPT_MODE, OPT_TIMING};

bool isRequest(int id) {
  for (int r : REQUESTS)
    if (r == id) return true;
  return false;
}

}  // namespace

std::span<const OptionSpec> sharedOptions() { return SHARED; }

const OptionSpec* findSharedOption(const std::string& name) {
  for (const OptionSpec& s : SHARED)
    if (name == s.name) return &s;
  return nullptr;
}

std::string optionName(const OptionSpec& spec) { return std::string("--") + spec.name; }

bool isGiven(const std::vector<Given>& given, int id) {
  for (const Given& g : given)
    if (g.spec->id == id) return true;
  return false;
}

// Matches words to options without parsing their values. The result points into own, which
// therefore has to outlive it. On an error the scan stops with the message set, and the options
// read before it stay in the list.
CommandLine scanCommandLine(int argc, char** argv, std::span<const OptionSpec> own) {
  CommandLine out;
  std::vector<const OptionSpec*> all;
  for (const OptionSpec& s : SHARED) all.push_back(&s);
  for (const OptionSpec& s : own) all.push_back(&s);
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string word = argv[i];
      // Nothing may follow "--", since the tools take no plain arguments.
      if (word == "--") {
        if (i + 1 < argc) fail("unexpected argument '" + std::string(argv[i + 1]) + "'");
        break;
      }
      if (word == "/?" || word == "-h") {
        out.given.push_back({findSharedOption("help"), ""});
        continue;
      }
      if (word.rfind("--", 0) != 0) {
        // Names just the first letter: "-size" is reported as invalid option 's'.
        if (word.size() > 1 && word[0] == '-') fail("invalid option -- '" + word.substr(1, 1) + "'");
        fail("unexpected argument '" + word + "'");
      }
      const size_t eq = word.find('=');
      // For "--size=640x480" the '=' is at position 6, so the name is the 4 characters from
      // position 2, "size".
      const std::string name = word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      // An exact name, else the one name it abbreviates.
      const OptionSpec* spec = nullptr;
      // Among the shared options "--to" can only mean tolerance, but "--t" also fits timing and
      // both thresholds and is refused as ambiguous. An exact match ends the search whatever was
      // collected, so "--profile" works although "--profiles" begins with it. The tool's own
      // options take part too and can make a short form ambiguous.
      std::vector<const OptionSpec*> candidates;
      for (const OptionSpec* s : all) {
        if (name == s->name) {
          spec = s;
          break;
        }
        if (!name.empty() && std::strncmp(s->name, name.c_str(), name.size()) == 0) candidates.push_back(s);
      }
      if (!spec && candidates.size() == 1) spec = candidates[0];
      if (!spec && candidates.size() > 1) {
        std::string list;
        for (const OptionSpec* c : candidates) list += " '" + optionName(*c) + "'";
        fail("option '--" + name + "' is ambiguous; possibilities:" + list);
      }
      if (!spec) fail("unrecognized option '--" + name + "'");
      Given g{spec, ""};
      if (!spec->value) {
        if (eq != std::string::npos) fail("option '" + optionName(*spec) + "' doesn't allow an argument");
      } else if (eq != std::string::npos) {
        g.value = word.substr(eq + 1);
      } else if (i + 1 < argc) {
        // The next word is taken whatever it looks like, so that a negative number works, as in
        // "--center-x -8".
        g.value = argv[++i];
      } else {
        fail("option '" + optionName(*spec) + "' requires an argument");
      }
      out.given.push_back(g);
    }
  } catch (const OptionFailure& f) {
    out.error = f.message;
  }
  return out;
}

// Throws OptionFailure on a bad value. Options without a function, such as help, pass through with
// no effect.
void applyOption(const Given& given, ModeOptions& options) {
  if (given.spec->apply) given.spec->apply(given.value, options);
}

// Compares the rows, not the values: --size given twice passes and the later one counts, but
// --size with --mode is refused.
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
}

// An option on the command line drops the profile's entry of the same name. A mode request there
// drops the profile's request of any kind and its 24khz as well, since checkModeRequest would
// otherwise refuse the mix. With size, 24khz and center-x in the profile and --mode on the command
// line, the result is center-x, then mode.
std::vector<Given> profileThenCommandLine(const Profile& profile, const std::vector<Given>& commandLine) {
  bool requested = false;
  for (const Given& g : commandLine) requested = requested || isRequest(g.spec->id);
  std::vector<Given> merged;
  for (const ProfileOption& p : profile.options) {
    const OptionSpec* spec = findSharedOption(p.name);
    if (!spec) continue;  // the file's reader refused it already
    if (requested && (isRequest(spec->id) || spec->id == OPT_24KHZ)) continue;
    if (isGiven(commandLine, spec->id)) continue;
    merged.push_back({spec, p.value});
  }
  merged.insert(merged.end(), commandLine.begin(), commandLine.end());
  return merged;
}

// Tries the value on throwaway options and returns the reason it fails, or an empty string when it
// is fine. Monitor and tolerance are let in by name, as their table rows are not marked for
// profiles. Each option is judged alone, so clashes between two of them don't show here.
std::string checkConfigOption(const std::string& name, const std::string& value) {
  const OptionSpec* spec = findSharedOption(name);
  const bool monitorKey = name == "monitor" || name == "tolerance";
  if (!spec || (!spec->inProfile && !monitorKey)) return "'" + name + "' is not an option a profile can hold";
  try {
    ModeOptions scratch;
    spec->apply(value, scratch);
  } catch (const OptionFailure& f) {
    return f.message;
  }
  return "";
}

std::vector<ProfileOption> profileOptions(const std::vector<Given>& given) {
  std::vector<ProfileOption> out;
  // Walking the table rather than the given options writes each option at most once and in a fixed
  // order.
  for (const OptionSpec& s : SHARED) {
    if (!s.inProfile) continue;
    // The last value given counts, as when the options are applied.
    const Given* last = nullptr;
    for (const Given& g : given)
      if (g.spec->id == s.id) last = &g;
    if (!last) continue;
    if (!s.value) {
      ModeOptions scratch;
      s.apply(last->value, scratch);
      // The five fields belong to the five switches a profile can hold. A new switch of that kind
      // needs its field here, or turning it on would be taken for off and not saved.
      if (!scratch.host.use24KHz && !scratch.host.thresholdHigh && !scratch.host.thresholdLow &&
          !scratch.host.pciBurstZeroWait && !scratch.host.dramOneCycleWrite)
        continue;  // a switch given as off is the default: nothing to keep
      // Whatever word turned the switch on, "yes" is stored: --24khz=1 becomes 24khz yes.
      out.push_back({s.name, "yes", 0});
    } else {
      out.push_back({s.name, last->value, 0});
    }
  }
  return out;
}

void applyConfigMonitor(const Config& config, const std::vector<Given>& commandLine, ModeOptions& options) {
  // The file's tolerance goes with the file's monitor.
  if (!config.monitor || isGiven(commandLine, OPT_MONITOR)) return;
  // Adds to whatever monitor is already set, so the check above must come first, or the file's
  // ranges would mix with those from the command line.
  applyMonitor(config.monitor->text, options);
  // A tolerance from the command line wins even over the file's monitor. A file that gives a
  // tolerance but no monitor never gets this far, and its tolerance is not applied.
  if (config.tolerance && !isGiven(commandLine, OPT_TOLERANCE)) applyTolerance(config.tolerance->text, options);
}

}  // namespace lowscan::tool
