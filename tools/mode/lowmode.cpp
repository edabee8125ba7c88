#include "mode/lowmode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/chip_state.h"
#include "common/ini.h"
#include "common/options.h"
#include "crtc/crtc.h"
#include "entry/settings.h"
#include "hw/hw.h"
#include "hw/sis.h"
#include "lowscan/platform.h"
#include "mode/keys.h"
#include "modes/modes.h"
#include "picture/display.h"
#include "picture/png.h"
#include "picture/vesa.h"
#include "probe/dump.h"
#include "probe/probe.h"
#include "resident/prompt.h"
#include "resident/record.h"
#include "resident/table.h"
#include "rehearse/measure.h"
#include "rehearse/monitor.h"
#include "rehearse/echo.h"
#include "rehearse/run.h"
#include "rehearse/text.h"
#include "sis6326.h"
#include "sis6326_timing.h"

namespace lowscan::tool {

namespace {

enum LowmodeOption : int {
  OPT_FORCE = OPT_OWN,
  OPT_RESTORE,
  OPT_SAVE,
  OPT_VERBOSE,
  OPT_ADJUST,
  OPT_PREVIEW,
  OPT_RESIDENT,
  OPT_CHIP,
  OPT_LIST,
  OPT_CHECK,
  OPT_MODELINE
};

constexpr OptionSpec OWN_OPTIONS[] = {
    {"force", OPT_FORCE, Argument::None, false, nullptr, 0, nullptr,
     "set the mode even where the monitor refuses it"},
    {"restore", OPT_RESTORE, Argument::None, false, nullptr, 0, nullptr,
     "put back the mode saved before the last mode set"},
    {"save", OPT_SAVE, Argument::Required, false, nullptr, 0, "NAME",
     "save the options given as [profile NAME] and stop"},
    {"verbose", OPT_VERBOSE, Argument::None, false, nullptr, 0, nullptr, "add the driver's own log to the report"},
    {"adjust", OPT_ADJUST, Argument::None, false, nullptr, 0, nullptr,
     "then centre the picture by keys: the arrows move it\n"
     "by 8 pixels or a line that way, only the sync moved\n"
     "each time (a move outside the monitor is refused);\n"
     "s steps the horizontal skew 0-7 on the chip; Enter\n"
     "saves center-x and center-y into the --save NAME or\n"
     "--profile NAME profile (else 'adjusted'), Esc or q\n"
     "puts the chip back as it was"},
    {"preview", OPT_PREVIEW, Argument::Required, false, nullptr, 0, "FILE",
     "with --adjust on the simulated chip: the picture the\n"
     "tube shows, as a PNG, after every step"},
    {"resident", OPT_RESIDENT, Argument::None, false, nullptr, 0, nullptr,
     "record the modes that [resident] in lowscan.ini maps\n"
     "to BIOS modes ('13 = 320x240', '101 = PROFILE', and\n"
     "'3 = prompt', the DOS prompt at 15 kHz) into\n"
     "LOWSCAN.TBL beside it, for LOWTSR.COM; each is checked\n"
     "against the monitor first (takes --config, --monitor,\n"
     "--tolerance, --force and --verbose)"},
    {"chip", OPT_CHIP, Argument::Required, false, nullptr, 0, "FILE",
     "on the simulated chip: the cabinet's card, kept in\n"
     "FILE (a lowprobe dump) from one run to the next;\n"
     "a file not there yet is a card at power-on (default:\n"
     "lowmode.chp beside the state file)"},
    {"list", OPT_LIST, Argument::None, false, nullptr, 0, nullptr,
     "every catalogue mode with its timing and, with a\n"
     "monitor, its verdict (takes --monitor, --tolerance,\n"
     "--profile, --config and --modeline)"},
    {"check", OPT_CHECK, Argument::None, false, nullptr, 0, nullptr,
     "rehearse the mode set on the simulated chip and judge\n"
     "it against the monitor, as a set would, then stop"},
    {"modeline", OPT_MODELINE, Argument::None, false, nullptr, 0, nullptr,
     "the mode as an X11 modeline too (with --list: every\n"
     "mode)"},
};

constexpr const char* HELP_HINT = "Try 'lowmode --help' for more information.";
constexpr const char* LEAST_MONITOR = "generic_15";  // the most forgiving consumer range
// The line-rate class set without a monitor known, as identifyMode names it.
constexpr const char* FIFTEEN_KHZ_CLASS = "15 kHz";
// The chip's centring steps: a character (8 pixels) and a line.
constexpr int CENTRE_STEP_X = 8, CENTRE_STEP_Y = 1;
constexpr const char* DEFAULT_ADJUST_PROFILE = "adjusted";
constexpr const char* RESIDENT_TABLE_NAME = "LOWSCAN.TBL";  // where LOWTSR.COM looks, beside it
constexpr const char* RESIDENT_PROMPT = "prompt";  // '3 = prompt': the 15 kHz text prompt
constexpr uint16_t LAST_TEXT_MODE = 0x07;            // BIOS modes 0-7 are text modes
constexpr const char* RESIDENT_HINT =
    "Map BIOS modes to lowscan modes in lowscan.ini: [resident], then lines such as '13 = 320x240'.";

std::string helpText() {
  // The shared options' text is the table's; what only lowmode says of one
  // follows it.
  auto line = [](int id, const char* addition = "") { return optionHelp(id, OWN_OPTIONS, addition); };
  return std::string(
             "Usage: lowmode [OPTION]...\n"
             "Set a low line-rate mode on the SiS 6326 and keep it, after checking it\n"
             "against the monitor. The registers it changes are saved first, so that\n"
             "'lowmode --restore' puts the old mode back.\n"
             "\n"
             "Mode request (one of them; default 640x480 interlaced, 15 kHz class):\n") +
         line(OPT_SIZE) + line(OPT_24KHZ) + line(OPT_SELECTOR) + line(OPT_MODE) + line(OPT_TIMING) +
         line(OPT_GENERATE) + line(OPT_PORCH_TUNING) + line(OPT_EXACT_REFRESH) + line(OPT_ROTATE) +
         line(OPT_FALLBACK) +
         "Host picture:\n" + line(OPT_DISPLAY) + line(OPT_OFFSET) + line(OPT_CENTER_X) + line(OPT_CENTER_Y) +
         "Tuning:\n" + line(OPT_THRESHOLD_HIGH) + line(OPT_THRESHOLD_LOW) + line(OPT_PCI_BURST) +
         line(OPT_DRAM_ONE_CYCLE) +
         "Monitor:\n" + line(OPT_MONITOR, ";\na mode outside it is refused") +
         line(OPT_TOLERANCE, ";\na near mode is set, with a warning") + line(OPT_FORCE) +
         "Profiles (lowscan.ini):\n" + line(OPT_PROFILE) + line(OPT_SAVE) + line(OPT_PROFILES) + line(OPT_CONFIG) +
         "Picture:\n" + line(OPT_VBE) + line(OPT_PATTERN) + line(OPT_ADJUST) + line(OPT_PREVIEW) +
         "Looking first (nothing reaches the chip):\n" + line(OPT_CHECK) + line(OPT_LIST) + line(OPT_MODELINE) +
         "Other:\n" + line(OPT_RESIDENT) + line(OPT_RESTORE) + line(OPT_CHIP) + line(OPT_VERBOSE) + line(OPT_HELP) +
         line(OPT_VERSION) +
         "\n"
         "Without a monitor (no --monitor, no [monitor] in lowscan.ini) a 15 kHz class\n"
         "catalogue mode is set; a 24 kHz class mode, or a timing of your own outside\n"
         "generic_15, needs --force. A mode smaller than the size asked for needs\n"
         "--force too.\n"
         "\n"
         "Exit status: 0 set; 1 refused by the monitor, or no mode fits, or a smaller\n"
         "mode than asked, or no chip; 2 bad input or a bad file (nothing is written\n"
         "to the chip). --check exits as the set would, short of the chip; --list\n"
         "exits 1 when no mode fits the monitor.\n";
}

std::string format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// The limits of a monitor check with one verdict (out, near), each with its
// measure, range and distance: "line rate 15780.80 Hz (range
// 15625.00-15750.00 Hz, +30.80 Hz (+0.196%))".
std::string limitsJudged(const MonitorCheck& check, int verdict) {
  std::string text;
  for (const LimitResult& l : check.limits)
    if (l.verdict == verdict)
      text += (text.empty() ? "" : "; ") + l.limit + " " + l.measured + " (range " + l.range +
              (l.distance == "-" ? "" : ", " + l.distance) + ")";
  return text;
}

// Why a signal is out of a monitor: the limits out of range, and for a
// monitor of several ranges those of each range, each range named by its line
// rates: "range 1 (15625.00-16200.00 Hz): line rate ...; range 2 (24960.00
// Hz): ...".
std::string whyOut(const Monitor& monitor, const Signal& signal, const MonitorCheck& check, double tolerance) {
  const SiS6326Monitor& ranges = monitor.ranges;
  if (ranges.count <= 1) return limitsJudged(check, SIS6326_VERDICT_OUT);
  std::string text;
  for (int i = 0; i < ranges.count; ++i) {
    Monitor one;
    one.ranges.count = 1;
    one.ranges.range[0] = ranges.range[i];
    const MonitorCheck c = checkMonitor(one, signal, tolerance);
    const SiS6326MonitorRange& r = ranges.range[i];
    const std::string rates = r.hfreq_min_hz == r.hfreq_max_hz
                                  ? format("%.2f Hz", r.hfreq_min_hz)
                                  : format("%.2f", r.hfreq_min_hz) + "-" + format("%.2f Hz", r.hfreq_max_hz);
    const std::string out = limitsJudged(c, SIS6326_VERDICT_OUT);
    text += (text.empty() ? "" : "; ") + std::string("range ") + std::to_string(i + 1) + " (" + rates +
            "): " + (out.empty() ? "near, within the tolerance" : out);
  }
  return text;
}

// The probe's time on the simulated chip is the chip's own.
class SimulatedClock final : public probe::Clock {
 public:
  explicit SimulatedClock(const SiS6326Model& chip) : chip_(chip) {}
  double nowUs() override { return chip_.timeUs(); }

 private:
  const SiS6326Model& chip_;
};

class Session {
 public:
  explicit Session(const LowmodeContext& c) : c_(c) {}
  int run(int argc, char** argv);

 private:
  const LowmodeContext& c_;
  std::vector<Given> given_;
  ModeOptions options_;
  Config config_;

  int fail(int status, const std::string& line, const std::string& hint = HELP_HINT) {
    std::fprintf(c_.err, "lowmode: %s\n", line.c_str());
    if (!hint.empty()) std::fprintf(c_.err, "%s\n", hint.c_str());
    return status;
  }
  bool given(int id) const { return isGiven(given_, id); }
  const Given* last(int id) const {
    const Given* g = nullptr;
    for (const Given& x : given_)
      if (x.spec->id == id) g = &x;
    return g;
  }
  std::string statePath() const { return stateFilePath(c_.where); }
  // The simulated cabinet's card, kept in a chip file between runs.
  OutputFile card_;
  std::string cardPath() const;
  int loadCard();
  void keepCard();
  void drawPattern();
  OutputFile preview_;  // --preview, checked before the mode set

  // The monitor a setting is checked against (the one given, or for a
  // timing of the user's own the least a monitor takes), as set() found it.
  std::optional<Monitor> monitor_;
  double tolerance_ = 0;
  std::vector<Given> merged_;  // the profile's options, then the command line's
  struct Judgement {
    bool fits = true;
    std::string verdict;   // "arcade_15: fits"
    std::string outside;   // the limits out of range, for a refusal
    Signal signal;
  };
  bool rehearse(const HostSettings& host, Judgement& j);
  int adjust();
  void preview();
  void stepSkew();

  // The monitor's verdict on a rehearsed signal, or without a monitor
  // generic_15's for a timing of the user's own; sets monitor_ and tolerance_.
  struct Verdict {
    bool refused = false;  // out of range and not forced
    std::string text;      // "arcade_15: fits"
    std::string refusal;   // "refused: ... does not fit ...: ..."
    std::string hint;
    std::vector<std::string> warnings;  // forced, tolerated, a polarity the monitor does not prefer
  };
  Verdict judge(const RunRecord& run, const Signal& signal, const std::string& name, bool custom);
  Verdict judgeMonitor(const std::optional<Monitor>& monitor, double tolerance, const Signal& signal,
                       const std::string& name);

  bool readState(ChipState& state, const char* nothing, bool& found);
  int restore();
  int resident();
  int save(const std::vector<Given>& merged);
  std::vector<Given> withAppliedCentring(const std::vector<Given>& merged);
  void reportCentring(const Centring& c);
  int list();
  int set();
};

}  // namespace

// What --resident takes besides itself: the monitor, where the file is, and
// how much to say. The modes come from the file.
bool residentOption(int id) {
  return id == OPT_RESIDENT || id == OPT_CONFIG || id == OPT_MONITOR || id == OPT_TOLERANCE || id == OPT_FORCE ||
         id == OPT_VERBOSE || id == OPT_CHIP;
}

// What --list takes besides itself: the monitor, where it comes from, and
// the modelines.
bool listOption(int id) {
  return id == OPT_LIST || id == OPT_MONITOR || id == OPT_TOLERANCE || id == OPT_PROFILE || id == OPT_CONFIG ||
         id == OPT_MODELINE;
}

// What --check cannot take: it writes nothing, to the chip or to a file.
bool changesSomething(int id) {
  return id == OPT_SAVE || id == OPT_ADJUST || id == OPT_PATTERN || id == OPT_PREVIEW;
}

std::string hexMode(uint16_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%Xh", mode);
  return text;
}

LowmodeRequest readLowmodeCommandLine(int argc, char** argv, const Surroundings& where) {
  LowmodeRequest r;
  const CommandLine cl = scanCommandLine(argc, argv, OWN_OPTIONS);
  r.given = r.merged = cl.given;
  auto given = [&r](int id) { return isGiven(r.given, id); };
  try {
    // Options apply in order up to a bad word, so the first fault is the one told.
    for (const Given& g : r.given) applyOption(g, r.options);
    if (!cl.error.empty()) throw OptionFailure{cl.error};
    if (r.options.help || r.options.version) return r;
    // Restoring is typed blind at a dark screen: it takes nothing else and
    // does not depend on lowscan.ini being readable.
    if (given(OPT_RESTORE)) {
      if (r.given.size() > (given(OPT_CHIP) ? 2u : 1u)) throw OptionFailure{"--restore takes no other options"};
      return r;
    }
    if (given(OPT_RESIDENT))
      for (const Given& g : r.given)
        if (!residentOption(g.spec->id))
          throw OptionFailure{"--resident takes its modes from [resident] in lowscan.ini; " + optionName(*g.spec) +
                              " does not go with it"};
    if (given(OPT_LIST))
      for (const Given& g : r.given)
        if (!listOption(g.spec->id))
          throw OptionFailure{"--list sets every catalogue mode itself; " + optionName(*g.spec) +
                              " does not go with it"};
    if (given(OPT_CHECK))
      for (const Given& g : r.given)
        if (changesSomething(g.spec->id))
          throw OptionFailure{"--check writes nothing; " + optionName(*g.spec) + " does not go with it"};
    if (given(OPT_PROFILES) && r.given.size() > (given(OPT_CONFIG) ? 2u : 1u))
      throw OptionFailure{"--profiles only lists the profiles; it takes --config alone"};
    if (given(OPT_SAVE) && given(OPT_FORCE) && !given(OPT_ADJUST))
      throw OptionFailure{"--save only saves; it takes no --force"};
    if (given(OPT_PREVIEW) && !given(OPT_ADJUST)) throw OptionFailure{"--preview needs --adjust"};
    ConfigUse use;
    if (!useConfig(where, r.given, r.options, use, given(OPT_SAVE))) {
      r.error = safeMessage(use.error);
      r.hint = use.hint;
      return r;
    }
    r.config = use.config;
    r.merged = use.merged;
    if (given(OPT_PROFILES)) return r;
    if (given(OPT_LIST)) {
      if (given(OPT_TOLERANCE) && !r.options.monitor)
        throw OptionFailure{"--tolerance needs --monitor (or a [monitor] in lowscan.ini)"};
      return r;
    }
    checkModeRequest(r.merged);
    if (given(OPT_SAVE) && !given(OPT_ADJUST)) return r;
    if (given(OPT_TOLERANCE) && !r.options.monitor)
      throw OptionFailure{"--tolerance needs --monitor (or a [monitor] in lowscan.ini)"};
    finishModeOptions(r.options, r.merged);
  } catch (const OptionFailure& f) {
    r.error = safeMessage(f.message);
    r.refused = f.refused;
  }
  return r;
}

namespace {

int Session::run(int argc, char** argv) {
  LowmodeRequest r = readLowmodeCommandLine(argc, argv, c_.where);
  if (!r.error.empty() && r.refused)
    return fail(EXIT_REFUSED, r.error + "; nothing was written", "Another size, refresh or --monitor may fit.");
  if (!r.error.empty()) return fail(EXIT_BAD_INPUT, r.error, r.hint.empty() ? HELP_HINT : r.hint);
  given_ = r.given;
  options_ = r.options;
  config_ = r.config;
  if (options_.help) {
    std::fputs(helpText().c_str(), c_.out);
    return EXIT_SET;
  }
  if (options_.version) {
    std::fprintf(c_.out, "lowmode %s\n", LOWSCAN_VERSION);
    return EXIT_SET;
  }
  if (given(OPT_PROFILES)) {
    std::fputs(profilesText(config_).c_str(), c_.out);
    return EXIT_SET;
  }
  // With --adjust, --save names the profile the centring goes into.
  if (given(OPT_SAVE) && !given(OPT_ADJUST) && !given(OPT_RESTORE)) return save(withAppliedCentring(r.merged));
  merged_ = r.merged;
  if (given(OPT_PREVIEW)) {
    const std::string& path = last(OPT_PREVIEW)->value;
    if (const std::string why = preview_.check(path); !why.empty())
      return fail(EXIT_BAD_INPUT, "--preview: cannot write '" + safeMessage(path) + "': " + why + "; nothing was set",
                  "");
  }

  // Looking first needs no chip: both run on simulated chips of their own.
  if (given(OPT_LIST)) return list();
  if (given(OPT_CHECK)) return set();

  // Only from here is the chip needed.
  const ChipOpener open = c_.openChip ? c_.openChip : chipOpener();
  if (open)
    if (const std::string why = open(); !why.empty()) return fail(EXIT_REFUSED, why, "");
  if (const int status = loadCard(); status != EXIT_SET) return status;
  const int status = given(OPT_RESTORE) ? restore() : given(OPT_RESIDENT) ? resident() : set();
  keepCard();
  return status;
}

// The simulated cabinet's card: where it is kept, or "" where it is not.
std::string Session::cardPath() const {
  if (!dynamic_cast<SiS6326Model*>(&platform())) return "";
  if (const Given* g = last(OPT_CHIP)) return g->value;
  return c_.keepSimulatedCard ? chipFilePath(c_.where) : "";
}

int Session::loadCard() {
  if (given(OPT_CHIP) && !dynamic_cast<SiS6326Model*>(&platform()))
    return fail(EXIT_BAD_INPUT, "--chip: this lowmode sets the real card; a chip file is the simulated chip's", "");
  const std::string path = cardPath();
  if (path.empty()) return EXIT_SET;
  // The default file is made in the state folder, as the state file is.
  const std::string what = given(OPT_CHIP) ? "--chip: " : "the simulated card: ";
  std::string why;
  if (!given(OPT_CHIP) && !makeParentDirectories(path, why))
    return fail(EXIT_BAD_INPUT, what + safeMessage(why) + "; nothing was set", "");
  // Checked before the run, so that a card that cannot be kept stops it.
  if (const std::string cannot = card_.check(path); !cannot.empty())
    return fail(EXIT_BAD_INPUT, what + "cannot write '" + safeMessage(path) + "': " + cannot + "; nothing was set", "");
  std::string text;
  switch (readWholeFile(path, text, why, probe::DUMP_MAX_BYTES)) {
    case ReadResult::Missing:
      return EXIT_SET;  // a new cabinet: the card as it is, at power-on
    case ReadResult::Failed:
      return fail(EXIT_BAD_INPUT, what + safeMessage(why) + "; nothing was set", "");
    case ReadResult::Read:
      break;
  }
  probe::ChipDump dump;
  if (!probe::readDump(text, path, dump, why))
    return fail(EXIT_BAD_INPUT, safeMessage(why) + "; nothing was set",
                "The file is not a chip dump: move it away, and the card starts at power-on.");
  dynamic_cast<SiS6326Model&>(platform()).load(dump.regs);
  return EXIT_SET;
}

// The card as this run leaves it, probed as lowprobe probes it, into its file.
void Session::keepCard() {
  if (card_.path().empty()) return;
  auto& chip = dynamic_cast<SiS6326Model&>(platform());
  SimulatedClock clock(chip);
  probe::ChipDump dump;
  std::string why;
  if (probe::probeChip(chip, clock, probe::ProbeOptions{}, dump, why)) why = card_.write(probe::dumpText(dump));
  if (!why.empty())
    std::fprintf(c_.err, "lowmode: warning: the simulated card was not kept: %s\n", safeMessage(why).c_str());
}

// The state file as lowmode keeps it; a missing file is an empty state
// (found false). False, with the reason told, when it cannot be read or is
// not one lowmode wrote.
bool Session::readState(ChipState& state, const char* nothing, bool& found) {
  const std::string path = statePath();
  std::string text, why;
  state = ChipState{};
  found = false;
  switch (readWholeFile(path, text, why, STATE_MAX_BYTES)) {
    case ReadResult::Missing:
      return true;
    case ReadResult::Failed:
      fail(EXIT_BAD_INPUT, why + "; " + nothing, "");
      return false;
    case ReadResult::Read:
      break;
  }
  found = true;
  FileError error;
  if (parseState(text, path, state, error)) return true;
  fail(EXIT_BAD_INPUT, error.str() + "; " + nothing, "The file is not one lowmode wrote: move it away.");
  return false;
}

int Session::restore() {
  const std::string path = statePath();
  ChipState state;
  bool found = false;
  if (!readState(state, "nothing was written", found)) return EXIT_BAD_INPUT;
  if (!found)
    return fail(EXIT_REFUSED, "no saved mode to restore (no " + path + "); nothing was written",
                "lowmode saves the old mode when it sets one.");
  if (FindSiS6326() != 1) return fail(EXIT_REFUSED, "no SiS 6326 found; nothing was written", "");
  // A VESA mode lowmode set: the BIOS mode from before it first, which puts
  // back what the registers saved do not hold, then the registers.
  std::string why;
  if (state.biosMode && !setBiosMode(platform(), *state.biosMode, why))
    std::fprintf(c_.err, "lowmode: warning: BIOS mode %s not set again: %s; the registers are written all the same\n",
                 hexMode(*state.biosMode).c_str(), why.c_str());
  if (detectSiS6326() != 1) return fail(EXIT_REFUSED, "no SiS 6326 found; nothing was written", "");
  writeRegisters(state.registers);
  std::fprintf(c_.out, "lowmode: the mode saved in %s is back\n", path.c_str());
  // Restored: the next mode set saves the mode in force then.
  if (std::remove(path.c_str()) != 0)
    std::fprintf(c_.err, "lowmode: warning: could not remove %s\n", path.c_str());
  return EXIT_SET;
}

// --resident: each BIOS mode [resident] maps, rehearsed and judged against
// the monitor like a mode set, then on the chip: the BIOS mode set, the
// extended registers locked as a cold boot leaves them, the driver's mode set
// (or the 15 kHz prompt's timing) recorded on top of it; each entry is then
// replayed alone on a fresh simulated chip and must give what the driver
// sets there. The chip is found before anything is set, the BIOS mode in
// force before is set again on every way out, and the table goes beside
// lowscan.ini, where LOWTSR.COM looks for it when both stand beside the
// programs.
int Session::resident() {
  const std::string where = config_.path.empty() ? "lowscan.ini" : config_.path;
  if (!config_.found) return fail(EXIT_BAD_INPUT, "--resident: no " + where + " to read [resident] from", RESIDENT_HINT);
  struct Mapping {
    uint16_t biosMode = 0;
    std::string text;
    int line = 0;
    bool prompt = false;
    ModeOptions options;
  };
  std::vector<Mapping> mappings;
  const OptionSpec* modeOption = findSharedOption("mode");
  for (const IniLine& l : config_.file.lines) {
    if (l.kind != IniLine::Kind::Key || l.section != "resident") continue;
    FileError e{config_.path, l.number, ""};
    Mapping m;
    m.text = l.value;
    m.line = l.number;
    if (!parseBiosMode(l.key, m.biosMode)) {
      e.reason = "'" + safeMessage(l.key) + "' is not a BIOS mode (hex: 0-7F, or 100-1FF for VESA)";
      return fail(EXIT_BAD_INPUT, e.str(), RESIDENT_HINT);
    }
    for (const Mapping& earlier : mappings)
      if (earlier.biosMode == m.biosMode) {
        e.reason = "BIOS mode " + hexMode(m.biosMode) + " is mapped twice (first at line " +
                   std::to_string(earlier.line) + ")";
        return fail(EXIT_BAD_INPUT, e.str(), "");
      }
    m.prompt = l.value == RESIDENT_PROMPT;
    if (m.prompt && m.biosMode != RESIDENT_PROMPT_MODE) {
      e.reason = "'" + std::string(RESIDENT_PROMPT) + "' is the text prompt of BIOS mode " +
                 hexMode(RESIDENT_PROMPT_MODE) + ", not of " + hexMode(m.biosMode);
      return fail(EXIT_BAD_INPUT, e.str(), "");
    }
    // A lowscan mode is a graphics mode: over a text mode's registers it
    // leaves the cell height and the pitch of text, which no one can read.
    if (!m.prompt && m.biosMode <= LAST_TEXT_MODE) {
      e.reason = "BIOS mode " + hexMode(m.biosMode) + " is a text mode: '" + safeMessage(l.value) +
                 "' there would leave its text unreadable (only '3 = " + RESIDENT_PROMPT +
                 "', the 15 kHz text prompt, goes on a text mode)";
      return fail(EXIT_BAD_INPUT, e.str(), "");
    }
    const Profile* profile = m.prompt ? nullptr : config_.profile(l.value);
    std::vector<Given> request;
    if (m.prompt) {
      request = given_;
    } else if (profile) {
      request = profileThenCommandLine(*profile, given_);
    } else {
      request = {Given{modeOption, l.value, true}};
      request.insert(request.end(), given_.begin(), given_.end());
    }
    try {
      for (const Given& g : request) applyOption(g, m.options);
      if (!m.prompt) checkModeRequest(request);
      applyConfigMonitor(config_, request, m.options);
      if (!m.prompt) finishModeOptions(m.options, request);
    } catch (const OptionFailure& f) {
      e.reason = profile ? "profile '" + l.value + "': " + safeMessage(f.message)
                         : "'" + safeMessage(l.value) + "' is neither a profile nor a catalogue mode: " +
                               safeMessage(f.message);
      return fail(EXIT_BAD_INPUT, e.str(), "");
    }
    mappings.push_back(std::move(m));
  }
  if (mappings.empty()) return fail(EXIT_BAD_INPUT, "--resident: no BIOS modes in [resident] of " + where, RESIDENT_HINT);

  // The table's file is checked before any mode is recorded.
  const size_t slash = config_.path.find_last_of("/\\:");
  const std::string path =
      (slash == std::string::npos ? std::string() : config_.path.substr(0, slash + 1)) + RESIDENT_TABLE_NAME;
  OutputFile tableFile;
  if (const std::string why = tableFile.check(path); !why.empty())
    return fail(EXIT_BAD_INPUT, "--resident: cannot write '" + safeMessage(path) + "': " + why + "; nothing was recorded",
                "");


  // The chip first: nothing is set on a machine without it.
  ResidentTable table;
  std::string why;
  if (!readCardIdentity(platform(), table.card, why))
    return fail(EXIT_REFUSED, "--resident: " + why + "; nothing was set, no table written", "");
  const bool locked = extendedRegistersLocked();
  if (detectSiS6326() != 1)
    return fail(EXIT_REFUSED, "--resident: no SiS 6326 found; nothing was set, no table written", "");
  uint16_t active = 0;
  const bool knowActive = currentBiosMode(platform(), active);
  // The BIOS mode in force before, and the lock as found, on every way out.
  auto putBack = [&] {
    std::string again;
    if (knowActive && !setBiosMode(platform(), active, again))
      std::fprintf(c_.err, "lowmode: warning: BIOS mode %s not set again: %s\n", hexMode(active).c_str(),
                   again.c_str());
    if (locked) lockExtendedRegisters();
  };

  int left = 0;
  for (Mapping& m : mappings) {
    const std::string which = "BIOS mode " + hexMode(m.biosMode) + " ('" + m.text + "')";
    options_ = m.options;
    const SiS6326Mode* custom = m.prompt ? nullptr : options_.customMode();
    // The rehearsal after the same BIOS mode set where the simulated chip's
    // BIOS has it (the timing does not depend on it).
    SiS6326Model rehearsal(chipConfig(false));
    setBiosMode(rehearsal, m.biosMode, why);
    RunRecord run;
    if (m.prompt) {
      // The prompt is a timing of its own: without a monitor it must fit
      // the least a monitor takes.
      setPrompt(rehearsal);
      run.detected = true;
      run.setResult = 1;
      run.custom = true;
      run.after = rehearsal.timing();
    } else {
      run = runDriver(rehearsal, options_.host, 0, {}, nullptr, custom);
      if (!run.modeSet()) {
        std::fprintf(c_.err, "lowmode: %s: no mode fits the request; not recorded\n", which.c_str());
        ++left;
        continue;
      }
    }
    const Signal signal = measureSignal(run.after);
    const std::string name = m.prompt ? "the 15 kHz prompt (" + signalName(signal) + ")" : signalName(signal);
    const Verdict v = judge(run, signal, name, custom != nullptr || m.prompt);
    if (v.refused) {
      std::fprintf(c_.err, "lowmode: %s: %s; not recorded\n", which.c_str(), v.refusal.c_str());
      ++left;
      continue;
    }
    for (const std::string& w : v.warnings)
      std::fprintf(c_.err, "lowmode: warning: %s: %s\n", which.c_str(), w.c_str());
    if (table.monitor.empty() && monitor_ && options_.monitor) {
      for (const std::string& text : monitor_->given) table.monitor += (table.monitor.empty() ? "" : "; ") + text;
    }

    ResidentMode recorded;
    bool logging = given(OPT_VERBOSE);
    const auto modeSet = [&](std::string& reason) {
      if (m.prompt) {
        setPrompt(platform());
        return true;
      }
      applySettings(options_.host);
      clearSavedModeState();
      if (detectSiS6326() != 1) return reason = "no SiS 6326 found", false;
      errorlog = logging ? c_.out : nullptr;
      const int result = custom ? SiS6326_SetMode(custom) : setSiS6326_15KHz();
      errorlog = nullptr;
      if (result != 1) return reason = "the driver did not set " + name, false;
      return true;
    };
    if (!recordBiosModeSet(m.biosMode, modeSet, recorded, why, [] { lockExtendedRegisters(); })) {
      std::fprintf(c_.err, "lowmode: %s: %s; not recorded\n", which.c_str(), why.c_str());
      ++left;
      continue;
    }
    if (m.prompt) recorded.kind = ResidentMode::Kind::Prompt;
    SiS6326Model::Config fresh = chipConfig(false);
    fresh.lock = SiS6326Model::Lock::Locked;
    std::string difference;
    logging = false;  // the driver's log was given once, for the chip
    const EntryCheck alone = checkStandsAlone(recorded, modeSet, fresh, difference);
    if (alone == EntryCheck::Differs) {
      std::fprintf(c_.err,
                   "lowmode: %s: replayed alone after the BIOS mode on a cold simulated chip it does not give "
                   "the driver's mode: %s; not recorded\n",
                   which.c_str(), difference.c_str());
      ++left;
      continue;
    }
    if (alone == EntryCheck::NoBiosMode)
      std::fprintf(c_.err, "lowmode: warning: %s: not replayed on the simulated chip: %s\n", which.c_str(),
                   difference.c_str());
    std::fprintf(c_.out, "lowmode: %s: %s recorded, %zu steps; %s\n", which.c_str(), name.c_str(),
                 recorded.steps.size(), v.text.c_str());
    table.modes.push_back(std::move(recorded));
  }
  putBack();
  if (table.modes.empty()) return fail(EXIT_REFUSED, "--resident: no BIOS mode recorded; no table written", "");

  std::string bytes;
  if (!encodeResidentTable(table, bytes, why) || !(why = tableFile.write(bytes)).empty())
    return fail(EXIT_BAD_INPUT, "--resident: " + why + "; no table written", "");
  std::fprintf(c_.out, "lowmode: wrote %zu BIOS mode%s to %s for the card %s, checked against %s; LOWTSR.COM loads it\n",
               table.modes.size(), table.modes.size() == 1 ? "" : "s", path.c_str(), table.card.str().c_str(),
               table.monitor.empty() ? "no monitor (catalogue modes)" : table.monitor.c_str());
  return left ? EXIT_REFUSED : EXIT_SET;
}

// The shifts a profile keeps are those the driver applies to its mode, found
// by setting the mode on a simulated chip; where the options make no mode the
// shifts stay as given.
std::vector<Given> Session::withAppliedCentring(const std::vector<Given>& merged) {
  bool centred = false;
  for (const Given& g : merged) centred = centred || g.spec->id == OPT_CENTER_X || g.spec->id == OPT_CENTER_Y;
  if (!centred) return merged;
  ModeOptions o;
  try {
    for (const Given& g : merged) applyOption(g, o);
    applyConfigMonitor(config_, given_, o);
    finishModeOptions(o, merged);
  } catch (const OptionFailure&) {
    return merged;
  }
  SiS6326Model rehearsal(chipConfig(false));
  std::string why;
  if (!o.vbe.empty()) picture::setVesaMode(rehearsal, o.vbe, why);
  const RunRecord run = runDriver(rehearsal, o.host, 0, {}, nullptr, o.customMode());
  if (!run.modeSet()) return merged;
  const Centring c = centringOf(o.host, 0, run, o.customMode());
  const std::string name = signalName(measureSignal(run.after));
  std::vector<Given> out = merged;
  for (Given& g : out) {
    const bool x = g.spec->id == OPT_CENTER_X;
    if (!x && g.spec->id != OPT_CENTER_Y) continue;
    const int applied = x ? c.appliedX : c.appliedY;
    if (g.value == std::to_string(applied)) continue;
    std::fprintf(c_.out, "lowmode: --%s %s is saved as %d, the shift the driver applies to %s\n",
                 x ? "center-x" : "center-y", safeMessage(g.value).c_str(), applied, name.c_str());
    g.value = std::to_string(applied);
  }
  return out;
}

// The shifts asked for, beside those the driver applied.
void Session::reportCentring(const Centring& c) {
  std::string text;
  auto axis = [&](const char* name, int asked, int applied) {
    if (asked == 0) return;
    text += std::string(text.empty() ? "" : "; ") + name + " asked " + std::to_string(asked) + ", applied " +
            std::to_string(applied);
    if (applied == asked) return;
    text += applied == 0 ? " (no room that way in the blanking)" : " (all the blanking allows)";
  };
  axis("center_x", c.askedX, c.appliedX);
  axis("center_y", c.askedY, c.appliedY);
  if (!text.empty()) std::fprintf(c_.out, "lowmode: centring: %s\n", text.c_str());
}

int Session::save(const std::vector<Given>& merged) {
  const std::string name = last(OPT_SAVE)->value;
  if (!validProfileName(name))
    return fail(EXIT_BAD_INPUT, "--save: '" + name + "' is not a profile name (letters, digits, '_', '-', '.')");
  if (config_.path.empty())
    return fail(EXIT_BAD_INPUT, "--save: no place for lowscan.ini (no HOME); name one with --config FILE");
  // Merged into the profile as the file holds it at the save.
  size_t count = 0;
  const auto merge = [&](const std::vector<ProfileOption>& held) {
    const std::vector<ProfileOption> keep = mergedProfile(held, merged);
    count = keep.size();
    return keep;
  };
  std::string error;
  if (!saveProfile(config_.path, name, merge, checkConfigOption, error))
    return fail(EXIT_BAD_INPUT, "--save: " + safeMessage(error), "");
  std::fprintf(c_.out, "lowmode: saved profile '%s' (%zu option%s) in %s\n", name.c_str(), count,
               count == 1 ? "" : "s", config_.path.c_str());
  return EXIT_SET;
}

// lowscan-sim's catalogue table, each mode set on a simulated chip of its own.
int Session::list() {
  const Monitor* monitor = options_.monitor ? &*options_.monitor : nullptr;
  const CatalogueList list = listCatalogue(options_.host, monitor, options_.tolerancePercent);
  printCatalogueList(c_.out, list, monitor, options_.tolerancePercent, given(OPT_MODELINE));
  return list.passes(monitor) ? EXIT_SET : EXIT_REFUSED;
}

// "320x240 (15 kHz class), progressive: lines 15.781 kHz, fields 60.00 Hz,
// hsync 3.49 us, vsync 2 lines (0.127 ms)"
std::string describe(const Signal& signal, const std::string& name) {
  const ModeIdentity id = identifyMode(signal);
  const std::string cls = id.lineClass.empty() ? "" : " (" + id.lineClass + " class)";
  return name + cls + ", " + (signal.chip.interlaced ? "interlaced" : "progressive") + ": lines " +
         format("%.3f", signal.lineRateHz / 1000) + " kHz, fields " + format("%.2f", signal.fieldRateHz) +
         " Hz, hsync " + format("%.2f", signal.pixelsToUs(signal.hSync)) + " us, vsync " +
         std::to_string(signal.vSync) + " lines (" + format("%.3f", signal.linesToUs(signal.vSync) / 1000) + " ms)";
}

int Session::set() {
  const SiS6326Mode* custom = options_.customMode();

  // The rehearsal: the same mode set on a simulated chip of its own shows
  // the signal the monitor will get before the real chip sees a single
  // access.
  SiS6326Model rehearsal(chipConfig(false));
  std::string vbeWhy;
  if (!options_.vbe.empty() && !picture::setVesaMode(rehearsal, options_.vbe, vbeWhy))
    return fail(EXIT_BAD_INPUT, "--vbe: " + vbeWhy + "; nothing was written");
  const RunRecord run = runDriver(rehearsal, options_.host, 0, {}, nullptr, custom);
  if (!run.modeSet())
    return fail(EXIT_REFUSED, "no mode fits the request; nothing was written",
                "'lowmode --list' shows the catalogue's modes.");
  const Signal rehearsed = measureSignal(run.after);
  const std::string rehearsedName = signalName(rehearsed);
  const Verdict first = judge(run, rehearsed, rehearsedName, custom != nullptr);
  const bool checkOnly = given(OPT_CHECK);
  if (checkOnly && monitor_)
    printMonitorCheck(c_.out, *monitor_, checkMonitor(*monitor_, rehearsed, tolerance_), rehearsedName, tolerance_);
  if (first.refused) return fail(EXIT_REFUSED, first.refusal + "; nothing was written", first.hint);
  auto printModeline = [&](const Signal& s) {
    if (given(OPT_MODELINE)) std::fprintf(c_.out, "%s\n", modeline(modelineLabel(s), s).c_str());
  };
  // What a generated mode gave up for the monitor (a refresh it cannot take,
  // lines cropped, a letterbox), as lowscan-sim says it.
  auto printCompromises = [&] {
    if (!options_.generated) return;
    const SiS6326Generated& g = options_.generated->mode;
    for (int i = 0; i < g.note_count; ++i) std::fprintf(c_.out, "lowmode: compromise: %s\n", g.notes[i]);
  };
  // --check stops here, before the card is read: the verdict a set gives
  // before it touches a port.
  if (checkOnly) {
    for (const std::string& w : first.warnings) std::fprintf(c_.err, "lowmode: warning: %s\n", w.c_str());
    std::fprintf(c_.out, "lowmode: would set %s; %s; nothing was written\n",
                 describe(rehearsed, rehearsedName).c_str(), first.text.c_str());
    printCompromises();
    printModeline(rehearsed);
    return EXIT_SET;
  }

  // The real chip: found before any port is touched, its lock read as found,
  // then unlocked.
  if (FindSiS6326() != 1) return fail(EXIT_REFUSED, "no SiS 6326 found; nothing was set", "");
  const bool locked = extendedRegistersLocked();
  if (detectSiS6326() != 1) return fail(EXIT_REFUSED, "no SiS 6326 found; nothing was set", "");
  auto refuse = [&](int status, const std::string& line, const std::string& hint) {
    if (locked) lockExtendedRegisters();
    return fail(status, line, hint);
  };
  // A mode lowmode set is still in force when the file is there: the mode
  // before it is the one to keep.
  ChipState state;
  bool found = false;
  if (!readState(state, "nothing was set", found)) {
    if (locked) lockExtendedRegisters();
    return EXIT_BAD_INPUT;
  }

  // The rehearsal again on the card as it is: the registers this set writes
  // there (and a VESA mode set, and the BIOS mode set a restore makes, change
  // there), and the signal it makes from there, judged again.
  const CardRegisters onChip = readCard();
  SiS6326Model asFound(chipConfig(false)), card(chipConfig(true)), back(chipConfig(false));
  for (SiS6326Model* model : {&asFound, &card, &back}) tool::loadCard(*model, onChip);
  std::vector<RegisterRef> refs;
  auto note = [&refs](const std::vector<RegisterRef>& more) {
    for (const RegisterRef& r : more)
      if (std::find(refs.begin(), refs.end(), r) == refs.end()) refs.push_back(r);
  };
  if (!options_.vbe.empty()) {
    uint16_t mode = 0;
    if (!state.biosMode && currentBiosMode(platform(), mode)) state.biosMode = mode;
    if (!picture::setVesaMode(card, options_.vbe, vbeWhy))
      return refuse(EXIT_REFUSED, "--vbe: " + vbeWhy + "; nothing was set", "");
    note(registersChanged(asFound, card));
  }
  if (state.biosMode) {
    std::string why;
    if (setBiosMode(back, *state.biosMode, why)) note(registersChanged(asFound, back));
  }
  const uint8_t clockSet = uint8_t(sis::SR38_CLOCK_REGISTER_SET.get(card.seq(sis::SR38_CLOCK_SELECT)));
  card.clearTranscript();
  const RunRecord onCard = runDriver(card, options_.host, 0, {}, nullptr, custom);
  if (!onCard.modeSet())
    return refuse(EXIT_REFUSED, "no mode fits the request; nothing was set",
                  "'lowmode --list' shows the catalogue's modes.");
  note(registersWritten(onCard.transcript, clockSet));
  const Signal signal = measureSignal(onCard.after);
  const std::string name = signalName(signal);
  const Verdict v = judge(onCard, signal, name, custom != nullptr);
  if (v.refused) return refuse(EXIT_REFUSED, v.refusal + " (from the mode the card is in); nothing was set", v.hint);
  for (const std::string& w : v.warnings) std::fprintf(c_.err, "lowmode: warning: %s\n", w.c_str());
  const std::string& verdict = v.text;
  // Before the chip's own set: working it out runs the driver on a chip of its own.
  const Centring centring = centringOf(options_.host, 0, onCard, custom);

  std::vector<RegisterRef> missing;
  for (const RegisterRef& r : refs) {
    bool have = false;
    for (const SavedRegister& s : state.registers) have = have || s.ref == r;
    if (!have) missing.push_back(r);
  }
  const std::vector<SavedRegister> more = readRegisters(missing, locked);
  if (state.registers.empty())
    state.registers = more;
  else
    state.registers.insert(state.registers.end(), more.begin() + 1, more.end());  // the file's lock stands
  const std::string path = statePath();
  std::string why;
  if (!makeParentDirectories(path, why) || !writeFileAtomically(path, stateText(state), why))
    return refuse(EXIT_BAD_INPUT, "cannot save the mode to restore: " + why + "; nothing was set", "");

  // The registers are saved: from here on the card changes, and a failure
  // puts the mode saved back (the BIOS mode of before first), so the screen
  // is left as it was found.
  auto putBack = [&](const std::string& line) {
    fail(EXIT_REFUSED, line, "");
    restore();
    return EXIT_REFUSED;
  };
  if (!options_.vbe.empty()) {
    if (!picture::setVesaMode(platform(), options_.vbe, vbeWhy))
      return putBack("--vbe: " + vbeWhy + "; no low line-rate mode was set");
    // A BIOS may lock the extended registers again.
    if (detectSiS6326() != 1)
      return putBack("the SiS 6326 did not unlock after the VESA mode set; no low line-rate mode was set");
  }
  applySettings(options_.host);
  // Over a mode of ours, the driver takes the host's layout from its last set.
  if (state.layout)
    restoreSavedModeState(*state.layout);
  else
    clearSavedModeState();
  errorlog = given(OPT_VERBOSE) ? c_.out : nullptr;
  const int result = custom ? SiS6326_SetMode(custom) : setSiS6326_15KHz();
  errorlog = nullptr;
  if (result != 1) return putBack("the driver did not set " + name + " on the chip");
  state.layout = savedModeState();
  state.layout->sync = {};
  if (!writeFileAtomically(path, stateText(state), why))
    std::fprintf(c_.err, "lowmode: warning: the layout of the mode set was not saved: %s\n", why.c_str());

  std::fprintf(c_.out, "lowmode: set %s; %s\n", describe(signal, name).c_str(), verdict.c_str());
  printCompromises();
  reportCentring(centring);
  std::fprintf(c_.out, "lowmode: the old mode is saved in %s; 'lowmode --restore' puts it back\n", path.c_str());
  printModeline(signal);
  if (options_.pattern) drawPattern();
  if (given(OPT_ADJUST)) return adjust();
  return EXIT_SET;
}

Session::Verdict Session::judge(const RunRecord& run, const Signal& signal, const std::string& name,
                                bool custom) {
  const bool force = given(OPT_FORCE);
  std::optional<Monitor> monitor = options_.monitor;
  double tolerance = options_.tolerancePercent;
  if (!monitor && custom) {
    Monitor least;
    std::string why;
    addMonitor(LEAST_MONITOR, least, why);
    monitor = least;
    tolerance = 0;
  }
  monitor_ = monitor;
  tolerance_ = tolerance;
  // Not the mode the host asked for, however well it fits: lowscan-sim's rule.
  if (smallerThanAsked(run, signal)) {
    const std::string asked = std::to_string(run.choice.askedWidth) + "x" + std::to_string(run.choice.askedHeight);
    if (!force) {
      Verdict v;
      v.refused = true;
      v.refusal = "refused: asked for " + asked + "; no mode of that size, so the driver would set " + name +
                  ", which is smaller";
      v.hint = "'lowmode --list' shows the catalogue's modes; --force sets " + name + " anyway.";
      return v;
    }
    Verdict v = judgeMonitor(monitor, tolerance, signal, name);
    v.warnings.insert(v.warnings.begin(), "forced: " + name + " is smaller than the " + asked + " asked for");
    v.text += "; smaller than asked, forced";
    return v;
  }
  return judgeMonitor(monitor, tolerance, signal, name);
}

// The monitor's part of the verdict: the monitor given, or none.
Session::Verdict Session::judgeMonitor(const std::optional<Monitor>& monitor, double tolerance, const Signal& signal,
                                       const std::string& name) {
  const bool force = given(OPT_FORCE);
  Verdict v;
  if (!monitor) {
    // With no monitor known, the tube is taken to be a 15 kHz one.
    const std::string lineClass = identifyMode(signal).lineClass;
    if (lineClass == FIFTEEN_KHZ_CLASS) {
      v.text = "no monitor given, a catalogue mode";
      return v;
    }
    const std::string what =
        name + (lineClass.empty() ? " is not a 15 kHz class mode" : " is a " + lineClass + " class mode");
    if (!force) {
      v.refused = true;
      v.refusal = "refused: " + what + ", and no monitor is given: without one only 15 kHz class modes are set";
      v.hint = "Give your monitor with --monitor (or in lowscan.ini), or --force to set it anyway.";
      return v;
    }
    v.warnings.push_back("forced without a monitor: " + what);
    v.text = "no monitor given, forced";
    return v;
  }
  const std::string monitorName = monitor->name();
  const MonitorCheck check = checkMonitor(*monitor, signal, tolerance);
  if (!check.fits() && !force) {
    const std::string whose = options_.monitor ? "" : " (no monitor given: the least a monitor takes)";
    v.refused = true;
    v.refusal = "refused: " + name + " does not fit " + monitorName + whose + ": " +
                whyOut(*monitor, signal, check, tolerance);
    v.hint = options_.monitor ? "Give the monitor's real range with --monitor, or --force to set it anyway."
                              : "Give your monitor with --monitor (or in lowscan.ini), or --force.";
    return v;
  }
  if (!check.fits()) {
    v.warnings.push_back("forced past " + monitorName + ": " + whyOut(*monitor, signal, check, tolerance));
    v.text = monitorName + ": out (" + check.notFitting() + "), forced";
  } else if (const std::string tolerated = limitsJudged(check, SIS6326_VERDICT_NEAR); !tolerated.empty()) {
    v.warnings.push_back("outside " + monitorName + " within the " + format("%g", tolerance) +
                         "% tolerance: " + tolerated);
    v.text = monitorName + ": near, within the tolerance";
  } else {
    v.text = monitorName + ": fits";
  }
  for (const std::string& w : check.warnings) v.warnings.push_back(monitorName + ": " + w);
  return v;
}

// The setting rehearsed on a simulated chip of its own and judged against
// the monitor, before the real chip sees it.
bool Session::rehearse(const HostSettings& host, Judgement& j) {
  SiS6326Model rehearsal(chipConfig(false));
  std::string why;
  if (!options_.vbe.empty()) picture::setVesaMode(rehearsal, options_.vbe, why);
  const RunRecord run = runDriver(rehearsal, host, 0, {}, nullptr, options_.customMode());
  if (!run.modeSet()) {
    j.fits = false;
    j.outside = "no mode fits";
    return false;
  }
  j.signal = measureSignal(run.after);
  j.fits = true;
  j.outside.clear();
  j.verdict = "no monitor given";
  if (!monitor_) return true;
  const MonitorCheck check = checkMonitor(*monitor_, j.signal, tolerance_);
  j.outside = whyOut(*monitor_, j.signal, check, tolerance_);
  j.fits = check.fits();
  j.verdict = monitor_->name() + (j.fits ? ": fits" : ": out, forced");
  return j.fits || given(OPT_FORCE);
}

// One step of the horizontal skew (SR12 bits 7-5, 0..7 and round again) on
// the chip, the sync registers otherwise as the centring left them. Public
// sources do not say whether a step is a pixel or a character: what the tube
// shows on the grid answers it.
void Session::stepSkew() {
  errorlog = given(OPT_VERBOSE) ? c_.out : nullptr;
  const int skew = (GetHorizontalSkew() + 1) % (int(sis::SR12_HSKEW.max) + 1);
  SetHorizontalSkew(skew);
  errorlog = nullptr;
  std::fprintf(c_.out,
               "lowmode: skew %d of 0-%d: does the grid move by 1 pixel or by 8 (a character) at each step? "
               "Arrows and Enter put the skew back\n",
               skew, int(sis::SR12_HSKEW.max));
  std::fflush(c_.out);
}

// With --preview on the simulated chip: what the tube shows now.
void Session::preview() {
  if (!given(OPT_PREVIEW)) return;
  auto* model = dynamic_cast<SiS6326Model*>(&platform());
  std::string why = "the preview needs the simulated chip", bytes;
  if (model) {
    const ModelFrame f = model->scanOut();
    if (!picture::encodePng({f.width, f.height, f.rgb}, bytes, why)) {
      why = preview_.path() + ": " + why;
    } else {
      why = preview_.write(bytes);
      if (why.empty()) return;
    }
  }
  std::fprintf(c_.err, "lowmode: warning: --preview: %s\n", safeMessage(why).c_str());
}

// Interactive centring: each arrow key moves the picture by the chip's step,
// rehearsed first and judged against the monitor (a setting it refuses is
// never made), then made on the chip by moving the sync pulses alone. The
// shift kept, shown and saved is the one the driver applies.
int Session::adjust() {
  HostSettings host = options_.host;
  // Where the mode itself puts the pulses: the applied shift is measured from it.
  HostSettings uncentred = host;
  uncentred.centerX = uncentred.centerY = 0;
  Judgement base, now;
  rehearse(uncentred, base);
  rehearse(host, now);
  auto applied = [&](const Judgement& j, HostSettings& h) {
    h.centerX = j.signal.chip.hSyncStart - base.signal.chip.hSyncStart;
    h.centerY = j.signal.chip.vSyncStart - base.signal.chip.vSyncStart;
  };
  applied(now, host);
  auto status = [&](const Judgement& j) {
    std::fprintf(c_.out, "lowmode: center_x %d, center_y %d: lines %s kHz, fields %s Hz; %s\n", host.centerX,
                 host.centerY, format("%.3f", j.signal.lineRateHz / 1000).c_str(),
                 format("%.2f", j.signal.fieldRateHz).c_str(), j.verdict.c_str());
    std::fflush(c_.out);
  };
  std::fprintf(c_.out,
               "lowmode: adjusting: arrows move the picture, s steps the skew, Enter saves, Esc or q puts the old "
               "mode back\n");
  status(now);
  preview();
  RawTerminal raw(c_.in);
  [[maybe_unused]] TerminalKeys keys(c_.in);
  bool skewed = false;  // the skew stepped since the centring last wrote it
  auto centre = [&](const HostSettings& h) {
    errorlog = given(OPT_VERBOSE) ? c_.out : nullptr;
    const int result = SiS6326_SetCentre(h.centerX, h.centerY);
    errorlog = nullptr;
    skewed = false;
    return result == 1;
  };
  // Written again as the mode set left them, which makes the driver take the
  // mode's own pulses as its base now, before the skew key can move one.
  if (!centre(options_.host))
    return fail(EXIT_REFUSED, "the driver did not centre the mode", "'lowmode --restore' puts the saved mode back.");
  for (;;) {
#if defined(__DJGPP__)
    const Key key = readBiosKey(platform());
#else
    const Key key = keys.next();
#endif
    if (key == Key::Escape || key == Key::End) {
      std::fprintf(c_.out, "lowmode: adjusting ended without saving\n");
      return restore();
    }
    if (key == Key::Enter) break;
    if (key == Key::Skew) {
      stepSkew();
      skewed = true;
      preview();
      continue;
    }
    // The picture moves against the sync: a later pulse puts it further left or up.
    HostSettings next = host;
    switch (key) {
      case Key::Left: next.centerX += CENTRE_STEP_X; break;
      case Key::Right: next.centerX -= CENTRE_STEP_X; break;
      case Key::Up: next.centerY += CENTRE_STEP_Y; break;
      case Key::Down: next.centerY -= CENTRE_STEP_Y; break;
      default: continue;
    }
    Judgement j;
    if (!rehearse(next, j)) {
      std::fprintf(c_.out, "\alowmode: refused: center_x %d, center_y %d: %s; the picture stays\n", next.centerX,
                   next.centerY, j.outside.c_str());
      std::fflush(c_.out);
      continue;
    }
    if (j.signal.chip.hSyncStart == now.signal.chip.hSyncStart &&
        j.signal.chip.vSyncStart == now.signal.chip.vSyncStart) {
      std::fprintf(c_.out, "\alowmode: refused: center_x %d, center_y %d: the sync cannot move further that way\n",
                   next.centerX, next.centerY);
      std::fflush(c_.out);
      continue;
    }
    if (!centre(next))
      return fail(EXIT_REFUSED, "the driver did not centre the mode again",
                  "'lowmode --restore' puts the saved mode back.");
    applied(j, host);
    now = j;
    status(now);
    preview();
  }
  // The skew back where the centring puts it before the centring is saved.
  if (skewed) centre(host);

  // Enter: the offsets into the profile.
  const std::string name =
      given(OPT_SAVE) ? last(OPT_SAVE)->value : !options_.profile.empty() ? options_.profile : DEFAULT_ADJUST_PROFILE;
  // A pattern given only showed the picture while centring it: not saved.
  std::vector<Given> keep;
  for (const Given& g : merged_)
    if (g.spec->id != OPT_CENTER_X && g.spec->id != OPT_CENTER_Y && g.spec->id != OPT_PATTERN) keep.push_back(g);
  keep.push_back({findSharedOption("center-x"), std::to_string(host.centerX), true});
  keep.push_back({findSharedOption("center-y"), std::to_string(host.centerY), true});
  const auto merge = [&](const std::vector<ProfileOption>& held) { return mergedProfile(held, keep); };
  std::string error;
  if (!validProfileName(name) || config_.path.empty() ||
      !saveProfile(config_.path, name, merge, checkConfigOption, error))
    return fail(EXIT_BAD_INPUT, "--adjust: cannot save profile '" + name + "'" + (error.empty() ? "" : ": " + error),
                "The mode stays set; 'lowmode --restore' puts the old one back.");
  std::fprintf(c_.out, "lowmode: saved center-x %d, center-y %d in profile '%s' of %s\n", host.centerX, host.centerY,
               name.c_str(), config_.path.c_str());
  return EXIT_SET;
}

// Into the host's picture as the driver found its layout (start address,
// pitch and depth before the mode set), with the patterns' palette in the
// DAC for 8-bit pixels. A screen that cannot be drawn on keeps the mode.
void Session::drawPattern() {
  const HostSettings& h = options_.host;
  // A timing of the user's own is drawn at its own size: the size settings
  // only choose catalogue modes.
  const SiS6326Mode* custom = options_.customMode();
  const int columns = h.displayColumns ? h.displayColumns : custom ? int(custom->misc.width) : h.gfxWidth;
  const int lines = h.displayLines ? h.displayLines : custom ? int(custom->misc.height) : h.gfxHeight;
  picture::PixelFormat format{};
  picture::formatForDepth(BytePerPixel == 3 ? 24 : BytePerPixel == 2 ? 16 : 8, format);
  picture::DisplayArea area;
  std::string why;
  const uint32_t memory = platform().mapDisplayMemory();
  if (memory == 0) why = "no display memory on this platform";
  const bool drawn =
      memory != 0 &&
      picture::layoutArea(uint32_t(ScreenStartAddress), BytePerLine, format, h.xOffset, h.yOffset,
                          columns, lines, memory, area, why) &&
      picture::drawArea(platform(), area, &*options_.pattern, nullptr, why);
  if (!drawn) {
    std::fprintf(c_.err, "lowmode: warning: --pattern: %s; the mode stays set\n", why.c_str());
    return;
  }
  if (format == picture::PixelFormat::Indexed8) picture::loadPalette(platform());
  std::fprintf(c_.out, "lowmode: pattern drawn into the host's picture (%d x %d)\n", area.width, area.height);
}


}  // namespace

ChipOpener& chipOpener() {
  static ChipOpener opener = nullptr;
  return opener;
}

int runLowmode(int argc, char** argv, const LowmodeContext& context) {
  Session session(context);
  return session.run(argc, argv);
}

}  // namespace lowscan::tool
