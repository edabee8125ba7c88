// lowmode --save: the options kept as a profile in lowscan.ini, with the
// centring the driver applies.
#include "mode/session.h"

#include "picture/vesa.h"
#include "rehearse/echo.h"

namespace lowscan::tool::lowmode {

// The shifts a profile keeps are those the driver applies to its mode, found
// by setting the mode on a simulated chip; where the options make no mode the
// shifts stay as given.
std::vector<Given> Session::withAppliedCentring(const std::vector<Given>& merged) {
  bool centred = false;
  for (const Given& g : merged) centred = centred || g.spec->id == OPT_CENTER_X || g.spec->id == OPT_CENTER_Y;
  if (!centred) return merged;
  ModeOptions o;
  try {
    for (const Given& g : merged) applyOption(g, o);
    applyConfigMonitor(config_, given_, o);
    finishModeOptions(o, merged);
  } catch (const OptionFailure&) {
    return merged;
  }
  SiS6326Model rehearsal(chipConfig(false));
  std::string why;
  if (!o.vbe.empty()) picture::setVesaMode(rehearsal, o.vbe, why);
  const RunRecord run = runDriver(rehearsal, o.host, 0, {}, nullptr, o.customMode());
  if (!run.modeSet()) return merged;
  const Centring c = centringOf(o.host, 0, run, o.customMode());
  const std::string name = signalName(measureSignal(run.after));
  std::vector<Given> out = merged;
  for (Given& g : out) {
    const bool x = g.spec->id == OPT_CENTER_X;
    if (!x && g.spec->id != OPT_CENTER_Y) continue;
    const int applied = x ? c.appliedX : c.appliedY;
    if (g.value == std::to_string(applied)) continue;
    std::fprintf(c_.out, "lowmode: --%s %s is saved as %d, the shift the driver applies to %s\n",
                 x ? "center-x" : "center-y", safeMessage(g.value).c_str(), applied, name.c_str());
    g.value = std::to_string(applied);
  }
  return out;
}

// The shifts asked for, beside those the driver applied.
void Session::reportCentring(const Centring& c) {
  std::string text;
  auto axis = [&](const char* name, int asked, int applied) {
    if (asked == 0) return;
    text += std::string(text.empty() ? "" : "; ") + name + " asked " + std::to_string(asked) + ", applied " +
            std::to_string(applied);
    if (applied == asked) return;
    text += applied == 0 ? " (no room that way in the blanking)" : " (all the blanking allows)";
  };
  axis("center_x", c.askedX, c.appliedX);
  axis("center_y", c.askedY, c.appliedY);
  if (!text.empty()) std::fprintf(c_.out, "lowmode: centring: %s\n", text.c_str());
}

int Session::save(const std::vector<Given>& merged) {
  const std::string name = last(OPT_SAVE)->value;
  if (!validProfileName(name))
    return fail(EXIT_BAD_INPUT, "--save: '" + name + "' is not a profile name (letters, digits, '_', '-', '.')");
  if (config_.path.empty())
    return fail(EXIT_BAD_INPUT, "--save: no place for lowscan.ini (no HOME); name one with --config FILE");
  // Merged into the profile as the file holds it at the save.
  size_t count = 0;
  const auto merge = [&](const std::vector<ProfileOption>& held) {
    const std::vector<ProfileOption> keep = mergedProfile(held, merged);
    count = keep.size();
    return keep;
  };
  std::string error;
  if (!saveProfile(config_.path, name, merge, checkConfigOption, error))
    return fail(EXIT_BAD_INPUT, "--save: " + safeMessage(error), "");
  std::fprintf(c_.out, "lowmode: saved profile '%s' (%zu option%s) in %s\n", name.c_str(), count,
               count == 1 ? "" : "s", config_.path.c_str());
  return EXIT_SET;
}

}  // namespace lowscan::tool::lowmode
