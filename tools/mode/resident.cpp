// lowmode --resident: the table LOWTSR.COM replays, each entry rehearsed,
// judged, recorded on the chip and replayed.
#include "mode/session.h"

#include "resident/prompt.h"
#include "resident/record.h"
#include "rehearse/echo.h"

namespace lowscan::tool::lowmode {

constexpr const char* RESIDENT_TABLE_NAME = "LOWSCAN.TBL";  // where LOWTSR.COM looks, beside it
constexpr const char* RESIDENT_PROMPT = "prompt";  // '3 = prompt': the 15 kHz text prompt
constexpr uint16_t LAST_TEXT_MODE = 0x07;            // BIOS modes 0-7 are text modes
constexpr const char* RESIDENT_HINT =
    "Map BIOS modes to lowscan modes in lowscan.ini: [resident], then lines such as '13 = 320x240'.";

// --resident: each BIOS mode [resident] maps, rehearsed and judged against
// the monitor like a mode set, then on the chip: the BIOS mode set, the
// extended registers locked as a cold boot leaves them, the driver's mode set
// (or the 15 kHz prompt's timing) recorded on top of it; each entry is then
// replayed alone on a fresh simulated chip and must give what the driver
// sets there. The chip is found before anything is set, the BIOS mode in
// force before is set again on every way out, and the table goes beside
// lowscan.ini, where LOWTSR.COM looks for it when both stand beside the
// programs.
int Session::resident() {
  const std::string where = config_.path.empty() ? "lowscan.ini" : config_.path;
  if (!config_.found) return fail(EXIT_BAD_INPUT, "--resident: no " + where + " to read [resident] from", RESIDENT_HINT);
  struct Mapping {
    uint16_t biosMode = 0;
    std::string text;
    int line = 0;
    bool prompt = false;
    ModeOptions options;
  };
  std::vector<Mapping> mappings;
  const OptionSpec* modeOption = findSharedOption("mode");
  for (const IniLine& l : config_.file.lines) {
    if (l.kind != IniLine::Kind::Key || l.section != "resident") continue;
    FileError e{config_.path, l.number, ""};
    Mapping m;
    m.text = l.value;
    m.line = l.number;
    if (!parseBiosMode(l.key, m.biosMode)) {
      e.reason = "'" + safeMessage(l.key) + "' is not a BIOS mode (hex: 0-7F, or 100-1FF for VESA)";
      return fail(EXIT_BAD_INPUT, e.str(), RESIDENT_HINT);
    }
    for (const Mapping& earlier : mappings)
      if (earlier.biosMode == m.biosMode) {
        e.reason = "BIOS mode " + hexMode(m.biosMode) + " is mapped twice (first at line " +
                   std::to_string(earlier.line) + ")";
        return fail(EXIT_BAD_INPUT, e.str(), "");
      }
    m.prompt = l.value == RESIDENT_PROMPT;
    if (m.prompt && m.biosMode != RESIDENT_PROMPT_MODE) {
      e.reason = "'" + std::string(RESIDENT_PROMPT) + "' is the text prompt of BIOS mode " +
                 hexMode(RESIDENT_PROMPT_MODE) + ", not of " + hexMode(m.biosMode);
      return fail(EXIT_BAD_INPUT, e.str(), "");
    }
    // A lowscan mode is a graphics mode: over a text mode's registers it
    // leaves the cell height and the pitch of text, which no one can read.
    if (!m.prompt && m.biosMode <= LAST_TEXT_MODE) {
      e.reason = "BIOS mode " + hexMode(m.biosMode) + " is a text mode: '" + safeMessage(l.value) +
                 "' there would leave its text unreadable (only '3 = " + RESIDENT_PROMPT +
                 "', the 15 kHz text prompt, goes on a text mode)";
      return fail(EXIT_BAD_INPUT, e.str(), "");
    }
    const Profile* profile = m.prompt ? nullptr : config_.profile(l.value);
    std::vector<Given> request;
    if (m.prompt) {
      request = given_;
    } else if (profile) {
      request = profileThenCommandLine(*profile, given_);
    } else {
      request = {Given{modeOption, l.value, true}};
      request.insert(request.end(), given_.begin(), given_.end());
    }
    try {
      for (const Given& g : request) applyOption(g, m.options);
      if (!m.prompt) checkModeRequest(request);
      applyConfigMonitor(config_, request, m.options);
      if (!m.prompt) finishModeOptions(m.options, request);
    } catch (const OptionFailure& f) {
      e.reason = profile ? "profile '" + l.value + "': " + safeMessage(f.message)
                         : "'" + safeMessage(l.value) + "' is neither a profile nor a catalogue mode: " +
                               safeMessage(f.message);
      return fail(EXIT_BAD_INPUT, e.str(), "");
    }
    mappings.push_back(std::move(m));
  }
  if (mappings.empty()) return fail(EXIT_BAD_INPUT, "--resident: no BIOS modes in [resident] of " + where, RESIDENT_HINT);

  // The table's file is checked before any mode is recorded.
  const size_t slash = config_.path.find_last_of("/\\:");
  const std::string path =
      (slash == std::string::npos ? std::string() : config_.path.substr(0, slash + 1)) + RESIDENT_TABLE_NAME;
  OutputFile tableFile;
  if (const std::string why = tableFile.check(path); !why.empty())
    return fail(EXIT_BAD_INPUT, "--resident: cannot write '" + safeMessage(path) + "': " + why + "; nothing was recorded",
                "");

  // The chip first: nothing is set on a machine without it.
  ResidentTable table;
  std::string why;
  if (!readCardIdentity(platform(), table.card, why))
    return fail(EXIT_REFUSED, "--resident: " + why + "; nothing was set, no table written", "");
  const bool locked = extendedRegistersLocked();
  if (detectSiS6326() != 1)
    return fail(EXIT_REFUSED, "--resident: no SiS 6326 found; nothing was set, no table written", "");
  uint16_t active = 0;
  const bool knowActive = currentBiosMode(platform(), active);
  // The BIOS mode in force before, and the lock as found, on every way out.
  auto putBack = [&] {
    std::string again;
    if (knowActive && !setBiosMode(platform(), active, again))
      std::fprintf(c_.err, "lowmode: warning: BIOS mode %s not set again: %s\n", hexMode(active).c_str(),
                   again.c_str());
    if (locked) lockExtendedRegisters();
  };

  int left = 0;
  for (Mapping& m : mappings) {
    const std::string which = "BIOS mode " + hexMode(m.biosMode) + " ('" + m.text + "')";
    options_ = m.options;
    const SiS6326Mode* custom = m.prompt ? nullptr : options_.customMode();
    // The rehearsal after the same BIOS mode set where the simulated chip's
    // BIOS has it (the timing does not depend on it).
    SiS6326Model rehearsal(chipConfig(false));
    setBiosMode(rehearsal, m.biosMode, why);
    RunRecord run;
    if (m.prompt) {
      // The prompt is a timing of its own: without a monitor it must fit
      // the least a monitor takes.
      setPrompt(rehearsal);
      run.detected = true;
      run.setResult = 1;
      run.custom = true;
      run.after = rehearsal.timing();
    } else {
      run = runDriver(rehearsal, options_.host, 0, {}, nullptr, custom);
      if (!run.modeSet()) {
        std::fprintf(c_.err, "lowmode: %s: no mode fits the request; not recorded\n", which.c_str());
        ++left;
        continue;
      }
    }
    const Signal signal = measureSignal(run.after);
    const std::string name = m.prompt ? "the 15 kHz prompt (" + signalName(signal) + ")" : signalName(signal);
    const Verdict v = judge(run, signal, name, custom != nullptr || m.prompt);
    if (v.refused) {
      std::fprintf(c_.err, "lowmode: %s: %s; not recorded\n", which.c_str(), v.refusal.c_str());
      ++left;
      continue;
    }
    for (const std::string& w : v.warnings)
      std::fprintf(c_.err, "lowmode: warning: %s: %s\n", which.c_str(), w.c_str());
    if (table.monitor.empty() && monitor_ && options_.monitor) {
      for (const std::string& text : monitor_->given) table.monitor += (table.monitor.empty() ? "" : "; ") + text;
    }

    ResidentMode recorded;
    bool logging = given(OPT_VERBOSE);
    const auto modeSet = [&](std::string& reason) {
      if (m.prompt) {
        setPrompt(platform());
        return true;
      }
      resetDriver(options_.host);
      if (detectSiS6326() != 1) return reason = "no SiS 6326 found", false;
      errorlog = logging ? c_.out : nullptr;
      const int result = custom ? SiS6326_SetMode(custom) : setSiS6326_15KHz();
      errorlog = nullptr;
      if (result != 1) return reason = "the driver did not set " + name, false;
      return true;
    };
    if (!recordBiosModeSet(m.biosMode, modeSet, recorded, why, [] { lockExtendedRegisters(); })) {
      std::fprintf(c_.err, "lowmode: %s: %s; not recorded\n", which.c_str(), why.c_str());
      ++left;
      continue;
    }
    if (m.prompt) recorded.kind = ResidentMode::Kind::Prompt;
    SiS6326Model::Config fresh = chipConfig(false);
    fresh.lock = SiS6326Model::Lock::Locked;
    std::string difference;
    logging = false;  // the driver's log was given once, for the chip
    const EntryCheck alone = checkStandsAlone(recorded, modeSet, fresh, difference);
    if (alone == EntryCheck::Differs) {
      std::fprintf(c_.err,
                   "lowmode: %s: replayed alone after the BIOS mode on a cold simulated chip it does not give "
                   "the driver's mode: %s; not recorded\n",
                   which.c_str(), difference.c_str());
      ++left;
      continue;
    }
    if (alone == EntryCheck::NoBiosMode)
      std::fprintf(c_.err, "lowmode: warning: %s: not replayed on the simulated chip: %s\n", which.c_str(),
                   difference.c_str());
    std::fprintf(c_.out, "lowmode: %s: %s recorded, %zu steps; %s\n", which.c_str(), name.c_str(),
                 recorded.steps.size(), v.text.c_str());
    table.modes.push_back(std::move(recorded));
  }
  putBack();
  if (table.modes.empty()) return fail(EXIT_REFUSED, "--resident: no BIOS mode recorded; no table written", "");

  std::string bytes;
  if (!encodeResidentTable(table, bytes, why) || !(why = tableFile.write(bytes)).empty())
    return fail(EXIT_BAD_INPUT, "--resident: " + why + "; no table written", "");
  std::fprintf(c_.out, "lowmode: wrote %zu BIOS mode%s to %s for the card %s, checked against %s; LOWTSR.COM loads it\n",
               table.modes.size(), table.modes.size() == 1 ? "" : "s", path.c_str(), table.card.str().c_str(),
               table.monitor.empty() ? "no monitor (catalogue modes)" : table.monitor.c_str());
  return left ? EXIT_REFUSED : EXIT_SET;
}

}  // namespace lowscan::tool::lowmode
