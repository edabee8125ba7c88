/*
 * Works out which registers a recorded run of bus writes touched, reads their values from the
 * chip, keeps them as lines of text and writes them back. The list from registersWritten goes to
 * readRegisters, whose saved values stateText and parseState carry through a file to
 * writeRegisters. The lock entry that readRegisters puts in front tells writeRegisters whether to
 * lock the chip again at the end. A clock register is named by index and set together, because
 * SR38 decides which set answers at that index. Reads go through the probe and writes through the
 * driver's helpers, both on the installed platform.
 */
#include "common/chip_state.h"

#include <cstdio>

#include "crtc/crtc.h"
#include "hw/hw.h"
#include "hw/sis.h"
#include "hw/vga.h"
#include "lowscan/platform.h"
#include "probe/chip.h"

namespace lowscan::tool {

namespace {

using File = RegisterRef::File;

constexpr int STATE_VERSION = 1;
constexpr const char* STATE_MAGIC = "lowmode-state";
// A reading, not a value to write: saved as the lock's value, while locking itself writes
// SR05_LOCKS.
constexpr uint8_t SR05_READS_LOCKED = 0x21;
constexpr uint8_t SR05_LOCKS = 0x00;  // any value but the unlock key locks

// SR38 banks SR13 together with SR2A and SR2B.
bool isClockRegister(uint8_t index) {
  return index == sis::SR13_EXT_CLOCK || index == sis::SR2A_VCLK_NUMERATOR ||
         index == sis::SR2B_VCLK_DENOMINATOR;
}

uint8_t withClockSet(uint8_t sr38, uint8_t set) { return uint8_t(sis::SR38_CLOCK_REGISTER_SET.put(sr38, set)); }

// Reads go through the probe's register reads, the CRTC where the driver
// programs it.
uint8_t readRegister(probe::Chip& chip, const RegisterRef& r) {
  switch (r.file) {
    case File::Misc:
      return chip.in(vga::MISC_READ);
    case File::Sequencer:
      return chip.indexed(vga::SEQ_INDEX, r.index);
    case File::Crtc:
      return chip.crtc(r.index);
    case File::Clock: {
      // Reading SR38 leaves the sequencer index on it, which the data write two lines down relies
      // on. The read of the wanted register then moves the index away, so SR38 has to be selected
      // again before its old value goes back. When the wanted set is already selected, nothing is
      // written.
      const uint8_t sr38 = chip.indexed(vga::SEQ_INDEX, sis::SR38_CLOCK_SELECT);
      if (sis::SR38_CLOCK_REGISTER_SET.get(sr38) == r.set) return chip.indexed(vga::SEQ_INDEX, r.index);
      chip.out(vga::SEQ_DATA, withClockSet(sr38, r.set));
      const uint8_t value = chip.indexed(vga::SEQ_INDEX, r.index);
      chip.out(vga::SEQ_INDEX, sis::SR38_CLOCK_SELECT);
      chip.out(vga::SEQ_DATA, sr38);
      return value;
    }
  }
  return 0;
}

const char* fileWord(File f) {
  switch (f) {
    case File::Misc:
      return "misc";
    case File::Sequencer:
      return "sr";
    case File::Crtc:
      return "cr";
    case File::Clock:
      return "clock";
  }
  return "?";
}

// Takes exactly two hex digits in either case, so "5" and "005" both fail. "A1" gives 10 * 16 + 1
// = 161. On failure out keeps what it held.
bool hexByte(const std::string& s, uint8_t& out) {
  if (s.size() != 2) return false;
  unsigned v = 0;
  for (char c : s) {
    const int d = (c >= '0' && c <= '9') ? c - '0'
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                  : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                           : -1;
    if (d < 0) return false;
    v = v * 16 + unsigned(d);
  }
  out = uint8_t(v);
  return true;
}

// Runs of blanks count as one gap, and a blank line gives an empty list. No word returned is ever
// empty, so callers may look at a word's first character unchecked.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string::npos) break;
    const size_t end = line.find_first_of(" \t\r", start);
    w.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    at = end == std::string::npos ? line.size() : end;
  }
  return w;
}

}  // namespace

// Follows the index writes to learn which register each data write reached. With set 0 selected,
// index 2A then data 6C notes SR2A of set 0; after SR38 selects set 1, the same pair is noted as a
// second entry. Reads in the transcript are skipped. Both indexes start at 0, so a data write
// ahead of any index write counts for register 00.
std::vector<RegisterRef> registersWritten(const std::vector<ModelEvent>& transcript, uint8_t clockSet) {
  std::vector<RegisterRef> refs;
  auto note = [&refs](RegisterRef r) {
    for (const RegisterRef& seen : refs)
      if (seen == r) return;
    refs.push_back(r);
  };
  uint8_t seqIndex = 0, crtcIndex = 0;
  for (const ModelEvent& e : transcript) {
    if (e.kind != ModelEvent::Kind::Out) continue;
    switch (e.port) {
      case vga::SEQ_INDEX:
        seqIndex = e.value;
        break;
      case vga::CRTC_INDEX:
        crtcIndex = e.value;
        break;
      case vga::MISC_WRITE:
        note({File::Misc, 0, 0});
        break;
      case vga::SEQ_DATA:
        if (seqIndex == sis::SR05_LOCK) break;
        if (isClockRegister(seqIndex)) {
          note({File::Clock, seqIndex, clockSet});
        } else {
          // Clock writes after this one belong to the newly selected set. SR38 is noted as a
          // register of its own too, so that the selection itself gets restored.
          if (seqIndex == sis::SR38_CLOCK_SELECT) clockSet = uint8_t(sis::SR38_CLOCK_REGISTER_SET.get(e.value));
          note({File::Sequencer, seqIndex, 0});
        }
        break;
      case vga::CRTC_DATA:
        note({File::Crtc, crtcIndex, 0});
        break;
      default:
        break;
    }
  }
  return refs;
}

namespace {
probe::Chip driversChip() { return probe::Chip(platform(), vga::CRTC_INDEX); }
}  // namespace

bool extendedRegistersLocked() { return driversChip().indexed(vga::SEQ_INDEX, sis::SR05_LOCK) == SR05_READS_LOCKED; }

void lockExtendedRegisters() { SetSeqData(sis::SR05_LOCK, SR05_LOCKS); }

// Gives the selected set in the form registersWritten takes as its starting point.
uint8_t currentClockSet() {
  return uint8_t(sis::SR38_CLOCK_REGISTER_SET.get(driversChip().indexed(vga::SEQ_INDEX, sis::SR38_CLOCK_SELECT)));
}

std::vector<SavedRegister> readRegisters(const std::vector<RegisterRef>& refs, bool locked) {
  std::vector<SavedRegister> saved;
  // The lock state has to come from the caller: the chip must be unlocked for the reads below, so
  // SR05 no longer shows how it was found.
  saved.push_back({{File::Sequencer, sis::SR05_LOCK, 0}, locked ? SR05_READS_LOCKED : sis::SR05_UNLOCKED});
  probe::Chip chip = driversChip();
  for (const RegisterRef& r : refs) saved.push_back({r, readRegister(chip, r)});
  return saved;
}

// Writes most registers in the order saved, but holds back SR38, CR11 and SR2F and writes them
// after the loop in that order. The lock entry is only remembered, as locking any earlier would
// shut out the extended registers still to come. With no lock entry the chip stays unlocked.
void writeRegisters(const std::vector<SavedRegister>& saved) {
  // CR0-CR7 take writes only with CR11's protection off; CR11 itself goes last.
  readyVgaRegs();
  const SavedRegister* cr11 = nullptr;
  const SavedRegister* sr38 = nullptr;
  const SavedRegister* sr2f = nullptr;
  bool lock = false;
  for (const SavedRegister& s : saved) {
    const RegisterRef& r = s.ref;
    switch (r.file) {
      case File::Misc:
        _out(vga::MISC_WRITE, s.value);
        break;
      case File::Sequencer:
        if (r.index == sis::SR05_LOCK)
          lock = s.value != sis::SR05_UNLOCKED;
        else if (r.index == sis::SR38_CLOCK_SELECT)
          sr38 = &s;  // after the clock registers, which select their own set
        else if (r.index == sis::SR2F_FLIP_CONTROL)
          sr2f = &s;  // last of all: the flip switch as found ends the restore
        else
          SetSeqData(r.index, s.value);
        break;
      case File::Crtc:
        if (r.index == vga::CR11_VSYNC_END)
          cr11 = &s;
        else
          SetCrtcData(r.index, s.value);
        break;
      case File::Clock: {
        // Changes only the set selection within the current SR38. The selection then stays on this
        // entry's set until the next clock entry or the saved SR38 replaces it.
        const int selected = GetSeqData(sis::SR38_CLOCK_SELECT);
        SetSeqData(sis::SR38_CLOCK_SELECT, withClockSet(uint8_t(selected), r.set));
        SetSeqData(r.index, s.value);
        break;
      }
    }
  }
  if (sr38) SetSeqData(sis::SR38_CLOCK_SELECT, sr38->value);
  if (cr11) SetCrtcData(vga::CR11_VSYNC_END, cr11->value);
  // Flipping goes back as found; without SR2F among them it is switched off.
  if (sr2f)
    SetSeqData(sis::SR2F_FLIP_CONTROL, sr2f->value);
  else
    DisableFlip();
  if (lock) lockExtendedRegisters();
}

std::string stateText(const std::vector<SavedRegister>& saved) {
  std::string text = "; lowmode: the registers as they were before its mode set;\n"
                     "; 'lowmode --restore' writes them back.\n";
  text += std::string(STATE_MAGIC) + " " + std::to_string(STATE_VERSION) + "\n";
  // The longest line is a clock line, such as "clock 0 2A 6C", which fits with plenty of room.
  char line[32];
  for (const SavedRegister& s : saved) {
    switch (s.ref.file) {
      case File::Misc:
        std::snprintf(line, sizeof line, "misc %02X\n", s.value);
        break;
      case File::Clock:
        std::snprintf(line, sizeof line, "clock %u %02X %02X\n", s.ref.set, s.ref.index, s.value);
        break;
      default:
        std::snprintf(line, sizeof line, "%s %02X %02X\n", fileWord(s.ref.file), s.ref.index, s.value);
        break;
    }
    text += line;
  }
  return text;
}

// Reads line by line and stops at the first bad one, leaving saved empty and error holding the
// path, line number and reason. Blank lines and lines starting with ';' are passed over but still
// counted, so the number matches what an editor shows. The last line needs no newline.
bool parseState(const std::string& text, const std::string& path, std::vector<SavedRegister>& saved,
                FileError& error) {
  saved.clear();
  bool headed = false;
  int number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(at, end - at);
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::vector<std::string> w = words(raw);
    at = end + 1;
    ++number;
    if (w.empty() || w[0][0] == ';') continue;
    auto fail = [&](const std::string& reason) {
      error = {path, number, reason};
      saved.clear();
      return false;
    };
    if (!headed) {
      if (w.size() != 2 || w[0] != STATE_MAGIC) return fail("not a lowmode state file");
      if (w[1] != std::to_string(STATE_VERSION)) return fail("state file version " + w[1] + " is not known");
      headed = true;
      continue;
    }
    SavedRegister s;
    bool ok = false;
    if (w[0] == "misc" && w.size() == 2) {
      s.ref.file = File::Misc;
      ok = hexByte(w[1], s.value);
    } else if ((w[0] == "sr" || w[0] == "cr") && w.size() == 3) {
      s.ref.file = w[0] == "sr" ? File::Sequencer : File::Crtc;
      ok = hexByte(w[1], s.ref.index) && hexByte(w[2], s.value);
      // A clock register under "sr" is refused because the line doesn't say which set it belongs
      // to: "sr 2A 6C" fails where "clock 0 2A 6C" is accepted.
      ok = ok && !(s.ref.file == File::Sequencer && isClockRegister(s.ref.index));
    } else if (w[0] == "clock" && w.size() == 4 && w[1].size() == 1 && w[1][0] >= '0' && w[1][0] <= '3') {
      s.ref.file = File::Clock;
      s.ref.set = uint8_t(w[1][0] - '0');
      ok = hexByte(w[2], s.ref.index) && isClockRegister(s.ref.index) && hexByte(w[3], s.value);
    }
    if (!ok) return fail("not a saved register: '" + raw + "'");
    saved.push_back(s);
  }
  if (!headed) {
    error = {path, 0, "not a lowmode state file (empty)"};
    return false;
  }
  return true;
}

}  // namespace lowscan::tool
