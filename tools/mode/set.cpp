// lowmode setting a mode: --list, --check and the set itself, each setting
// rehearsed on a simulated chip and judged against the monitor first.
#include "mode/session.h"

#include <algorithm>

#include "lowscan/driver.h"
#include "lowscan/sis.h"
#include "picture/vesa.h"
#include "resident/record.h"
#include "rehearse/text.h"

namespace lowscan::tool::lowmode {

constexpr const char* LEAST_MONITOR = "generic_15";  // the most forgiving consumer range
// The line-rate class set without a monitor known, as identifyMode names it.
constexpr const char* FIFTEEN_KHZ_CLASS = "15 kHz";

// The limits of a monitor check with one verdict (out, near), each with its
// measure, range and distance: "line rate 15780.80 Hz (range
// 15625.00-15750.00 Hz, +30.80 Hz (+0.196%))".
std::string limitsJudged(const MonitorCheck& check, int verdict) {
  std::string text;
  for (const LimitResult& l : check.limits)
    if (l.verdict == verdict)
      text += (text.empty() ? "" : "; ") + l.limit + " " + l.measured + " (range " + l.range +
              (l.distance == "-" ? "" : ", " + l.distance) + ")";
  return text;
}

// Why a signal is out of a monitor: the limits out of range, and for a
// monitor of several ranges those of each range, each range named by its line
// rates: "range 1 (15625.00-16200.00 Hz): line rate ...; range 2 (24960.00
// Hz): ...".
std::string whyOut(const Monitor& monitor, const Signal& signal, const MonitorCheck& check, double tolerance) {
  const SiS6326Monitor& ranges = monitor.ranges;
  if (ranges.count <= 1) return limitsJudged(check, SIS6326_VERDICT_OUT);
  std::string text;
  for (int i = 0; i < ranges.count; ++i) {
    Monitor one;
    one.ranges.count = 1;
    one.ranges.range[0] = ranges.range[i];
    const MonitorCheck c = checkMonitor(one, signal, tolerance);
    const SiS6326MonitorRange& r = ranges.range[i];
    const std::string rates = r.hfreq_min_hz == r.hfreq_max_hz
                                  ? format("%.2f Hz", r.hfreq_min_hz)
                                  : format("%.2f", r.hfreq_min_hz) + "-" + format("%.2f Hz", r.hfreq_max_hz);
    const std::string out = limitsJudged(c, SIS6326_VERDICT_OUT);
    text += (text.empty() ? "" : "; ") + std::string("range ") + std::to_string(i + 1) + " (" + rates +
            "): " + (out.empty() ? "near, within the tolerance" : out);
  }
  return text;
}

// lowscan-sim's catalogue table, each mode set on a simulated chip of its own.
int Session::list() {
  const Monitor* monitor = options_.monitor ? &*options_.monitor : nullptr;
  const CatalogueList list = listCatalogue(options_.host, monitor, options_.tolerancePercent);
  printCatalogueList(c_.out, list, monitor, options_.tolerancePercent, given(OPT_MODELINE));
  return list.passes(monitor) ? EXIT_SET : EXIT_REFUSED;
}

// "320x240 (15 kHz class), progressive: lines 15.781 kHz, fields 60.00 Hz,
// hsync 3.49 us, vsync 2 lines (0.127 ms)"
std::string describe(const Signal& signal, const std::string& name) {
  const ModeIdentity id = identifyMode(signal);
  const std::string cls = id.lineClass.empty() ? "" : " (" + id.lineClass + " class)";
  return name + cls + ", " + (signal.chip.interlaced ? "interlaced" : "progressive") + ": lines " +
         format("%.3f", signal.lineRateHz / 1000) + " kHz, fields " + format("%.2f", signal.fieldRateHz) +
         " Hz, hsync " + format("%.2f", signal.pixelsToUs(signal.hSync)) + " us, vsync " +
         std::to_string(signal.vSync) + " lines (" + format("%.3f", signal.linesToUs(signal.vSync) / 1000) + " ms)";
}

int Session::set() {
  const SiS6326Mode* custom = options_.customMode();

  // The rehearsal: the same mode set on a simulated chip of its own shows
  // the signal the monitor will get before the real chip sees a single
  // access.
  SiS6326Model rehearsal(chipConfig(false));
  std::string vbeWhy;
  if (!options_.vbe.empty() && !picture::setVesaMode(rehearsal, options_.vbe, vbeWhy))
    return fail(EXIT_BAD_INPUT, "--vbe: " + vbeWhy + "; nothing was written");
  const RunRecord run = runDriver(rehearsal, options_.host, 0, {}, nullptr, custom);
  if (!run.modeSet())
    return fail(EXIT_REFUSED, "no mode fits the request; nothing was written",
                "'lowmode --list' shows the catalogue's modes.");
  const Signal rehearsed = measureSignal(run.after);
  const std::string rehearsedName = signalName(rehearsed);
  const Verdict first = judge(run, rehearsed, rehearsedName, custom != nullptr);
  const bool checkOnly = given(OPT_CHECK);
  if (checkOnly && monitor_)
    printMonitorCheck(c_.out, *monitor_, checkMonitor(*monitor_, rehearsed, tolerance_), rehearsedName, tolerance_);
  if (first.refused) return fail(EXIT_REFUSED, first.refusal + "; nothing was written", first.hint);
  auto printModeline = [&](const Signal& s) {
    if (given(OPT_MODELINE)) std::fprintf(c_.out, "%s\n", modeline(modelineLabel(s), s).c_str());
  };
  // What a generated mode gave up for the monitor (a refresh it cannot take,
  // lines cropped, a letterbox), as lowscan-sim says it.
  auto printCompromises = [&] {
    if (!options_.generated) return;
    const SiS6326Generated& g = options_.generated->mode;
    for (int i = 0; i < g.note_count; ++i) std::fprintf(c_.out, "lowmode: compromise: %s\n", g.notes[i]);
  };
  // --check stops here, before the card is read: the verdict a set gives
  // before it touches a port.
  if (checkOnly) {
    for (const std::string& w : first.warnings) std::fprintf(c_.err, "lowmode: warning: %s\n", w.c_str());
    std::fprintf(c_.out, "lowmode: would set %s; %s; nothing was written\n",
                 describe(rehearsed, rehearsedName).c_str(), first.text.c_str());
    printCompromises();
    printModeline(rehearsed);
    return EXIT_SET;
  }

  // The real chip: found before any port is touched, its lock read as found,
  // then unlocked.
  if (FindSiS6326() != 1) return fail(EXIT_REFUSED, "no SiS 6326 found; nothing was set", "");
  const bool locked = extendedRegistersLocked();
  if (detectSiS6326() != 1) return fail(EXIT_REFUSED, "no SiS 6326 found; nothing was set", "");
  auto refuse = [&](int status, const std::string& line, const std::string& hint) {
    if (locked) lockExtendedRegisters();
    return fail(status, line, hint);
  };
  // A mode lowmode set is still in force when the file is there: the mode
  // before it is the one to keep.
  ChipState state;
  bool found = false;
  if (!readState(state, "nothing was set", found)) {
    if (locked) lockExtendedRegisters();
    return EXIT_BAD_INPUT;
  }

  // The rehearsal again on the card as it is: the registers this set writes
  // there (and a VESA mode set, and the BIOS mode set a restore makes, change
  // there), and the signal it makes from there, judged again.
  const CardRegisters onChip = readCard();
  SiS6326Model asFound(chipConfig(false)), card(chipConfig(true)), back(chipConfig(false));
  for (SiS6326Model* model : {&asFound, &card, &back}) tool::loadCard(*model, onChip);
  std::vector<RegisterRef> refs;
  auto note = [&refs](const std::vector<RegisterRef>& more) {
    for (const RegisterRef& r : more)
      if (std::find(refs.begin(), refs.end(), r) == refs.end()) refs.push_back(r);
  };
  if (!options_.vbe.empty()) {
    uint16_t mode = 0;
    if (!state.biosMode && currentBiosMode(platform(), mode)) state.biosMode = mode;
    if (!picture::setVesaMode(card, options_.vbe, vbeWhy))
      return refuse(EXIT_REFUSED, "--vbe: " + vbeWhy + "; nothing was set", "");
    note(registersChanged(asFound, card));
  }
  if (state.biosMode) {
    std::string why;
    if (setBiosMode(back, *state.biosMode, why)) note(registersChanged(asFound, back));
  }
  const uint8_t clockSet = uint8_t(sis::SR38_CLOCK_REGISTER_SET.get(card.seq(sis::SR38_CLOCK_SELECT)));
  card.clearTranscript();
  const RunRecord onCard = runDriver(card, options_.host, 0, {}, nullptr, custom);
  if (!onCard.modeSet())
    return refuse(EXIT_REFUSED, "no mode fits the request; nothing was set",
                  "'lowmode --list' shows the catalogue's modes.");
  note(registersWritten(onCard.transcript, clockSet));
  const Signal signal = measureSignal(onCard.after);
  const std::string name = signalName(signal);
  const Verdict v = judge(onCard, signal, name, custom != nullptr);
  if (v.refused) return refuse(EXIT_REFUSED, v.refusal + " (from the mode the card is in); nothing was set", v.hint);
  for (const std::string& w : v.warnings) std::fprintf(c_.err, "lowmode: warning: %s\n", w.c_str());
  const std::string& verdict = v.text;
  // Before the chip's own set: working it out runs the driver on a chip of its own.
  const Centring centring = centringOf(options_.host, 0, onCard, custom);

  std::vector<RegisterRef> missing;
  for (const RegisterRef& r : refs) {
    bool have = false;
    for (const SavedRegister& s : state.registers) have = have || s.ref == r;
    if (!have) missing.push_back(r);
  }
  const std::vector<SavedRegister> more = readRegisters(missing, locked);
  if (state.registers.empty())
    state.registers = more;
  else
    state.registers.insert(state.registers.end(), more.begin() + 1, more.end());  // the file's lock stands
  const std::string path = statePath();
  std::string why;
  if (!makeParentDirectories(path, why) || !writeFileAtomically(path, stateText(state), why))
    return refuse(EXIT_BAD_INPUT, "cannot save the mode to restore: " + why + "; nothing was set", "");

  // The registers are saved: from here on the card changes, and a failure
  // puts the mode saved back (the BIOS mode of before first), so the screen
  // is left as it was found.
  auto putBack = [&](const std::string& line) {
    fail(EXIT_REFUSED, line, "");
    restore();
    return EXIT_REFUSED;
  };
  if (!options_.vbe.empty()) {
    if (!picture::setVesaMode(platform(), options_.vbe, vbeWhy))
      return putBack("--vbe: " + vbeWhy + "; no low line-rate mode was set");
    // A BIOS may lock the extended registers again.
    if (detectSiS6326() != 1)
      return putBack("the SiS 6326 did not unlock after the VESA mode set; no low line-rate mode was set");
  }
  resetDriver(options_.host, given(OPT_VERBOSE) ? c_.out : nullptr);
  // Over a mode of ours, the driver takes the host's layout from its last set.
  if (state.layout) restoreSavedModeState(*state.layout);
  const int result = custom ? SiS6326_SetMode(custom) : setSiS6326_15KHz();
  errorlog = nullptr;
  if (result != 1) return putBack("the driver did not set " + name + " on the chip");
  state.layout = savedModeState();
  state.layout->sync = {};
  if (!writeFileAtomically(path, stateText(state), why))
    std::fprintf(c_.err, "lowmode: warning: the layout of the mode set was not saved: %s\n", why.c_str());

  std::fprintf(c_.out, "lowmode: set %s; %s\n", describe(signal, name).c_str(), verdict.c_str());
  printCompromises();
  reportCentring(centring);
  std::fprintf(c_.out, "lowmode: the old mode is saved in %s; 'lowmode --restore' puts it back\n", path.c_str());
  printModeline(signal);
  if (options_.pattern) drawPattern();
  if (given(OPT_ADJUST)) return adjust();
  return EXIT_SET;
}

Session::Verdict Session::judge(const RunRecord& run, const Signal& signal, const std::string& name,
                                bool custom) {
  const bool force = given(OPT_FORCE);
  std::optional<Monitor> monitor = options_.monitor;
  double tolerance = options_.tolerancePercent;
  if (!monitor && custom) {
    Monitor least;
    std::string why;
    addMonitor(LEAST_MONITOR, least, why);
    monitor = least;
    tolerance = 0;
  }
  monitor_ = monitor;
  tolerance_ = tolerance;
  // Not the mode the host asked for, however well it fits: lowscan-sim's rule.
  if (smallerThanAsked(run, signal)) {
    const std::string asked = std::to_string(run.choice.askedWidth) + "x" + std::to_string(run.choice.askedHeight);
    if (!force) {
      Verdict v;
      v.refused = true;
      v.refusal = "refused: asked for " + asked + "; no mode of that size, so the driver would set " + name +
                  ", which is smaller";
      v.hint = "'lowmode --list' shows the catalogue's modes; --force sets " + name + " anyway.";
      return v;
    }
    Verdict v = judgeMonitor(monitor, tolerance, signal, name);
    v.warnings.insert(v.warnings.begin(), "forced: " + name + " is smaller than the " + asked + " asked for");
    v.text += "; smaller than asked, forced";
    return v;
  }
  return judgeMonitor(monitor, tolerance, signal, name);
}

// The monitor's part of the verdict: the monitor given, or none.
Session::Verdict Session::judgeMonitor(const std::optional<Monitor>& monitor, double tolerance, const Signal& signal,
                                       const std::string& name) {
  const bool force = given(OPT_FORCE);
  Verdict v;
  if (!monitor) {
    // With no monitor known, the tube is taken to be a 15 kHz one.
    const std::string lineClass = identifyMode(signal).lineClass;
    if (lineClass == FIFTEEN_KHZ_CLASS) {
      v.text = "no monitor given, a catalogue mode";
      return v;
    }
    const std::string what =
        name + (lineClass.empty() ? " is not a 15 kHz class mode" : " is a " + lineClass + " class mode");
    if (!force) {
      v.refused = true;
      v.refusal = "refused: " + what + ", and no monitor is given: without one only 15 kHz class modes are set";
      v.hint = "Give your monitor with --monitor (or in lowscan.ini), or --force to set it anyway.";
      return v;
    }
    v.warnings.push_back("forced without a monitor: " + what);
    v.text = "no monitor given, forced";
    return v;
  }
  const std::string monitorName = monitor->name();
  const MonitorCheck check = checkMonitor(*monitor, signal, tolerance);
  if (!check.fits() && !force) {
    const std::string whose = options_.monitor ? "" : " (no monitor given: the least a monitor takes)";
    v.refused = true;
    v.refusal = "refused: " + name + " does not fit " + monitorName + whose + ": " +
                whyOut(*monitor, signal, check, tolerance);
    v.hint = options_.monitor ? "Give the monitor's real range with --monitor, or --force to set it anyway."
                              : "Give your monitor with --monitor (or in lowscan.ini), or --force.";
    return v;
  }
  if (!check.fits()) {
    v.warnings.push_back("forced past " + monitorName + ": " + whyOut(*monitor, signal, check, tolerance));
    v.text = monitorName + ": out (" + check.notFitting() + "), forced";
  } else if (const std::string tolerated = limitsJudged(check, SIS6326_VERDICT_NEAR); !tolerated.empty()) {
    v.warnings.push_back("outside " + monitorName + " within the " + format("%g", tolerance) +
                         "% tolerance: " + tolerated);
    v.text = monitorName + ": near, within the tolerance";
  } else {
    v.text = monitorName + ": fits";
  }
  for (const std::string& w : check.warnings) v.warnings.push_back(monitorName + ": " + w);
  return v;
}

// The setting rehearsed on a simulated chip of its own and judged against
// the monitor, before the real chip sees it.
bool Session::rehearse(const HostSettings& host, Judgement& j) {
  SiS6326Model rehearsal(chipConfig(false));
  std::string why;
  if (!options_.vbe.empty()) picture::setVesaMode(rehearsal, options_.vbe, why);
  const RunRecord run = runDriver(rehearsal, host, 0, {}, nullptr, options_.customMode());
  if (!run.modeSet()) {
    j.fits = false;
    j.outside = "no mode fits";
    return false;
  }
  j.signal = measureSignal(run.after);
  j.fits = true;
  j.outside.clear();
  j.verdict = "no monitor given";
  if (!monitor_) return true;
  const MonitorCheck check = checkMonitor(*monitor_, j.signal, tolerance_);
  j.outside = whyOut(*monitor_, j.signal, check, tolerance_);
  j.fits = check.fits();
  j.verdict = monitor_->name() + (j.fits ? ": fits" : ": out, forced");
  return j.fits || given(OPT_FORCE);
}

}  // namespace lowscan::tool::lowmode
