// lowmode's session: one run of the program, its command line read, the chip
// opened, and each command (restore, resident, save, set and its judgement,
// adjust, the pattern) a member of its own, in a file of its own. Private to
// tools/mode.
#ifndef LOWSCAN_TOOLS_MODE_SESSION_H
#define LOWSCAN_TOOLS_MODE_SESSION_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "chipstate/chip_state.h"
#include "files/atomic_file.h"
#include "lowscan/driver.h"
#include "mode/lowmode.h"
#include "options/ini.h"
#include "options/options.h"
#include "rehearse/measure.h"
#include "rehearse/monitor.h"
#include "rehearse/run.h"

namespace lowscan::tool {

// A BIOS mode as the messages show it: "13h", "101h".
std::string hexMode(uint16_t mode);

namespace lowmode {

enum LowmodeOption : int {
  OPT_FORCE = OPT_OWN,
  OPT_RESTORE,
  OPT_SAVE,
  OPT_VERBOSE,
  OPT_ADJUST,
  OPT_PREVIEW,
  OPT_RESIDENT,
  OPT_CHIP,
  OPT_LIST,
  OPT_CHECK,
  OPT_MODELINE
};

constexpr const char* HELP_HINT = "Try 'lowmode --help' for more information.";

inline std::string format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

class Session {
 public:
  explicit Session(const LowmodeContext& c) : c_(c) {}
  int run(int argc, char** argv);

 private:
  const LowmodeContext& c_;
  std::vector<Given> given_;
  ModeOptions options_;
  Config config_;

  int fail(int status, const std::string& line, const std::string& hint = HELP_HINT) {
    std::fprintf(c_.err, "lowmode: %s\n", line.c_str());
    if (!hint.empty()) std::fprintf(c_.err, "%s\n", hint.c_str());
    return status;
  }
  bool given(int id) const { return isGiven(given_, id); }
  const Given* last(int id) const {
    const Given* g = nullptr;
    for (const Given& x : given_)
      if (x.spec->id == id) g = &x;
    return g;
  }
  std::string statePath() const { return stateFilePath(c_.where); }
  // The simulated cabinet's card, kept in a chip file between runs.
  OutputFile card_;
  std::string cardPath() const;
  int loadCard();
  void keepCard();
  void drawPattern();
  OutputFile preview_;  // --preview, checked before the mode set

  // The monitor a setting is checked against (the one given, or for a
  // timing of the user's own the least a monitor takes), as set() found it.
  std::optional<Monitor> monitor_;
  double tolerance_ = 0;
  std::vector<Given> merged_;  // the profile's options, then the command line's
  struct Judgement {
    bool fits = true;
    std::string verdict;   // "arcade_15: fits"
    std::string outside;   // the limits out of range, for a refusal
    Signal signal;
  };
  bool rehearse(const HostSettings& host, Judgement& j);
  int adjust();
  void preview();
  void stepSkew();

  // The monitor's verdict on a rehearsed signal, or without a monitor
  // generic_15's for a timing of the user's own; sets monitor_ and tolerance_.
  struct Verdict {
    bool refused = false;  // out of range and not forced
    std::string text;      // "arcade_15: fits"
    std::string refusal;   // "refused: ... does not fit ...: ..."
    std::string hint;
    std::vector<std::string> warnings;  // forced, tolerated, a polarity the monitor does not prefer
  };
  Verdict judge(const RunRecord& run, const Signal& signal, const std::string& name, bool custom);
  Verdict judgeMonitor(const std::optional<Monitor>& monitor, double tolerance, const Signal& signal,
                       const std::string& name);

  bool readState(ChipState& state, const char* nothing, bool& found);
  int restore();
  int resident();
  int save(const std::vector<Given>& merged);
  std::vector<Given> withAppliedCentring(const std::vector<Given>& merged);
  void reportCentring(const Centring& c);
  int list();
  int set();
};

}  // namespace lowmode

}  // namespace lowscan::tool

#endif
