// lowmode: one command at the cabinet that picks a mode, checks it against
// the monitor before anything reaches the chip, saves the registers it will
// change, sets the mode, and puts the old mode back with --restore.
//
// The whole program is runLowmode, run on whatever chip is the driver's
// platform: the real one in the DOS and Linux hardware builds, the simulated
// one otherwise (where the tests run it in-process).
#ifndef LOWSCAN_TOOLS_MODE_LOWMODE_H
#define LOWSCAN_TOOLS_MODE_LOWMODE_H

#include <cstdio>
#include <string>
#include <vector>

#include "options/ini.h"
#include "options/locations.h"
#include "options/options.h"

namespace lowscan::tool {

inline constexpr int EXIT_SET = 0;
inline constexpr int EXIT_REFUSED = 1;    // refused by the monitor, no mode fits, no chip
inline constexpr int EXIT_BAD_INPUT = 2;  // bad option, bad file

// Opens the way to the chip, for the commands that use it: "" or why the
// chip cannot be had (lowmode-hw: no permission for the ports, no card).
using ChipOpener = std::string (*)();

struct LowmodeContext {
  FILE* out = stdout;
  FILE* err = stderr;
  Surroundings where;  // where lowscan.ini and the state file are
  FILE* in = stdin;    // --adjust's keys, where they do not come from the BIOS
  // On the simulated chip: the card is loaded from a chip file at the start
  // and saved into it at the end (--chip FILE, else one in the state
  // folder), so that separate runs meet the card as the last one left it.
  bool keepSimulatedCard = false;
  // Null: the chipOpener() of the program (the driver's platform needs no opening).
  ChipOpener openChip = nullptr;
};

// The program's way to the chip, set before main by the hardware build;
// none on the driver's own platform. Help, the version, the profiles and
// saving one never call it.
ChipOpener& chipOpener();

int runLowmode(int argc, char** argv, const LowmodeContext& context);

// The command line as lowmode reads it, lowscan.ini included: what it asks
// for, or the first fault (one line and its hint). No chip is touched.
struct LowmodeRequest {
  ModeOptions options;
  std::vector<Given> given;   // the command line
  std::vector<Given> merged;  // the profile's options, then the command line's
  Config config;
  std::string error, hint;
  bool refused = false;  // the error is the monitor's refusal of good input (exit 1)
};
LowmodeRequest readLowmodeCommandLine(int argc, char** argv, const Surroundings& where);

}  // namespace lowscan::tool

#endif
