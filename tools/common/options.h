// The one table of options that lowmode and lowscan-sim share: the mode
// request, the host's picture, the tuning switches, the monitor, and the
// configuration file with its profiles. Each option is parsed and checked by
// the same entry here in both programs, on the command line and in a
// [profile] section of lowscan.ini alike, so the two can never disagree.
//
//   CommandLine cl = scanCommandLine(argc, argv, OWN_OPTIONS);   (shared + own)
//   ModeOptions o;
//   for (const Given& g : cl.given) if (g.spec->apply) applyOption(g, o);
//   checkModeRequest(cl.given);
#ifndef LOWSCAN_TOOLS_COMMON_OPTIONS_H
#define LOWSCAN_TOOLS_COMMON_OPTIONS_H

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/ini.h"
#include "entry/settings.h"
#include "sim/monitor.h"
#include "sis6326_timing.h"

namespace lowscan::tool {

// A mode of the user's own timing: the timing asked for and the mode built from it.
struct CustomTiming {
  SiS6326Timing requested;
  SiS6326Mode mode;
};

// What the shared options set.
struct ModeOptions {
  HostSettings host;  // the host header's settings, initial where no option sets them
  std::optional<CustomTiming> timing;  // --timing: set this instead of a catalogue mode
  std::optional<Monitor> monitor;
  double tolerancePercent = 0;
  std::string configPath;   // --config
  std::string profile;      // --profile
  bool listProfiles = false;
};

enum OptionId : int {
  OPT_SIZE = 256,
  OPT_24KHZ,
  OPT_SELECTOR,
  OPT_MODE,
  OPT_TIMING,
  OPT_DISPLAY,
  OPT_OFFSET,
  OPT_CENTER_X,
  OPT_CENTER_Y,
  OPT_THRESHOLD_HIGH,
  OPT_THRESHOLD_LOW,
  OPT_PCI_BURST,
  OPT_DRAM_ONE_CYCLE,
  OPT_MONITOR,
  OPT_TOLERANCE,
  OPT_CONFIG,
  OPT_PROFILE,
  OPT_PROFILES,
  OPT_HELP,
  OPT_VERSION,
  OPT_OWN = 512,  // a program's own options number from here
};

struct OptionSpec {
  const char* name;   // the long name, without "--"
  int id;
  const char* value;  // what the value is ("WxH"); nullptr: a switch
  bool inProfile;     // may stand in a [profile] section of lowscan.ini
  // Parses the value into the options; throws OptionFailure. nullptr: the
  // program handles the option itself.
  void (*apply)(const std::string& value, ModeOptions& options);
};

struct OptionFailure {
  std::string message;
};

// Every shared option, in the order help texts and saved profiles list them.
std::span<const OptionSpec> sharedOptions();
const OptionSpec* findSharedOption(const std::string& name);

// One option as given: on the command line, or as a key of a profile.
struct Given {
  const OptionSpec* spec = nullptr;
  std::string value;  // "" for a switch on the command line
};

struct CommandLine {
  std::vector<Given> given;  // in command-line order
  std::string error;         // empty: the words were all good options
};

// The words after the program's name, GNU style: --name VALUE, --name=VALUE,
// a unique abbreviation of a name, -h for --help, "--" ending the options.
// "/?" is --help, as DOS programs take it. Operands are refused.
CommandLine scanCommandLine(int argc, char** argv, std::span<const OptionSpec> own);

// Parses one given shared option into options (throws OptionFailure).
void applyOption(const Given& given, ModeOptions& options);

// The mode request given at most once and consistent (throws OptionFailure).
void checkModeRequest(const std::vector<Given>& given);

bool isGiven(const std::vector<Given>& given, int id);
std::string optionName(const OptionSpec& spec);  // "--size"

// A profile's options, then the command line's: an option given on both
// takes the command line's value, and a mode request on the command line
// (--size, --selector, --mode, --timing) replaces the profile's request
// with its --24khz.
std::vector<Given> profileThenCommandLine(const Profile& profile, const std::vector<Given>& commandLine);

// The check lowscan.ini's reader applies to a key and its value: the name of
// an option a profile may hold, a value that option takes ("monitor" and
// "tolerance" stand for [monitor]'s keys).
std::string checkConfigOption(const std::string& name, const std::string& value);

// The given options a profile can hold, as saved: switches "yes".
std::vector<ProfileOption> profileOptions(const std::vector<Given>& given);

// The monitor and tolerance of [monitor], where the command line gives none.
void applyConfigMonitor(const Config& config, const std::vector<Given>& commandLine, ModeOptions& options);

}  // namespace lowscan::tool

#endif
