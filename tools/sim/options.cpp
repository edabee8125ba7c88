/*
 * Turns the command line of lowscan-sim into an Options value or one error message. The scanner
 * splits the arguments by the option tables, applyOwn stores each value, a configuration file is
 * merged in when asked for, and only then are combinations checked, since a rule may concern
 * options from either source. Helpers report a problem by throwing, and parseCommandLine turns
 * what is thrown into the outcome's error. The help text is built from the same tables, so an
 * option's wording is kept in one place.
 */
#include "sim/options.h"

#include "picture/png.h"
#include "resident/table.h"
#include "rehearse/echo.h"

namespace lowscan::tool {

namespace {

// Numbering starts at OPT_OWN, where the shared options' ids leave off, so that one switch and one
// list of given options can hold both kinds.
enum SimOption : int {
  OPT_INFO_ONLY = OPT_OWN,
  OPT_ARGS,
  OPT_FLIP,
  OPT_LIST,
  OPT_MODELINE,
  OPT_MODELINE_LABEL,
  OPT_SVG,
  OPT_CHIP,
  OPT_TRACE,
  OPT_IMAGE,
  OPT_PNG,
  OPT_OVERSCAN,
  OPT_TABLE,
  OPT_BIOS_MODE,
};

// Each entry ties a name to its id, says whether it takes an argument, and carries the argument's
// name and the help text. A line break in the text is a line break in the help. A new option also
// needs a case in applyOwn, a line in helpText and, where it clashes with --list or --table, a
// place in the lists of checkCombinations.
constexpr OptionSpec OWN_OPTIONS[] = {
    {"info-only", OPT_INFO_ONLY, Argument::None, false, nullptr, 0, nullptr,
     "only report and tune; set no mode (info_only)"},
    {"args", OPT_ARGS, Argument::Required, false, nullptr, 0, "N",
     "run as the stand-alone program given N words: 0 sets\n"
     "the mode, 1 reports and changes both thresholds, 2\n"
     "adds PCI burst zero-wait, 3 or more the DRAM change"},
    {"flip", OPT_FLIP, Argument::Required, false, nullptr, 0, "X,Y",
     "flip to the page at pixel X, line Y and wait for\n"
     "vertical sync; repeatable, in order"},
    {"list", OPT_LIST, Argument::None, false, nullptr, 0, nullptr,
     "set every catalogue mode in turn and tabulate its\n"
     "measured timing"},
    {"modeline", OPT_MODELINE, Argument::None, false, nullptr, 0, nullptr,
     "the mode as an X11 modeline, interlace as X servers\n"
     "count it (frame total 2N + 1 for N lines a field),\n"
     "then the chip's own field arithmetic (with --list:\n"
     "every mode)"},
    {"modeline-label", OPT_MODELINE_LABEL, Argument::Required, false, nullptr, 0, "NAME",
     "the modeline's name (default: size, field rate, i\n"
     "when interlaced, as in 640x480_60.00i)"},
    {"svg", OPT_SVG, Argument::Required, false, nullptr, 0, "FILE",
     "draw the timing and the raster into FILE, replaced\n"
     "whole at the end of the run; '-': to standard output,\n"
     "and everything else the run prints to standard error"},
    {"chip", OPT_CHIP, Argument::Required, false, nullptr, 0, "FILE", "start the chip from a lowprobe dump"},
    {"trace", OPT_TRACE, Argument::Optional, false, nullptr, 0, "raw",
     "the chip's bus transcript, one folded event per line,\n"
     "registers by name (CR11 = 0E); raw: ports and bytes"},
    {"image", OPT_IMAGE, Argument::Required, false, nullptr, 0, "FILE.png", "place that picture there instead"},
    {"png", OPT_PNG, Argument::Required, false, nullptr, 0, "FILE",
     "write what the tube shows after the mode set and the\n"
     "flips as a PNG: the whole raster from the end of sync,\n"
     "blanking black, sync dark grey"},
    {"overscan", OPT_OVERSCAN, Argument::None, false, nullptr, 0, nullptr,
     "outline a typical tube's visible area on it"},
    {"table", OPT_TABLE, Argument::Required, false, nullptr, 0, "FILE",
     "replay one of its entries as LOWTSR does, on a cold,\n"
     "locked chip after the BIOS's own mode set, and show\n"
     "what the monitor gets, checked against --monitor or\n"
     "else the monitor the table was recorded for"},
    {"bios-mode", OPT_BIOS_MODE, Argument::Required, false, nullptr, 0, "N",
     "the entry: its BIOS mode in hex (13, 101h, 3)"},
};

constexpr int MAX_PICTURE = 4096;
constexpr int MAX_ARGS = 99;

// Thrown to abandon the parse at the first problem found; it does not leave parseCommandLine.
struct Failure {
  std::string message;
  bool refused = false;  // good input the monitor cannot take
};

// A modeline's name sits between double quotes on one line.
constexpr size_t MAX_LABEL = 64;
std::string parseLabel(const std::string& arg) {
  if (arg.empty()) throw Failure{"--modeline-label: needs a name"};
  // The cast matters where char is signed: a byte of a UTF-8 letter such as 0xC3 would otherwise
  // be negative, count as below 0x20 and be refused. 0x7f is the delete character.
  for (char c : arg)
    if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      throw Failure{"--modeline-label: '" + shown(arg) + "' holds a double quote or a control character"};
  // Counted in bytes, not letters: 64 pass and 65 are refused.
  if (arg.size() > MAX_LABEL)
    throw Failure{"--modeline-label: longer than " + std::to_string(MAX_LABEL) + " characters"};
  return arg;
}

// Stores one option's value. It is called in command line order, so a repeated option overwrites
// the earlier value, except --flip, which appends. Only the value itself is judged here; rules
// between options wait for checkCombinations, when everything given is known.
void applyOwn(const Given& g, Options& o) {
  const std::string& arg = g.value;
  switch (g.spec->id) {
    case OPT_INFO_ONLY:
      o.host.infoOnly = 1;
      break;
    case OPT_ARGS:
      o.args = wholeNumber(arg, 0, MAX_ARGS, "--args");
      break;
    case OPT_FLIP: {
      const size_t at = arg.find(',');
      // Both sides of the first comma must hold something: ",5" fails on at == 0 and "5," on at +
      // 1 == size. For "640,480" the comma is at 3, so x is read from "640" and y from "480".
      if (at == std::string::npos || at == 0 || at + 1 == arg.size())
        throw Failure{"--flip: expected X,Y, got '" + shown(arg) + "'"};
      o.flips.emplace_back(wholeNumber(arg.substr(0, at), 0, MAX_PICTURE, "--flip x"),
                           wholeNumber(arg.substr(at + 1), 0, MAX_PICTURE, "--flip y"));
      break;
    }
    case OPT_LIST:
      o.list = true;
      break;
    case OPT_MODELINE:
      o.modeline = true;
      break;
    case OPT_MODELINE_LABEL:
      o.modelineLabel = parseLabel(arg);
      break;
    case OPT_SVG:
      if (arg.empty()) throw Failure{"--svg: needs a file name"};
      o.svgPath = arg;
      break;
    case OPT_CHIP:
      if (arg.empty()) throw Failure{"--chip: needs a file name"};
      o.chipPath = arg;
      break;
    case OPT_IMAGE:
      o.imagePath = arg;
      break;
    case OPT_PNG:
      o.pngPath = arg;
      break;
    case OPT_OVERSCAN:
      o.overscan = true;
      break;
    case OPT_TABLE:
      if (arg.empty()) throw Failure{"--table: needs a file name"};
      o.tablePath = arg;
      break;
    case OPT_BIOS_MODE:
      if (!parseBiosMode(arg, o.biosMode))
        throw Failure{"--bios-mode: '" + shown(arg) + "' is not a BIOS mode (hex: 0-7F, or 100-1FF for VESA)"};
      break;
    case OPT_TRACE:
      // The argument is optional, so hasValue tells the two forms apart: a bare --trace names
      // registers, --trace=raw gives ports and bytes. Since "raw" is the only value let through,
      // hasValue alone can set traceRaw.
      if (g.hasValue && arg != "raw")
        throw Failure{"--trace: '" + shown(arg) + "' is not a form of the transcript (only 'raw')"};
      o.trace = true;
      o.traceRaw = g.hasValue;
      break;
    // Ids that are not this program's own belong to the shared table, whose handler reports errors
    // as OptionFailure rather than Failure.
    default:
      applyOption(g, o);
      break;
  }
}

std::string nameOf(int id) {
  const OptionSpec* s = optionById(id, OWN_OPTIONS);
  return s ? optionName(*s) : "?";
}

// Throws at the first rule broken, so the order of the tests decides which message is shown. Rules
// about presence look at the given list, because a default in Options cannot be told from the same
// value typed by the user; rules about effect look at the stored values.
void checkCombinations(const Options& o, const std::vector<Given>& given) {
  checkModeRequest(given);
  if (o.list) {
    // Options that describe a single run or its output. --modeline is not among them, as it works
    // for every mode of the list, but --modeline-label is, as one name cannot serve them all.
    const int perRun[] = {OPT_SIZE, OPT_SELECTOR, OPT_MODE, OPT_TIMING, OPT_GENERATE, OPT_24KHZ, OPT_INFO_ONLY,
                          OPT_ARGS, OPT_FLIP, OPT_SVG, OPT_TRACE, OPT_MODELINE_LABEL, OPT_PATTERN, OPT_IMAGE,
                          OPT_PNG, OPT_OVERSCAN, OPT_VBE};
    for (int id : perRun)
      if (isGiven(given, id)) throw Failure{"--list sets every mode itself; it does not take " + nameOf(id)};
  }
  // Neither option means anything alone: the two flags differ exactly when one is given without
  // the other.
  if (isGiven(given, OPT_TABLE) != isGiven(given, OPT_BIOS_MODE))
    throw Failure{isGiven(given, OPT_TABLE) ? "--table needs --bios-mode, the entry to replay"
                                            : "--bios-mode needs --table, the table whose entry it replays"};
  if (isGiven(given, OPT_TABLE)) {
    // The table's entry is the whole run: no mode of the driver's, no host picture.
    const int driverRun[] = {OPT_SIZE,  OPT_SELECTOR, OPT_MODE, OPT_TIMING, OPT_GENERATE, OPT_24KHZ, OPT_INFO_ONLY,
                             OPT_ARGS,  OPT_FLIP,     OPT_LIST, OPT_SVG,    OPT_CHIP,     OPT_IMAGE, OPT_PNG,
                             OPT_OVERSCAN, OPT_VBE,   OPT_PATTERN};
    for (int id : driverRun)
      if (isGiven(given, id))
        throw Failure{"--table replays a recorded entry on a cold chip; it does not take " + nameOf(id)};
  }
  // --args 0 sets the mode, as does leaving the option out, so only a count above 0 rules out a
  // flip.
  if (!o.flips.empty() && (o.host.infoOnly || o.args > 0))
    throw Failure{"--flip needs a mode set; --info-only and --args with words set none"};
  if (isGiven(given, OPT_TOLERANCE) && !o.monitor) throw Failure{"--tolerance needs --monitor"};
  if (isGiven(given, OPT_MODELINE_LABEL) && !o.modeline) throw Failure{"--modeline-label needs --modeline"};
  if (isGiven(given, OPT_PATTERN) && isGiven(given, OPT_IMAGE))
    throw Failure{"--pattern and --image both fill the host's picture; give one"};
  if (isGiven(given, OPT_OVERSCAN) && !isGiven(given, OPT_PNG)) throw Failure{"--overscan needs --png"};
  // Tested before anything runs, so that a build without PNG support fails at once and not after
  // the simulation. When both options are given, the message names --png.
  if ((isGiven(given, OPT_PNG) || isGiven(given, OPT_IMAGE)) && !picture::pngAvailable())
    throw Failure{nameOf(isGiven(given, OPT_PNG) ? OPT_PNG : OPT_IMAGE) +
                  ": PNG files are unavailable: built without libpng"};
}

}  // namespace

const char* usageLine() { return "Try 'lowscan-sim --help' for more information.\n"; }

// Options appear in the order written here, grouped under headings, and not in the order of the
// tables. An option left out of this expression is still accepted but missing from the help.
std::string helpText() {
  // The shared options' text is the table's; what only this program says
  // (the host header's variable an option sets) follows it.
  auto line = [](int id, const char* addition = "") { return optionHelp(id, OWN_OPTIONS, addition); };
  return "Usage: lowscan-sim [OPTION]...\n"
         "Run the lowscan driver on a simulated SiS 6326 and measure the signal it\n"
         "makes, as a monitor would. Without options: detect the chip, set the default\n"
         "mode (640x480 interlaced, 15 kHz class), reset, and show the driver's log and\n"
         "a summary measured from the chip.\n"
         "\n"
         "Mode request:\n" +
         line(OPT_SIZE, "\n(_gfx_width, _gfx_height)") + line(OPT_24KHZ, " (use24KHz)") +
         line(OPT_SELECTOR, " (the value goes in _gfx_width)") + line(OPT_MODE) + line(OPT_TIMING) + line(OPT_GENERATE) +
         line(OPT_PORCH_TUNING) + line(OPT_EXACT_REFRESH) + line(OPT_ROTATE) + line(OPT_FALLBACK) +
         "Host picture:\n" + line(OPT_DISPLAY, " (gfx_display_columns,\ngfx_display_lines)") +
         line(OPT_OFFSET, " (gfx_xoffset, gfx_yoffset)") + line(OPT_CENTER_X, " (center_x)") +
         line(OPT_CENTER_Y, " (center_y)") +
         "Report and tuning:\n" + line(OPT_INFO_ONLY) + line(OPT_THRESHOLD_HIGH) + line(OPT_THRESHOLD_LOW) +
         line(OPT_PCI_BURST) + line(OPT_DRAM_ONE_CYCLE) + line(OPT_ARGS) +
         "After the mode set:\n" + line(OPT_FLIP) +
         "Output:\n" + line(OPT_LIST) + line(OPT_MODELINE) + line(OPT_MODELINE_LABEL) + line(OPT_MONITOR) +
         line(OPT_TOLERANCE) + line(OPT_SVG) + line(OPT_CHIP) + line(OPT_TRACE) +
         "Resident table (LOWSCAN.TBL, which lowmode --resident writes for LOWTSR):\n" + line(OPT_TABLE) +
         line(OPT_BIOS_MODE) +
         "Picture:\n" + line(OPT_VBE) + line(OPT_PATTERN) + line(OPT_IMAGE) + line(OPT_PNG) + line(OPT_OVERSCAN) +
         "Profiles (lowscan.ini, the file lowmode keeps):\n" + line(OPT_PROFILE) + line(OPT_PROFILES) +
         line(OPT_CONFIG) + line(OPT_HELP) + line(OPT_VERSION) +
         "\n"
         "Exit status: 0 done; 1 the signal is out of the monitor's range, the mode set\n"
         "is smaller than asked for or cuts the host's picture, or no mode fits the\n"
         "request (with --list: no mode fits the monitor; with --generate: the monitor\n"
         "takes no mode of that request, nothing is run);\n"
         "2 bad input, or a timing the chip cannot make (nothing is run).\n";
}

// Never throws a Failure to the caller: an empty error means success. After an error the options
// may be partly filled, so the caller has to look at error before using them.
ParseOutcome parseCommandLine(int argc, char** argv, const Surroundings& where) {
  ParseOutcome out;
  Options& o = out.options;
  const CommandLine cl = scanCommandLine(argc, argv, OWN_OPTIONS);
  try {
    try {
      for (const Given& g : cl.given) applyOwn(g, o);
      // Raised only after the scanned options are applied, so a bad value among those is reported
      // ahead of the scanner's own complaint.
      if (!cl.error.empty()) throw Failure{cl.error};
      // A copy, because a configuration file may replace it with the merged list. The combination
      // checks then see a profile's options as given, just like typed ones.
      std::vector<Given> given = cl.given;
      // lowscan.ini only when asked for, so that a plain run is the same everywhere.
      if (isGiven(given, OPT_CONFIG) || isGiven(given, OPT_PROFILE) || isGiven(given, OPT_PROFILES)) {
        ConfigUse use;
        if (!useConfig(where, given, o, use)) {
          out.hint = use.hint;
          throw Failure{use.error};
        }
        out.config = use.config;
        given = use.merged;
      }
      // Help, version and the profile listing need no valid mode request, so the rules between
      // options are skipped for them. A malformed value or an unusable configuration has already
      // failed by this point.
      if (!o.help && !o.version && !o.listProfiles) {
        checkCombinations(o, given);
        finishModeOptions(o, given);
      }
    } catch (const OptionFailure& f) {
      // Leaves the inner try as a Failure, so the outer handler deals with both kinds of error and
      // the refused flag is kept.
      throw Failure{f.message, f.refused};
    }
  } catch (const Failure& f) {
    out.error = safeMessage(f.message);  // messages of the driver's parsers echo values too
    out.refused = f.refused;
  }
  return out;
}

}  // namespace lowscan::tool
