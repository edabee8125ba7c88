// Command line of lowscan-sim: GNU long options, each host setting reachable
// by its own option, checked in full before anything runs. The mode options
// are the table lowmode uses too (options/options.h); lowscan.ini is read
// when --config, --profile or --profiles asks for it.
#ifndef LOWSCAN_TOOLS_SIM_OPTIONS_H
#define LOWSCAN_TOOLS_SIM_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "options/locations.h"
#include "options/options.h"

namespace lowscan::tool {

struct Options : ModeOptions {
  int args = 0;  // words after the stand-alone program's name
  std::vector<std::pair<int, int>> flips;
  bool list = false;
  bool modeline = false;
  std::string modelineLabel;  // --modeline-label; empty: size, field rate and i
  bool trace = false;
  bool traceRaw = false;  // --trace=raw: ports and bytes, not register names
  std::string svgPath;
  std::string chipPath;   // --chip: start the chip from this dump (lowprobe's)
  std::string imagePath;  // --image: placed into the host's picture instead of a pattern
  std::string pngPath;    // --png: the scan-out written here
  bool overscan = false;  // --overscan: the tube's visible area outlined
  std::string tablePath;  // --table: a resident table to replay
  uint16_t biosMode = 0;  // --bios-mode: its entry, after that BIOS mode
};

struct ParseOutcome {
  Options options;
  Config config;      // lowscan.ini, when the command line asked for it
  std::string error;  // empty: the command line is good
  std::string hint;   // the line after the error; empty: usageLine()
  bool refused = false;  // the error is the monitor's refusal of good input (exit 1, no usage line)
};

ParseOutcome parseCommandLine(int argc, char** argv, const Surroundings& where);

// The synopsis that follows an error, and the full --help text.
const char* usageLine();
std::string helpText();

}  // namespace lowscan::tool

#endif
