// Command line of lowscan-sim: GNU long options, each host setting reachable
// by its own option, checked in full before anything runs.
#ifndef LOWSCAN_TOOLS_SIM_OPTIONS_H
#define LOWSCAN_TOOLS_SIM_OPTIONS_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "monitor.h"

namespace lowscan::tool {

// The host header's settings, with the values a freshly started host sees.
struct HostSettings {
  int gfxWidth = 640;
  int gfxHeight = 480;
  int use24KHz = 0;
  int displayColumns = 0;
  int displayLines = 0;
  int xOffset = 0;
  int yOffset = 0;
  int centerX = 0;
  int centerY = 0;
  int infoOnly = 0;
  int thresholdHigh = 0;
  int thresholdLow = 0;
  int pciBurstZeroWait = 0;
  int dramOneCycleWrite = 0;
};

struct Options {
  HostSettings host;
  int args = 0;  // words after the stand-alone program's name
  std::vector<std::pair<int, int>> flips;
  bool list = false;
  bool modeline = false;
  bool trace = false;
  bool help = false;
  bool version = false;
  std::optional<MonitorRange> monitor;
  double tolerancePercent = 0;
  std::string svgPath;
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
