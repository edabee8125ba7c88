// lowmode --restore: the mode saved in the state file put back.
#include "mode/session.h"

#include "lowscan/driver.h"
#include "resident/record.h"

namespace lowscan::tool::lowmode {

// The state file as lowmode keeps it; a missing file is an empty state
// (found false). False, with the reason told, when it cannot be read or is
// not one lowmode wrote.
bool Session::readState(ChipState& state, const char* nothing, bool& found) {
  const std::string path = statePath();
  std::string text, why;
  state = ChipState{};
  found = false;
  switch (readWholeFile(path, text, why, STATE_MAX_BYTES)) {
    case ReadResult::Missing:
      return true;
    case ReadResult::Failed:
      fail(EXIT_BAD_INPUT, why + "; " + nothing, "");
      return false;
    case ReadResult::Read:
      break;
  }
  found = true;
  FileError error;
  if (parseState(text, path, state, error)) return true;
  fail(EXIT_BAD_INPUT, error.str() + "; " + nothing, "The file is not one lowmode wrote: move it away.");
  return false;
}

int Session::restore() {
  const std::string path = statePath();
  ChipState state;
  bool found = false;
  if (!readState(state, "nothing was written", found)) return EXIT_BAD_INPUT;
  if (!found)
    return fail(EXIT_REFUSED, "no saved mode to restore (no " + path + "); nothing was written",
                "lowmode saves the old mode when it sets one.");
  if (FindSiS6326() != 1) return fail(EXIT_REFUSED, "no SiS 6326 found; nothing was written", "");
  // A VESA mode lowmode set: the BIOS mode from before it first, which puts
  // back what the registers saved do not hold, then the registers.
  std::string why;
  if (state.biosMode && !setBiosMode(platform(), *state.biosMode, why))
    std::fprintf(c_.err, "lowmode: warning: BIOS mode %s not set again: %s; the registers are written all the same\n",
                 hexMode(*state.biosMode).c_str(), why.c_str());
  if (detectSiS6326() != 1) return fail(EXIT_REFUSED, "no SiS 6326 found; nothing was written", "");
  writeRegisters(state.registers);
  std::fprintf(c_.out, "lowmode: the mode saved in %s is back\n", path.c_str());
  // Restored: the next mode set saves the mode in force then.
  if (std::remove(path.c_str()) != 0)
    std::fprintf(c_.err, "lowmode: warning: could not remove %s\n", path.c_str());
  return EXIT_SET;
}

}  // namespace lowscan::tool::lowmode
