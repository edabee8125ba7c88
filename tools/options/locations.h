// Where lowmode and lowscan-sim find lowscan.ini, and where lowmode keeps the
// registers it changed (the state file that --restore reads).
//
//   lowscan.ini: --config FILE, else $LOWSCAN_INI, else
//     DOS:   LOWSCAN.INI beside the program
//     Linux: $XDG_CONFIG_HOME/lowscan/lowscan.ini, else ~/.config/lowscan/lowscan.ini
//   state file:
//     DOS:   LOWMODE.STA beside the program
//     Linux: $XDG_STATE_HOME/lowscan/lowmode.sta, else ~/.local/state/lowscan/lowmode.sta
//   the simulated cabinet's card (a chip dump): lowmode.chp beside the state file
#ifndef LOWSCAN_TOOLS_OPTIONS_LOCATIONS_H
#define LOWSCAN_TOOLS_OPTIONS_LOCATIONS_H

#include <string>

namespace lowscan::tool {

// What the lookup depends on, gathered once (tests build their own).
struct Surroundings {
  bool dos = false;
  std::string programDir;  // DOS: the directory of the running program, with its separator
  std::string iniVariable;  // $LOWSCAN_INI
  std::string xdgConfigHome, xdgStateHome, home;
};
// The running program's surroundings: its environment and, on DOS, argv[0].
Surroundings surroundingsOf(const char* argv0);

struct ConfigLocation {
  std::string path;    // empty: nowhere to look (Linux without HOME)
  bool named = false;  // given by --config or $LOWSCAN_INI: it has to exist
};
ConfigLocation configLocation(const Surroundings& s, const std::string& configOption);

std::string stateFilePath(const Surroundings& s);
std::string chipFilePath(const Surroundings& s);

}  // namespace lowscan::tool

#endif
