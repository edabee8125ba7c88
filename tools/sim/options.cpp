#include "sim/options.h"

#include "picture/png.h"
#include "resident/table.h"
#include "rehearse/echo.h"

namespace lowscan::tool {

namespace {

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

constexpr OptionSpec OWN_OPTIONS[] = {
    {"info-only", OPT_INFO_ONLY, Argument::None, false, nullptr},
    {"args", OPT_ARGS, Argument::Required, false, nullptr},
    {"flip", OPT_FLIP, Argument::Required, false, nullptr},
    {"list", OPT_LIST, Argument::None, false, nullptr},
    {"modeline", OPT_MODELINE, Argument::None, false, nullptr},
    {"modeline-label", OPT_MODELINE_LABEL, Argument::Required, false, nullptr},
    {"svg", OPT_SVG, Argument::Required, false, nullptr},
    {"chip", OPT_CHIP, Argument::Required, false, nullptr},
    {"trace", OPT_TRACE, Argument::Optional, false, nullptr},
    {"image", OPT_IMAGE, Argument::Required, false, nullptr},
    {"png", OPT_PNG, Argument::Required, false, nullptr},
    {"overscan", OPT_OVERSCAN, Argument::None, false, nullptr},
    {"table", OPT_TABLE, Argument::Required, false, nullptr},
    {"bios-mode", OPT_BIOS_MODE, Argument::Required, false, nullptr},
};

constexpr int MAX_PICTURE = 4096;
constexpr int MAX_ARGS = 99;

struct Failure {
  std::string message;
  bool refused = false;  // good input the monitor cannot take
};

// A modeline's name sits between double quotes on one line.
constexpr size_t MAX_LABEL = 64;
std::string parseLabel(const std::string& arg) {
  if (arg.empty()) throw Failure{"--modeline-label: needs a name"};
  for (char c : arg)
    if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      throw Failure{"--modeline-label: '" + shown(arg) + "' holds a double quote or a control character"};
  if (arg.size() > MAX_LABEL)
    throw Failure{"--modeline-label: longer than " + std::to_string(MAX_LABEL) + " characters"};
  return arg;
}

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
      if (g.hasValue && arg != "raw")
        throw Failure{"--trace: '" + shown(arg) + "' is not a form of the transcript (only 'raw')"};
      o.trace = true;
      o.traceRaw = g.hasValue;
      break;
    default:
      applyOption(g, o);
      break;
  }
}

std::string nameOf(int id) {
  for (const OptionSpec& s : OWN_OPTIONS)
    if (s.id == id) return optionName(s);
  return "?";
}

void checkCombinations(const Options& o, const std::vector<Given>& given) {
  checkModeRequest(given);
  if (o.list) {
    const int perRun[] = {OPT_SIZE, OPT_SELECTOR, OPT_MODE, OPT_TIMING, OPT_GENERATE, OPT_24KHZ, OPT_INFO_ONLY,
                          OPT_ARGS, OPT_FLIP, OPT_SVG, OPT_TRACE, OPT_MODELINE_LABEL, OPT_PATTERN, OPT_IMAGE,
                          OPT_PNG, OPT_OVERSCAN, OPT_VBE};
    for (int id : perRun)
      if (isGiven(given, id)) {
        std::string name = nameOf(id);
        for (const OptionSpec& s : sharedOptions())
          if (s.id == id) name = optionName(s);
        throw Failure{"--list sets every mode itself; it does not take " + name};
      }
  }
  if (isGiven(given, OPT_TABLE) != isGiven(given, OPT_BIOS_MODE))
    throw Failure{isGiven(given, OPT_TABLE) ? "--table needs --bios-mode, the entry to replay"
                                            : "--bios-mode needs --table, the table whose entry it replays"};
  if (isGiven(given, OPT_TABLE)) {
    // The table's entry is the whole run: no mode of the driver's, no host picture.
    const int driverRun[] = {OPT_SIZE,  OPT_SELECTOR, OPT_MODE, OPT_TIMING, OPT_GENERATE, OPT_24KHZ, OPT_INFO_ONLY,
                             OPT_ARGS,  OPT_FLIP,     OPT_LIST, OPT_SVG,    OPT_CHIP,     OPT_IMAGE, OPT_PNG,
                             OPT_OVERSCAN, OPT_VBE,   OPT_PATTERN};
    for (int id : driverRun)
      if (isGiven(given, id)) {
        std::string name = nameOf(id);
        for (const OptionSpec& s : sharedOptions())
          if (s.id == id) name = optionName(s);
        throw Failure{"--table replays a recorded entry on a cold chip; it does not take " + name};
      }
  }
  if (!o.flips.empty() && (o.host.infoOnly || o.args > 0))
    throw Failure{"--flip needs a mode set; --info-only and --args with words set none"};
  if (isGiven(given, OPT_TOLERANCE) && !o.monitor) throw Failure{"--tolerance needs --monitor"};
  if (isGiven(given, OPT_MODELINE_LABEL) && !o.modeline) throw Failure{"--modeline-label needs --modeline"};
  if (isGiven(given, OPT_PATTERN) && isGiven(given, OPT_IMAGE))
    throw Failure{"--pattern and --image both fill the host's picture; give one"};
  if (isGiven(given, OPT_OVERSCAN) && !isGiven(given, OPT_PNG)) throw Failure{"--overscan needs --png"};
  if ((isGiven(given, OPT_PNG) || isGiven(given, OPT_IMAGE)) && !picture::pngAvailable())
    throw Failure{nameOf(isGiven(given, OPT_PNG) ? OPT_PNG : OPT_IMAGE) +
                  ": PNG files are unavailable: built without libpng"};
}

}  // namespace

const char* usageLine() { return "Try 'lowscan-sim --help' for more information.\n"; }

const char* helpText() {
  return "Usage: lowscan-sim [OPTION]...\n"
         "Run the lowscan driver on a simulated SiS 6326 and measure the signal it\n"
         "makes, as a monitor would. Without options: detect the chip, set the default\n"
         "mode (640x480 interlaced, 15 kHz class), reset, and show the driver's log and\n"
         "a summary measured from the chip.\n"
         "\n"
         "Mode request:\n"
         "  --size WxH               requested mode size (_gfx_width, _gfx_height); 0x0\n"
         "                           takes the size from --display\n"
         "  --24khz                  allow the 24 kHz class besides 15 kHz (use24KHz)\n"
         "  --selector N             raw frequency-class selector in _gfx_width: two digits\n"
         "                           per class, 15 24 31 35 93 (2415: 15 and 24 kHz); the\n"
         "                           size then comes from --display\n"
         "  --mode NAME              a catalogue mode by name (640x480i, 400x304, 400x304h;\n"
         "                           see --list)\n"
         "  --timing MODELINE        an X11 modeline of your own, with or without the\n"
         "                           Modeline keyword and name ('6.7 320 336 368 424 240\n"
         "                           244 247 263 -HSync -VSync'), on the chip's nearest\n"
         "                           clock and 8-pixel character grid\n"
         "  --generate WxH[@HZ]      a mode generated for that size and refresh (default\n"
         "                           60 Hz) inside the --monitor range (default\n"
         "                           generic_15), which the run is checked against\n"
         "  --porch-tuning N         with --generate: characters the horizontal blanking\n"
         "                           may lie from the monitor's preference (0-16,\n"
         "                           default 1)\n"
         "  --exact-refresh          with --generate: refuse a refresh the monitor cannot\n"
         "                           take instead of making its nearest\n"
         "  --rotate                 with --generate: the picture on its side (WxH as HxW)\n"
         "  --fallback crop|letterbox  with --generate: a height between the progressive\n"
         "                           maximum and the interlaced minimum (default: crop\n"
         "                           only when --display's lines survive it)\n"
         "Host picture:\n"
         "  --display WxH            the picture the host draws (gfx_display_columns,\n"
         "                           gfx_display_lines)\n"
         "  --offset X,Y             its place in display memory (gfx_xoffset, gfx_yoffset)\n"
         "  --center-x N             move the horizontal sync by N pixels (center_x)\n"
         "  --center-y N             move the vertical sync by N lines (center_y)\n"
         "Report and tuning:\n"
         "  --info-only              only report and tune; set no mode (info_only)\n"
         "  --threshold-high         FIFO high threshold to 7\n"
         "  --threshold-low          FIFO low threshold to 2\n"
         "  --pci-burst-zero-wait    enable PCI burst write zero-wait\n"
         "  --dram-one-cycle-write   enable the DRAM controller's one-cycle write\n"
         "  --args N                 run as the stand-alone program given N words: 0 sets\n"
         "                           the mode, 1 reports and changes both thresholds, 2\n"
         "                           adds PCI burst zero-wait, 3 or more the DRAM change\n"
         "After the mode set:\n"
         "  --flip X,Y               flip to the page at pixel X, line Y and wait for\n"
         "                           vertical sync; repeatable, in order\n"
         "Output:\n"
         "  --list                   set every catalogue mode in turn and tabulate its\n"
         "                           measured timing\n"
         "  --modeline               the mode as an X11 modeline, interlace as X servers\n"
         "                           count it (frame total 2N + 1 for N lines a field),\n"
         "                           then the chip's own field arithmetic (with --list:\n"
         "                           every mode)\n"
         "  --modeline-label NAME    the modeline's name (default: size, field rate, i\n"
         "                           when interlaced, as in 640x480_60.00i)\n"
         "  --monitor PRESET|RANGE   check the signal against a monitor: a preset, in\n"
         "                           any case (generic_15 arcade_15 arcade_15ex ntsc pal\n"
         "                           arcade_25 arcade_31 arcade_15_25 arcade_15_31\n"
         "                           arcade_15_25_31 m2929 d9800 d9400 d9200 k7000 k7131\n"
         "                           m3129 h9110 polo pstar ms2930 ms929 r666b pc_31_120\n"
         "                           pc_70_120), or a 14-field range 'HfreqMin-HfreqMax,\n"
         "                           VfreqMin-VfreqMax, HFrontPorch, HSyncPulse, HBackPorch,\n"
         "                           VFrontPorch, VSyncPulse, VBackPorch, HSyncPol, VSyncPol,\n"
         "                           ProgressiveLinesMin, ProgressiveLinesMax,\n"
         "                           InterlacedLinesMin, InterlacedLinesMax' (Hz, us, ms,\n"
         "                           polarity 0 = negative, interlaced lines per frame,\n"
         "                           a line pair 0, 0 takes no such modes), also as a\n"
         "                           'crt_range0 ...' line; several ranges separated by\n"
         "                           ';' or repeated --monitor make a multi-sync monitor\n"
         "                           that takes a signal fitting any one of them\n"
         "  --tolerance PERCENT      how far a rate may lie outside the monitor's range\n"
         "                           and still be near (default 1, at most 5; 0: strict)\n"
         "  --svg FILE               draw the timing and the raster into FILE, replaced\n"
         "                           whole at the end of the run; '-': to standard output,\n"
         "                           and everything else the run prints to standard error\n"
         "  --chip FILE              start the chip from a lowprobe dump\n"
         "  --trace[=raw]            the chip's bus transcript, one folded event per line,\n"
         "                           registers by name (CR11 = 0E); raw: ports and bytes\n"
         "Resident table (LOWSCAN.TBL, which lowmode --resident writes for LOWTSR):\n"
         "  --table FILE             replay one of its entries as LOWTSR does, on a cold,\n"
         "                           locked chip after the BIOS's own mode set, and show\n"
         "                           what the monitor gets, checked against --monitor or\n"
         "                           else the monitor the table was recorded for\n"
         "  --bios-mode N            the entry: its BIOS mode in hex (13, 101h, 3)\n"
         "Picture:\n"
         "  --vbe MODE               set a VESA mode through the chip's BIOS before the\n"
         "                           driver runs: a number (101, 103, 111, 112) or\n"
         "                           WIDTHxHEIGHTxBITS (800x600x8)\n"
         "  --pattern NAME           draw grid, bars, circles or solid into the host's\n"
         "                           picture in display memory\n"
         "  --image FILE.png         place that picture there instead\n"
         "  --png FILE               write what the tube shows after the mode set and the\n"
         "                           flips as a PNG: the whole raster from the end of sync,\n"
         "                           blanking black, sync dark grey\n"
         "  --overscan               outline a typical tube's visible area on it\n"
         "Profiles (lowscan.ini, the file lowmode keeps):\n"
         "  --profile NAME           the options of [profile NAME], under the ones given\n"
         "                           here, and the file's [monitor] where --monitor is not\n"
         "                           given\n"
         "  --profiles               list the profiles\n"
         "  --config FILE            the file to read (else $LOWSCAN_INI, else\n"
         "                           $XDG_CONFIG_HOME/lowscan/lowscan.ini)\n"
         "  -h, --help               show this help\n"
         "  --version                show the version\n"
         "\n"
         "Exit status: 0 done; 1 the signal is out of the monitor's range, the mode set\n"
         "is smaller than asked for or cuts the host's picture, or no mode fits the\n"
         "request (with --list: no mode fits the monitor; with --generate: the monitor\n"
         "takes no mode of that request, nothing is run);\n"
         "2 bad input, or a timing the chip cannot make (nothing is run).\n";
}

ParseOutcome parseCommandLine(int argc, char** argv, const Surroundings& where) {
  ParseOutcome out;
  Options& o = out.options;
  const CommandLine cl = scanCommandLine(argc, argv, OWN_OPTIONS);
  try {
    try {
      for (const Given& g : cl.given) applyOwn(g, o);
      if (!cl.error.empty()) throw Failure{cl.error};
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
      if (!o.help && !o.version && !o.listProfiles) {
        checkCombinations(o, given);
        finishModeOptions(o, given);
      }
    } catch (const OptionFailure& f) {
      throw Failure{f.message, f.refused};
    }
  } catch (const Failure& f) {
    out.error = safeMessage(f.message);  // messages of the driver's parsers echo values too
    out.refused = f.refused;
  }
  return out;
}

}  // namespace lowscan::tool
