// Command line of lowscan-sim: GNU long options, each host setting reachable
// by its own option, checked in full before anything runs.
#ifndef LOWSCAN_TOOLS_SIM_OPTIONS_H
#define LOWSCAN_TOOLS_SIM_OPTIONS_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "entry/settings.h"
#include "picture/pattern.h"
#include "sim/monitor.h"
#include "sis6326_timing.h"

namespace lowscan::tool {

// A mode of the user's own timing: the timing asked for and the mode built from it.
struct CustomTiming {
  SiS6326Timing requested;
  SiS6326Mode mode;
};

// --generate: the size and refresh asked for, and what was generated.
struct GenerateRequest {
  int width = 0, height = 0;
  double refresh = 60;
};
struct GeneratedMode {
  GenerateRequest request;
  SiS6326Generated mode;
};
inline constexpr const char* DEFAULT_GENERATE_MONITOR = "generic_15";

struct Options {
  HostSettings host;  // the host header's settings, initial where no option sets them
  int args = 0;  // words after the stand-alone program's name
  std::vector<std::pair<int, int>> flips;
  std::optional<CustomTiming> timing;  // --timing: set this instead of a catalogue mode
  std::optional<GenerateRequest> generate;
  std::optional<GeneratedMode> generated;  // --generate: set this instead of a catalogue mode
  bool list = false;
  bool modeline = false;
  std::string modelineLabel;  // --modeline-label; empty: size, field rate and i
  bool trace = false;
  bool traceRaw = false;  // --trace=raw: ports and bytes, not register names
  bool help = false;
  bool version = false;
  std::optional<Monitor> monitor;  // every --monitor given, in order
  double tolerancePercent = SIS6326_MONITOR_DEFAULT_TOLERANCE;
  std::string svgPath;
  std::string chipPath;  // --chip: start the chip from this dump (lowprobe's)
  std::optional<picture::Pattern> pattern;  // --pattern: drawn into the host's picture
  std::string imagePath;                    // --image: placed there instead
  std::string pngPath;                      // --png: the scan-out written here
  bool overscan = false;                    // --overscan: the tube's visible area outlined
  std::string vbe;                          // --vbe: set before the driver runs
  std::string selectorNote;  // --selector names a class the catalogue has no mode in
};

struct ParseOutcome {
  Options options;
  std::string error;  // empty: the command line is good
};

ParseOutcome parseCommandLine(int argc, char** argv);

// The synopsis that follows an error, and the full --help text.
const char* usageLine();
const char* helpText();

}  // namespace lowscan::tool

#endif
