#include "sim/options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "picture/png.h"
#include "sim/echo.h"
#include "sim/run.h"

namespace lowscan::tool {

namespace {

enum OptionId {
  OPT_SIZE = 256,
  OPT_24KHZ,
  OPT_SELECTOR,
  OPT_MODE,
  OPT_TIMING,
  OPT_GENERATE,
  OPT_DISPLAY,
  OPT_OFFSET,
  OPT_CENTER_X,
  OPT_CENTER_Y,
  OPT_INFO_ONLY,
  OPT_THRESHOLD_HIGH,
  OPT_THRESHOLD_LOW,
  OPT_PCI_BURST,
  OPT_DRAM_ONE_CYCLE,
  OPT_ARGS,
  OPT_FLIP,
  OPT_LIST,
  OPT_MODELINE,
  OPT_MODELINE_LABEL,
  OPT_MONITOR,
  OPT_TOLERANCE,
  OPT_SVG,
  OPT_CHIP,
  OPT_TRACE,
  OPT_VERSION,
  OPT_PATTERN,
  OPT_IMAGE,
  OPT_PNG,
  OPT_OVERSCAN,
  OPT_VBE,
};

const option LONG_OPTIONS[] = {
    {"size", required_argument, nullptr, OPT_SIZE},
    {"24khz", no_argument, nullptr, OPT_24KHZ},
    {"selector", required_argument, nullptr, OPT_SELECTOR},
    {"mode", required_argument, nullptr, OPT_MODE},
    {"timing", required_argument, nullptr, OPT_TIMING},
    {"generate", required_argument, nullptr, OPT_GENERATE},
    {"display", required_argument, nullptr, OPT_DISPLAY},
    {"offset", required_argument, nullptr, OPT_OFFSET},
    {"center-x", required_argument, nullptr, OPT_CENTER_X},
    {"center-y", required_argument, nullptr, OPT_CENTER_Y},
    {"info-only", no_argument, nullptr, OPT_INFO_ONLY},
    {"threshold-high", no_argument, nullptr, OPT_THRESHOLD_HIGH},
    {"threshold-low", no_argument, nullptr, OPT_THRESHOLD_LOW},
    {"pci-burst-zero-wait", no_argument, nullptr, OPT_PCI_BURST},
    {"dram-one-cycle-write", no_argument, nullptr, OPT_DRAM_ONE_CYCLE},
    {"args", required_argument, nullptr, OPT_ARGS},
    {"flip", required_argument, nullptr, OPT_FLIP},
    {"list", no_argument, nullptr, OPT_LIST},
    {"modeline", no_argument, nullptr, OPT_MODELINE},
    {"modeline-label", required_argument, nullptr, OPT_MODELINE_LABEL},
    {"monitor", required_argument, nullptr, OPT_MONITOR},
    {"tolerance", required_argument, nullptr, OPT_TOLERANCE},
    {"svg", required_argument, nullptr, OPT_SVG},
    {"chip", required_argument, nullptr, OPT_CHIP},
    {"trace", optional_argument, nullptr, OPT_TRACE},
    {"pattern", required_argument, nullptr, OPT_PATTERN},
    {"image", required_argument, nullptr, OPT_IMAGE},
    {"png", required_argument, nullptr, OPT_PNG},
    {"overscan", no_argument, nullptr, OPT_OVERSCAN},
    {"vbe", required_argument, nullptr, OPT_VBE},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

// Bounds of the numbers the options take. Sizes and positions stay small
// enough that the driver's 32-bit address arithmetic cannot overflow.
constexpr int MIN_MODE_WIDTH = 100, MAX_MODE_WIDTH = 1500;  // what the driver takes as a width
constexpr int MAX_LINES = 2048;                             // the line counter's range
constexpr int MAX_PICTURE = 4096;
constexpr int MAX_ARGS = 99;

struct Failure {
  std::string message;
};

int toInt(const std::string& text, long lo, long hi, const std::string& what) {
  const char* s = text.c_str();
  bool digits = !text.empty();
  for (size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') digits = false;
  if (!digits || text == "-" || text == "+") throw Failure{what + ": '" + shown(text) + "' is not a whole number"};
  errno = 0;
  const long v = std::strtol(s, nullptr, 10);
  if (errno == ERANGE || v < lo || v > hi)
    throw Failure{what + ": " + shown(text) + " is out of range (" + std::to_string(lo) + " to " +
                  std::to_string(hi) + ")"};
  return int(v);
}

// "AxB" or "A,B": both parts present.
std::pair<std::string, std::string> split(const std::string& text, char sep, const std::string& what,
                                          const char* form) {
  const size_t at = text.find(sep);
  if (at == std::string::npos || at == 0 || at + 1 == text.size())
    throw Failure{what + ": expected " + form + ", got '" + shown(text) + "'"};
  return {text.substr(0, at), text.substr(at + 1)};
}

// A size as people write it: 320x240, 320X240 or 320×240 (the
// multiplication sign in UTF-8).
std::string sizeText(const std::string& text) {
  std::string s;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 'X') {
      s += 'x';
    } else if (text.compare(i, 2, "\xC3\x97") == 0) {
      s += 'x';
      ++i;
    } else {
      s += text[i];
    }
  }
  return s;
}

void parseSize(const std::string& text, HostSettings& host) {
  const std::string arg = sizeText(text);
  auto [w, h] = split(arg, 'x', "--size", "WIDTHxHEIGHT");
  const int width = toInt(w, INT_MIN, INT_MAX, "--size width");
  const int height = toInt(h, INT_MIN, INT_MAX, "--size height");
  // 0x0 takes the size from the host's picture; anything else is a size.
  if (!(width == 0 && height == 0)) {
    if (width < MIN_MODE_WIDTH || width > MAX_MODE_WIDTH)
      throw Failure{"--size width: " + shown(w) + " is out of range (" + std::to_string(MIN_MODE_WIDTH) +
                    " to " + std::to_string(MAX_MODE_WIDTH) +
                    ", or 0x0; a frequency-class selector goes with --selector)"};
    if (height < 1 || height > MAX_LINES)
      throw Failure{"--size height: " + shown(h) + " is out of range (1 to " + std::to_string(MAX_LINES) + ")"};
  }
  host.gfxWidth = width;
  host.gfxHeight = height;
}

// The classes a selector names, two decimal digits each from the lowest, as
// the driver decodes them; the catalogue has modes in the first two only.
struct SelectorClass {
  int code;
  const char* name;
  bool hasModes;
};
constexpr SelectorClass SELECTOR_CLASSES[] = {
    {15, "15 kHz", true}, {24, "24 kHz", true}, {31, "31 kHz", false},
    {35, "35 kHz", false}, {93, "over-31 kHz", false},
};

// What to tell the user about a selector that can set no mode, or "".
std::string selectorNote(int selector) {
  std::string named, empty;
  bool any = false, usable = false;
  for (const SelectorClass& c : SELECTOR_CLASSES) {
    bool found = false;
    for (int v = selector; v != 0; v /= 100)
      if (v % 100 == c.code) found = true;
    if (!found) continue;
    any = true;
    usable = usable || c.hasModes;
    if (!c.hasModes) empty += std::string(empty.empty() ? "" : ", ") + c.name;
  }
  if (!any)
    return std::to_string(selector) + " names no frequency class (two digits each: 15 24 31 35 93), so no mode can be set";
  if (empty.empty()) return "";
  return std::to_string(selector) + ": the catalogue has no " + empty + " modes" +
         (usable ? "; only its 15 and 24 kHz classes can set one" : ", so no mode can be set");
}

void parseSelector(const std::string& arg, Options& o) {
  const int v = toInt(arg, INT_MIN, INT_MAX, "--selector");
  if (v >= MIN_MODE_WIDTH && v <= MAX_MODE_WIDTH)
    throw Failure{"--selector: " + shown(arg) + " is a mode width, not a selector (use --size)"};
  o.host.gfxWidth = v;
  o.selectorNote = selectorNote(v);
}

// Parsed and built here, so that a modeline the chip cannot make stops the
// run before anything happens.
CustomTiming parseTiming(const std::string& arg) {
  CustomTiming c{};
  char why[SIS6326_TIMING_ERROR_SIZE];
  if (!SiS6326_ParseModeline(arg.c_str(), &c.requested, why, sizeof why) ||
      !SiS6326_BuildMode(&c.requested, &c.mode, why, sizeof why))
    throw Failure{std::string("--timing: ") + why};
  return c;
}

// "WxH" or "WxH@HZ", the refresh a plain decimal number.
GenerateRequest parseGenerate(const std::string& text) {
  const std::string arg = sizeText(text);
  const size_t at = arg.find('@');
  auto [w, h] = split(arg.substr(0, at), 'x', "--generate", "WIDTHxHEIGHT[@HZ]");
  GenerateRequest r;
  r.width = toInt(w, 1, MAX_PICTURE, "--generate width");
  r.height = toInt(h, 1, MAX_LINES, "--generate height");
  if (at != std::string::npos) {
    const std::string hz = arg.substr(at + 1);
    char* end = nullptr;
    errno = 0;
    r.refresh = std::strtod(hz.c_str(), &end);
    if (hz.empty() || hz.find_first_not_of("0123456789.") != std::string::npos || end != hz.c_str() + hz.size() ||
        errno != 0 || !(r.refresh > 0))
      throw Failure{"--generate: refresh '" + shown(hz) + "' is not a rate in Hz above 0"};
  }
  return r;
}

// Generated once the whole command line is read, for the monitor it names
// (generic_15 when none), which the run is then checked against.
// A multi-sync monitor gets the mode of the first range that can make it,
// the lowest line rate first as the presets list them; when none can, the
// first range's reason is given.
// The generator keeps inside the range unless --tolerance says how far it
// may go: the default tolerance is for judging a signal, not for making one.
void generate(Options& o, bool toleranceGiven) {
  if (!o.monitor) {
    Monitor generic;
    std::string error;
    addMonitor(DEFAULT_GENERATE_MONITOR, generic, error);
    o.monitor = generic;
  }
  GeneratedMode g{*o.generate, {}};
  char why[SIS6326_TIMING_ERROR_SIZE] = "", first[SIS6326_TIMING_ERROR_SIZE] = "";
  const SiS6326Monitor& m = o.monitor->ranges;
  for (int i = 0; i < m.count; ++i) {
    if (SiS6326_GenerateMode(g.request.width, g.request.height, g.request.refresh, &m.range[i],
                             toleranceGiven ? o.tolerancePercent : 0, &g.mode, why, sizeof why)) {
      o.generated = g;
      return;
    }
    if (i == 0) std::snprintf(first, sizeof first, "%s", why);
  }
  throw Failure{std::string("--generate: ") + first};
}

double toPercent(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // Decimal only, an exponent allowed: strtod alone would also take hex, inf and nan.
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos ||
      end != text.c_str() + text.size() || errno != 0 || !std::isfinite(v))
    throw Failure{"--tolerance: '" + shown(text) + "' is not a percentage"};
  if (v < 0 || v > 100) throw Failure{"--tolerance: " + shown(text) + " is out of range (0 to 100)"};
  return v;
}

std::string optionName(int id) {
  for (const option& o : LONG_OPTIONS)
    if (o.name && o.val == id) return std::string("--") + o.name;
  return "?";
}

void checkCombinations(const Options& o, const std::vector<int>& seen) {
  auto given = [&](int id) {
    for (int s : seen)
      if (s == id) return true;
    return false;
  };
  const int requests[] = {OPT_SIZE, OPT_SELECTOR, OPT_MODE, OPT_TIMING, OPT_GENERATE};
  int request = 0;
  for (int id : requests)
    if (given(id)) {
      if (request) throw Failure{optionName(request) + " and " + optionName(id) + " both request the mode; give one"};
      request = id;
    }
  if (given(OPT_MODE) && given(OPT_24KHZ))
    throw Failure{"--mode already sets the line-rate class; drop --24khz"};
  if (given(OPT_TIMING) && given(OPT_24KHZ))
    throw Failure{"--timing sets the line rate itself; drop --24khz"};
  if (given(OPT_GENERATE) && given(OPT_24KHZ))
    throw Failure{"--generate takes the line rate from the monitor; drop --24khz"};
  if (o.list) {
    const int perRun[] = {OPT_SIZE, OPT_SELECTOR, OPT_MODE, OPT_TIMING, OPT_GENERATE, OPT_24KHZ, OPT_INFO_ONLY,
                          OPT_ARGS, OPT_FLIP, OPT_SVG, OPT_TRACE, OPT_MODELINE_LABEL, OPT_PATTERN, OPT_IMAGE,
                          OPT_PNG, OPT_OVERSCAN, OPT_VBE};
    for (int id : perRun)
      if (given(id)) throw Failure{"--list sets every mode itself; it does not take " + optionName(id)};
  }
  if (!o.flips.empty() && (o.host.infoOnly || o.args > 0))
    throw Failure{"--flip needs a mode set; --info-only and --args with words set none"};
  if (given(OPT_TOLERANCE) && !o.monitor) throw Failure{"--tolerance needs --monitor"};
  if (given(OPT_MODELINE_LABEL) && !o.modeline) throw Failure{"--modeline-label needs --modeline"};
  if (given(OPT_PATTERN) && given(OPT_IMAGE))
    throw Failure{"--pattern and --image both fill the host's picture; give one"};
  if (given(OPT_OVERSCAN) && !given(OPT_PNG)) throw Failure{"--overscan needs --png"};
  if ((given(OPT_PNG) || given(OPT_IMAGE)) && !picture::pngAvailable())
    throw Failure{optionName(given(OPT_PNG) ? OPT_PNG : OPT_IMAGE) +
                  ": PNG files are unavailable: built without libpng"};
}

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
         "Host picture:\n"
         "  --display WxH            the picture the host draws (gfx_display_columns,\n"
         "                           gfx_display_lines)\n"
         "  --offset X,Y             its place in display memory (gfx_xoffset, gfx_yoffset)\n"
         "  --center-x N             move the horizontal sync by N pixels (center_x)\n"
         "  --center-y N             move the vertical sync by N lines (center_y)\n"
         "Report and tuning:\n"
         "  --info-only              only report and tune; set no mode (info_only)\n"
         "  --threshold-high         FIFO high threshold to 7\n"
         "  --threshold-low          FIFO low threshold to 0\n"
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
         "                           and still be near (default 1; 0: strict)\n"
         "  --svg FILE               draw the timing and the raster into FILE, replaced\n"
         "                           whole at the end of the run; '-': to standard output,\n"
         "                           and everything else the run prints to standard error\n"
         "  --chip FILE              start the chip from a lowprobe dump\n"
         "  --trace[=raw]            the chip's bus transcript, one folded event per line,\n"
         "                           registers by name (CR11 = 0E); raw: ports and bytes\n"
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
         "  -h, --help               show this help\n"
         "  --version                show the version\n"
         "\n"
         "Exit status: 0 done; 1 the signal is out of the monitor's range, the mode set\n"
         "is smaller than asked for or cuts the host's picture, or no mode fits the\n"
         "request (with --list: no mode fits the monitor);\n"
         "2 bad input, or a timing the chip cannot make (nothing is run).\n";
}

ParseOutcome parseCommandLine(int argc, char** argv) {
  ParseOutcome out;
  Options& o = out.options;
  std::vector<int> seen;
  opterr = 0;
  optind = 0;  // full rescan, GNU style
  try {
    for (;;) {
      const int c = getopt_long(argc, argv, ":h", LONG_OPTIONS, nullptr);
      if (c == -1) break;
      const std::string arg = optarg ? optarg : "";
      switch (c) {
        case '?':
          // optopt: a known long option's value when it got "=value" though
          // it takes none ('h' stands for --help, the only short option);
          // another character for an unknown short option, wherever it sits
          // in a cluster (argv[optind - 1] is then not its word); 0 for an
          // unknown or ambiguous long option, whose word optind has passed.
          if (optopt >= OPT_SIZE || optopt == 'h')
            throw Failure{"option '" + optionName(optopt) + "' takes no value"};
          if (optopt) throw Failure{"unknown option '-" + shown(std::string(1, char(optopt))) + "'"};
          throw Failure{"unknown or ambiguous option '" + shown(argv[optind - 1]) + "'"};
        case ':':
          throw Failure{"option '" + optionName(optopt) + "' needs a value"};
        case 'h':
          o.help = true;
          break;
        case OPT_VERSION:
          o.version = true;
          break;
        case OPT_SIZE:
          parseSize(arg, o.host);
          break;
        case OPT_24KHZ:
          o.host.use24KHz = 1;
          break;
        case OPT_SELECTOR:
          parseSelector(arg, o);
          break;
        case OPT_MODE: {
          std::string name = sizeText(arg);
          for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
          const CatalogueMode* m = findMode(name);
          if (!m) {
            const CatalogueMode* near = closestMode(name);
            throw Failure{"--mode: no catalogue mode is named '" + shown(arg) + "' (" +
                          (near ? "did you mean '" + near->name + "'? " : "") + "see --list)"};
          }
          requestMode(*m, o.host);
          break;
        }
        case OPT_TIMING:
          o.timing = parseTiming(arg);
          break;
        case OPT_GENERATE:
          o.generate = parseGenerate(arg);
          break;
        case OPT_DISPLAY: {
          auto [w, h] = split(sizeText(arg), 'x', "--display", "COLUMNSxLINES");
          o.host.displayColumns = toInt(w, 0, MAX_PICTURE, "--display columns");
          o.host.displayLines = toInt(h, 0, MAX_PICTURE, "--display lines");
          break;
        }
        case OPT_OFFSET: {
          auto [x, y] = split(arg, ',', "--offset", "X,Y");
          o.host.xOffset = toInt(x, 0, MAX_PICTURE, "--offset x");
          o.host.yOffset = toInt(y, 0, MAX_PICTURE, "--offset y");
          break;
        }
        case OPT_CENTER_X:
          o.host.centerX = toInt(arg, INT_MIN, INT_MAX, "--center-x");
          break;
        case OPT_CENTER_Y:
          o.host.centerY = toInt(arg, INT_MIN, INT_MAX, "--center-y");
          break;
        case OPT_INFO_ONLY:
          o.host.infoOnly = 1;
          break;
        case OPT_THRESHOLD_HIGH:
          o.host.thresholdHigh = 1;
          break;
        case OPT_THRESHOLD_LOW:
          o.host.thresholdLow = 1;
          break;
        case OPT_PCI_BURST:
          o.host.pciBurstZeroWait = 1;
          break;
        case OPT_DRAM_ONE_CYCLE:
          o.host.dramOneCycleWrite = 1;
          break;
        case OPT_ARGS:
          o.args = toInt(arg, 0, MAX_ARGS, "--args");
          break;
        case OPT_FLIP: {
          auto [x, y] = split(arg, ',', "--flip", "X,Y");
          o.flips.emplace_back(toInt(x, 0, MAX_PICTURE, "--flip x"),
                               toInt(y, 0, MAX_PICTURE, "--flip y"));
          break;
        }
        case OPT_LIST:
          o.list = true;
          break;
        case OPT_PATTERN: {
          picture::Pattern p{};
          if (!picture::parsePattern(arg, p))
            throw Failure{"--pattern: '" + shown(arg) + "' is not a pattern (" + picture::patternNames() + ")"};
          o.pattern = p;
          break;
        }
        case OPT_IMAGE:
          o.imagePath = arg;
          break;
        case OPT_PNG:
          o.pngPath = arg;
          break;
        case OPT_OVERSCAN:
          o.overscan = true;
          break;
        case OPT_VBE:
          o.vbe = arg;
          break;
        case OPT_MODELINE:
          o.modeline = true;
          break;
        case OPT_MODELINE_LABEL:
          o.modelineLabel = parseLabel(arg);
          break;
        case OPT_MONITOR: {
          // Repeated, each adds ranges to one multi-sync monitor.
          if (!o.monitor) o.monitor.emplace();
          std::string error;
          if (!addMonitor(arg, *o.monitor, error)) throw Failure{"--monitor: " + error};
          break;
        }
        case OPT_TOLERANCE:
          o.tolerancePercent = toPercent(arg);
          break;
        case OPT_SVG:
          if (arg.empty()) throw Failure{"--svg: needs a file name"};
          o.svgPath = arg;
          break;
        case OPT_CHIP:
          if (arg.empty()) throw Failure{"--chip: needs a file name"};
          o.chipPath = arg;
          break;
        case OPT_TRACE:
          if (optarg && arg != "raw")
            throw Failure{"--trace: '" + shown(arg) + "' is not a form of the transcript (only 'raw')"};
          o.trace = true;
          o.traceRaw = optarg != nullptr;
          break;
        default:
          throw Failure{"unknown option"};
      }
      seen.push_back(c);
    }
    if (optind < argc) throw Failure{"unexpected argument '" + shown(argv[optind]) + "'"};
    if (!o.help && !o.version) {
      checkCombinations(o, seen);
      if (o.generate) generate(o, std::find(seen.begin(), seen.end(), OPT_TOLERANCE) != seen.end());
    }  } catch (const Failure& f) {
    out.error = safeMessage(f.message);  // messages of the driver's parsers echo values too
  }
  return out;
}

}  // namespace lowscan::tool
