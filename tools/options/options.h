// The one table of options that lowmode and lowscan-sim share: the mode
// request, the host's picture, the tuning switches, the monitor, and the
// configuration file with its profiles. Each option is scanned, parsed and
// checked by the same entry here in both programs, on the command line and
// in a [profile] section of lowscan.ini alike, so the two cannot disagree.
//
//   CommandLine cl = scanCommandLine(argc, argv, OWN_OPTIONS);   (shared + own)
//   for (const Given& g : cl.given) applyOption(g, options);     (own ones: the program's)
//   checkModeRequest(cl.given);
//   finishModeOptions(options, cl.given);                        (--generate)
#ifndef LOWSCAN_TOOLS_OPTIONS_OPTIONS_H
#define LOWSCAN_TOOLS_OPTIONS_OPTIONS_H

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lowscan/driver.h"
#include "options/ini.h"
#include "options/locations.h"
#include "picture/pattern.h"
#include "rehearse/monitor.h"
#include "sis6326_monitor.h"
#include "sis6326_timing.h"

namespace lowscan::tool {

// A mode of the user's own timing: the timing asked for and the mode built from it.
struct CustomTiming {
  SiS6326Timing requested;
  SiS6326Mode mode;
  std::string name;  // the modeline's own name, or empty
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

// What the shared options set.
struct ModeOptions {
  HostSettings host;  // the host header's settings, initial where no option sets them
  std::optional<CustomTiming> timing;  // --timing: set this instead of a catalogue mode
  std::optional<GenerateRequest> generate;
  std::optional<GeneratedMode> generated;  // --generate: set this instead of a catalogue mode
  std::optional<Monitor> monitor;          // every --monitor given, in order
  double tolerancePercent = SIS6326_MONITOR_DEFAULT_TOLERANCE;
  bool toleranceGiven = false;  // --tolerance or [monitor]'s: the generator may use it
  // --porch-tuning, --exact-refresh, --fallback, --rotate: how --generate makes its mode.
  int porchTuning = SIS6326_PORCH_TUNING_DEFAULT;
  bool exactRefresh = false;
  int fallback = SIS6326_FALLBACK_AUTO;
  bool rotate = false;
  std::string selectorNote;  // --selector names a class the catalogue has no mode in
  std::string vbe;           // --vbe: a VESA mode set through the BIOS before the driver runs
  std::optional<picture::Pattern> pattern;  // --pattern: drawn into the host's picture
  std::string configPath;    // --config
  std::string profile;       // --profile
  bool listProfiles = false;
  bool help = false;
  bool version = false;
  // The mode the options ask for in place of a catalogue mode, or null.
  const SiS6326Mode* customMode() const;
};

enum OptionId : int {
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
  OPT_THRESHOLD_HIGH,
  OPT_THRESHOLD_LOW,
  OPT_PCI_BURST,
  OPT_DRAM_ONE_CYCLE,
  OPT_MONITOR,
  OPT_TOLERANCE,
  OPT_VBE,
  OPT_PATTERN,
  OPT_CONFIG,
  OPT_PROFILE,
  OPT_PROFILES,
  OPT_HELP,
  OPT_VERSION,
  OPT_PORCH_TUNING,
  OPT_EXACT_REFRESH,
  OPT_FALLBACK,
  OPT_ROTATE,
  OPT_OWN = 512,  // a program's own options number from here
};

enum class Argument { None, Required, Optional };  // Optional: only as --name=VALUE

struct OptionSpec {
  const char* name;  // the long name, without "--"
  int id;
  Argument argument;
  bool inProfile;  // may stand in a [profile] section of lowscan.ini
  // Parses the value into the options; throws OptionFailure. nullptr: the
  // program handles the option itself.
  void (*apply)(const std::string& value, ModeOptions& options);
  char shortName = 0;  // a one-letter name (-o FILE, -oFILE), or none
  const char* value = nullptr;  // the value as the help names it (WxH), or none
  const char* help = nullptr;   // what the help says of it, '\n' where a line breaks
};

struct OptionFailure {
  std::string message;
  bool refused = false;  // the input is good, the monitor cannot take it (exit 1, not 2)
};

// A whole number in [lo, hi] for an option's value (throws OptionFailure
// naming what: "--args: 'x' is not a whole number").
int wholeNumber(const std::string& text, long lo, long hi, const std::string& what);

// Every shared option, in the order saved profiles list them.
std::span<const OptionSpec> sharedOptions();
const OptionSpec* findSharedOption(const std::string& name);

// One option as given: on the command line, or as a key of a profile.
struct Given {
  const OptionSpec* spec = nullptr;
  std::string value;
  bool hasValue = false;  // an optional value was given (--trace=raw)
};

struct CommandLine {
  std::vector<Given> given;  // in command-line order, up to the first bad word
  std::string error;         // empty: the words were all good options
};

// The words after the program's name, GNU style: --name VALUE, --name=VALUE,
// a unique abbreviation of a name, -h for --help (also in a cluster), "--"
// ending the options; an operand is refused once every option is read. A
// program applies the given options in order and then reports the error, so
// that a bad value before a bad word is the one reported, as getopt_long
// would have it. "/?" is --help, as DOS programs take it.
CommandLine scanCommandLine(int argc, char** argv, std::span<const OptionSpec> own);
// The same scan for a program that takes none of the mode options: only its
// own options, with the shared --help (-h, /?) and --version.
CommandLine scanOwnCommandLine(int argc, char** argv, std::span<const OptionSpec> own);

// Parses one given shared option into options (throws OptionFailure); a
// program's own option is left to the program.
void applyOption(const Given& given, ModeOptions& options);

// The mode request given at most once and consistent (throws OptionFailure).
void checkModeRequest(const std::vector<Given>& given);
// What needs the whole command line read: --generate, for the monitor given
// (generic_15 when none). Throws OptionFailure, refused when no range of the
// monitor can take the request.
void finishModeOptions(ModeOptions& options, const std::vector<Given>& given);

bool isGiven(const std::vector<Given>& given, int id);
std::string optionName(const OptionSpec& spec);  // "--size"
// The option of that id: a shared one, else one of own; null when neither holds it.
const OptionSpec* optionById(int id, std::span<const OptionSpec> own);

// One option's entry in a program's help: the option and its value in a
// 26-character column after two spaces, then the entry's help, each further
// line of it under the first. addition is the program's own words, put after
// the shared ones ('\n' in it starts a line). By id: a shared option, else one
// of own.
std::string optionHelp(const OptionSpec& spec, const std::string& addition = "");
std::string optionHelp(int id, std::span<const OptionSpec> own, const std::string& addition = "");

// A profile's options, then the command line's: an option given on both
// takes the command line's value, and a mode request on the command line
// (--size, --selector, --mode, --timing, --generate) replaces the profile's
// request with its --24khz.
std::vector<Given> profileThenCommandLine(const Profile& profile, const std::vector<Given>& commandLine);

// The check lowscan.ini's reader applies to a key and its value: the name of
// an option a profile may hold, a value that option takes ("monitor" and
// "tolerance" stand for [monitor]'s keys).
std::string checkConfigOption(const std::string& name, const std::string& value);

// The given options a profile can hold, as saved: a switch that is on "yes",
// the monitor and its tolerance too (every --monitor given, as one value
// joined by ';').
std::vector<ProfileOption> profileOptions(const std::vector<Given>& given);

// What --save NAME stores: the profile as the file holds it then, with the
// given options over it (a mode request replaces its request).
std::vector<ProfileOption> mergedProfile(const std::vector<ProfileOption>& held, const std::vector<Given>& given);

// The monitor and tolerance of [monitor], where the options given (a
// profile's, then the command line's) name no monitor.
void applyConfigMonitor(const Config& config, const std::vector<Given>& given, ModeOptions& options);

// The profiles of a config, as --profiles lists them.
std::string profilesText(const Config& config);

// lowscan.ini put to use, for options already applied from commandLine: the
// file is read where --config and the surroundings say (a file not named
// need not exist), --profile's options go under the command line's (options
// is then applied anew from merged), and [monitor] applies where neither the
// profile nor the command line names a monitor. False with a one-line error and a hint.
struct ConfigUse {
  Config config;
  std::vector<Given> merged;  // the profile's options, then the command line's
  std::string error, hint;
};
// mayBeNew: a file named by --config or $LOWSCAN_INI need not exist yet (it
// is about to be made by a save).
bool useConfig(const Surroundings& where, const std::vector<Given>& commandLine, ModeOptions& options,
               ConfigUse& use, bool mayBeNew = false);

}  // namespace lowscan::tool

#endif
