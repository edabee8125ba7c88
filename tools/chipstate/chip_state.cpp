/*
 * Reads the chip's registers, writes them back, and converts them to and from the text of a state
 * file. A bus transcript or a pair of models gives the list of registers concerned; readRegisters
 * adds their values, stateText prints them, and parseState and writeRegisters take the way back.
 * Separately, readCard copies a whole card and loadCard puts that copy into a model. Two things
 * shape all of this: three clock registers exist once per set chosen by SR38, so SR38 is switched
 * and put back around them, and the SR05 lock is carried as a value of its own.
 */
#include "chipstate/chip_state.h"

#include <cstdio>
#include <iterator>

#include "chipstate/video_bios.h"
#include "lowscan/driver.h"
#include "lowscan/platform.h"
#include "lowscan/sis.h"
#include "lowscan/vga.h"
#include "probe/chip.h"
#include "rehearse/echo.h"

namespace lowscan::tool {

namespace {

using File = RegisterRef::File;

// Written after the magic word at the head of the file. parseState accepts this number alone, so a
// change to the line formats needs a new one.
constexpr int STATE_VERSION = 1;
constexpr const char* STATE_MAGIC = "lowmode-state";
// The register files a state file can hold: as many as a chip dump gives.
constexpr int SEQ_REGISTERS = int(sizeof(ModelRegisters{}.seq));
constexpr int CRTC_REGISTERS = int(sizeof(ModelRegisters{}.crtc));
constexpr int GFX_REGISTERS = int(sizeof(ModelRegisters{}.gfx));
constexpr int ATTR_REGISTERS = int(sizeof(ModelRegisters{}.attr));
// The largest value of SR38's set field plus one: sets 0 to 3 make 4. The assertion below ties it
// to the array in CardRegisters that is indexed by set.
constexpr int CLOCK_SETS = int(sis::SR38_CLOCK_REGISTER_SET.max) + 1;
static_assert(CLOCK_SETS == CardRegisters::CLOCK_SETS);
// The order matters: a position in this list is the second index of CardRegisters::clock, which
// readCard fills and loadCard reads back.
constexpr uint8_t CLOCK_REGISTERS[] = {sis::SR13_EXT_CLOCK, sis::SR2A_VCLK_NUMERATOR, sis::SR2B_VCLK_DENOMINATOR};
constexpr int CLOCK_REGISTER_COUNT = int(std::size(CLOCK_REGISTERS));
static_assert(CLOCK_REGISTER_COUNT == CardRegisters::CLOCK_REGISTERS);
constexpr const char* BIOS_MODE_WORD = "bios-mode";
constexpr const char* LAYOUT_WORD = "layout";

// SR38 banks SR13 together with SR2A and SR2B.
bool isClockRegister(uint8_t index) {
  // Must name the same registers as CLOCK_REGISTERS. One that stood only in that list would be
  // compared by registersChanged both as a plain sequencer register and as a clock register.
  return index == sis::SR13_EXT_CLOCK || index == sis::SR2A_VCLK_NUMERATOR ||
         index == sis::SR2B_VCLK_DENOMINATOR;
}

// Replaces the set field alone; the other bits of SR38 stay as they were passed in.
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
    case File::Graphics:
      return chip.indexed(vga::GFX_INDEX, r.index);
    case File::Attribute:
      // Input Status 1 puts the flip-flop at "index"; bit 5 keeps the screen on.
      chip.in(chip.statusPort());
      chip.out(vga::ATTR_INDEX_DATA, uint8_t(r.index | vga::ATTR_PALETTE_ADDRESS_SOURCE));
      return chip.in(vga::ATTR_DATA_READ);
    case File::Clock: {
      const uint8_t sr38 = chip.indexed(vga::SEQ_INDEX, sis::SR38_CLOCK_SELECT);
      // With the wanted set already selected, nothing has to be written to the chip.
      if (sis::SR38_CLOCK_REGISTER_SET.get(sr38) == r.set) return chip.indexed(vga::SEQ_INDEX, r.index);
      // Written without setting the index first: the read above has left the sequencer index at
      // SR38.
      chip.out(vga::SEQ_DATA, withClockSet(sr38, r.set));
      const uint8_t value = chip.indexed(vga::SEQ_INDEX, r.index);
      // Reading the clock register moved the index away, so it is pointed at SR38 again before the
      // old selection goes back. The caller never sees the set changed.
      chip.out(vga::SEQ_INDEX, sis::SR38_CLOCK_SELECT);
      chip.out(vga::SEQ_DATA, sr38);
      return value;
    }
  }
  return 0;
}

// Each register file: its word in the state file, the datasheet's prefix of
// its registers' names, and how many it has (the clock registers are SRs of
// a set, Misc Output a register alone).
struct FileName {
  File file;
  const char* word;
  const char* prefix;
  int count;
};
// Misc Output stands first because fileName falls back on the first entry. Its prefix is null, so
// registerName has to deal with it before it formats a name. The clock entry shares the SR prefix,
// as its registers are sequencer registers.
constexpr FileName FILE_NAMES[] = {
    {File::Misc, "misc", nullptr, 1},
    {File::Sequencer, "sr", "SR", SEQ_REGISTERS},
    {File::Crtc, "cr", "CR", CRTC_REGISTERS},
    {File::Clock, "clock", "SR", SEQ_REGISTERS},
    {File::Graphics, "gr", "GR", GFX_REGISTERS},
    {File::Attribute, "ar", "AR", ATTR_REGISTERS},
};

const FileName& fileName(File f) {
  for (const FileName& n : FILE_NAMES)
    if (n.file == f) return n;
  return FILE_NAMES[0];
}

const char* fileWord(File f) { return fileName(f).word; }

// The file a line "WORD INDEX VALUE" writes: the indexed files, not Misc
// Output or a clock set; null for any other word.
const FileName* indexedFile(const std::string& word) {
  // Misc and clock lines have a different number of words, so parseState handles them in branches
  // of their own. The pointer returned leads into the constant table and stays valid.
  for (const FileName& n : FILE_NAMES)
    if (n.file != File::Misc && n.file != File::Clock && word == n.word) return &n;
  return nullptr;
}

// The counters the beam moves (CR1B, CR1C and CR1D latch them): read-only,
// never saved.
bool isCounter(uint8_t crtcIndex) {
  return crtcIndex == vga::CR1B_COLUMN_COUNTER_LOW || crtcIndex == vga::CR1C_LINE_COUNTER_LOW ||
         crtcIndex == vga::CR1D_LINE_COUNTER_HIGH;
}

// Takes exactly two digits, in either case: "1f" gives 1 * 16 + 15 = 31, while "F" and "0x1F" are
// refused. On failure the output is left alone.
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

// Splits at runs of spaces, tabs and carriage returns, so extra blanks never make an empty word. A
// blank line gives an empty list.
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

// Replays the index writes, since a data byte on the bus belongs to the index last written to that
// pair of ports. Each register is listed once, in the order of its first write. The clockSet
// passed in is the set selected before the transcript begins. Only Misc Output, sequencer and CRTC
// writes are noted.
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
        // The lock is no part of the list: readRegisters puts it in front itself, with the state
        // the caller found.
        if (seqIndex == sis::SR05_LOCK) break;
        if (isClockRegister(seqIndex)) {
          note({File::Clock, seqIndex, clockSet});
        } else {
          // Clock writes that follow belong to the newly selected set. Starting from set 0, a
          // write to SR38 that selects set 1 and then one to SR2A give SR38 and SR2A of set 1.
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

bool extendedRegistersLocked() { return driversChip().indexed(vga::SEQ_INDEX, sis::SR05_LOCK) == sis::SR05_LOCKED; }

void lockExtendedRegisters() { SetSeqData(sis::SR05_LOCK, sis::SR05_LOCK_KEY); }

// The plain sequencer loop sees the clock registers only in the set selected at the moment; the
// loop at the end collects them for all the sets, 4 times 3 values. readRegister puts SR38 back
// after each of those, so the copy in regs.seq still matches the card.
CardRegisters readCard() {
  CardRegisters card;
  ModelRegisters& regs = card.regs;
  probe::Chip chip = driversChip();
  regs.misc = chip.in(vga::MISC_READ);
  for (int i = 0; i < SEQ_REGISTERS; ++i) regs.seq[i] = chip.indexed(vga::SEQ_INDEX, uint8_t(i));
  for (int i = 0; i < CRTC_REGISTERS; ++i) regs.crtc[i] = chip.crtc(uint8_t(i));
  for (int i = 0; i < GFX_REGISTERS; ++i) regs.gfx[i] = readRegister(chip, {File::Graphics, uint8_t(i), 0});
  for (int i = 0; i < ATTR_REGISTERS; ++i) regs.attr[i] = readRegister(chip, {File::Attribute, uint8_t(i), 0});
  // Derived from the SR05 value just read, so the flag and the register in the copy cannot
  // disagree.
  regs.unlocked = regs.seq[sis::SR05_LOCK] == sis::SR05_UNLOCKED;
  for (int set = 0; set < CLOCK_SETS; ++set)
    for (int k = 0; k < CLOCK_REGISTER_COUNT; ++k)
      card.clock[set][k] = readRegister(chip, {File::Clock, CLOCK_REGISTERS[k], uint8_t(set)});
  return card;
}

// The whole register file goes in first, then each clock set through its SR38 selection. SR38 has
// to be written before the three registers of a set, or they would land in the set selected
// before.
void loadCard(SiS6326Model& model, const CardRegisters& card) {
  model.load(card.regs);
  const uint8_t sr38 = card.regs.seq[sis::SR38_CLOCK_SELECT];
  for (int set = 0; set < CLOCK_SETS; ++set) {
    model.setSeq(sis::SR38_CLOCK_SELECT, withClockSet(sr38, uint8_t(set)));
    for (int k = 0; k < CLOCK_REGISTER_COUNT; ++k) model.setSeq(CLOCK_REGISTERS[k], card.clock[set][k]);
  }
  // Ends with the selection the card had, after the loop has left the last set selected.
  model.setSeq(sis::SR38_CLOCK_SELECT, sr38);
}

// The models are not const because comparing the clock sets means switching SR38 in both; each
// gets its own value back before the function returns. A difference in SR38 itself is found by the
// sequencer loop, before any switching. The lock and the beam counters are left out, as they are
// not part of what a mode set programs.
std::vector<RegisterRef> registersChanged(SiS6326Model& a, SiS6326Model& b) {
  std::vector<RegisterRef> refs;
  if (a.misc() != b.misc()) refs.push_back({File::Misc, 0, 0});
  for (int i = 0; i < SEQ_REGISTERS; ++i) {
    const uint8_t index = uint8_t(i);
    if (index != sis::SR05_LOCK && !isClockRegister(index) && a.seq(index) != b.seq(index))
      refs.push_back({File::Sequencer, index, 0});
  }
  const uint8_t sr38a = a.seq(sis::SR38_CLOCK_SELECT), sr38b = b.seq(sis::SR38_CLOCK_SELECT);
  for (int set = 0; set < CLOCK_SETS; ++set) {
    // Each model keeps its own remaining SR38 bits; only the set is made the same, so that like is
    // compared with like.
    a.setSeq(sis::SR38_CLOCK_SELECT, withClockSet(sr38a, uint8_t(set)));
    b.setSeq(sis::SR38_CLOCK_SELECT, withClockSet(sr38b, uint8_t(set)));
    for (uint8_t index : CLOCK_REGISTERS)
      if (a.seq(index) != b.seq(index)) refs.push_back({File::Clock, index, uint8_t(set)});
  }
  a.setSeq(sis::SR38_CLOCK_SELECT, sr38a);
  b.setSeq(sis::SR38_CLOCK_SELECT, sr38b);
  for (int i = 0; i < CRTC_REGISTERS; ++i) {
    const uint8_t index = uint8_t(i);
    if (!isCounter(index) && a.crtc(index) != b.crtc(index)) refs.push_back({File::Crtc, index, 0});
  }
  for (int i = 0; i < GFX_REGISTERS; ++i)
    if (a.graphics(uint8_t(i)) != b.graphics(uint8_t(i))) refs.push_back({File::Graphics, uint8_t(i), 0});
  for (int i = 0; i < ATTR_REGISTERS; ++i)
    if (a.attr(uint8_t(i)) != b.attr(uint8_t(i))) refs.push_back({File::Attribute, uint8_t(i), 0});
  return refs;
}

// The lock comes from the caller and is not read here, because the chip may have been unlocked
// since it was found. Putting it first also gives parseState the SR05 line it insists on.
std::vector<SavedRegister> readRegisters(const std::vector<RegisterRef>& refs, bool locked) {
  std::vector<SavedRegister> saved;
  saved.push_back({{File::Sequencer, sis::SR05_LOCK, 0}, locked ? sis::SR05_LOCKED : sis::SR05_UNLOCKED});
  probe::Chip chip = driversChip();
  for (const RegisterRef& r : refs) saved.push_back({r, readRegister(chip, r)});
  return saved;
}

// Goes through the list once, but holds back the registers whose order matters and writes them
// after the loop: SR38, then CR11, then SR2F, and last the lock. The position of these in the list
// therefore makes no difference. The pointers lead into the caller's vector, which does not change
// during the call.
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
        // Only noted here. Anything but the unlocked value counts as locked, and a list without
        // SR05 leaves the lock as it is.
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
      case File::Graphics:
        _out(vga::GFX_INDEX, r.index);
        _out(vga::GFX_DATA, s.value);
        break;
      case File::Attribute:
        SetAtrbData(r.index, s.value);
        break;
      case File::Clock: {
        // SR38 is read afresh each time, so only its set field changes. It stays on this set until
        // the saved SR38 is written after the loop.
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
  // Last, because the extended sequencer registers written above do not take writes once the lock
  // is on.
  if (lock) lockExtendedRegisters();
}

// Writes what parseState reads: comment lines, the header, then the optional BIOS mode, the
// registers in list order and the optional layout. CR11 holding 8C becomes "cr 11 8C", and SR2A of
// set 1 holding 1B becomes "clock 1 2A 1B".
std::string stateText(const ChipState& state) {
  std::string text = "; lowmode: the registers as they were before its mode set;\n"
                     "; 'lowmode --restore' writes them back.\n";
  text += std::string(STATE_MAGIC) + " " + std::to_string(STATE_VERSION) + "\n";
  // The layout line is the longest: 50 characters of words and blanks plus seven numbers of up to
  // 11 characters make 127, and the terminator 128.
  char line[160];
  if (state.biosMode) {
    std::snprintf(line, sizeof line, "%s %X\n", BIOS_MODE_WORD, unsigned(*state.biosMode));
    text += line;
  }
  for (const SavedRegister& s : state.registers) {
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
  if (state.layout) {
    const SavedModeState& l = *state.layout;
    std::snprintf(line, sizeof line, "%s start %d pixel %d pitch %d sync %d offset %d %d shown %d\n", LAYOUT_WORD,
                  int(l.screenStartAddress), int(l.bytePerPixel), int(l.bytePerLine), int(l.vSyncStartLine),
                  int(l.xoffset), int(l.yoffset), int(l.shownStartAddress));
    text += line;
  }
  return text;
}

namespace {

// A decimal number in [low, high]: digits with an optional minus sign.
bool decimal(const std::string& s, long long low, long long high, int32_t& out) {
  // A lone "-" is not taken as a sign, so it reaches the digit check below and fails there.
  size_t at = s.size() > 1 && s[0] == '-' ? 1 : 0;
  // At most ten digits, enough for any 32-bit value and far too few to overflow the long long. An
  // empty word is refused here too, which makes the later look at s[0] valid.
  if (at == s.size() || s.size() - at > 10) return false;
  long long v = 0;
  for (; at < s.size(); ++at) {
    if (s[at] < '0' || s[at] > '9') return false;
    v = v * 10 + (s[at] - '0');
  }
  if (s[0] == '-') v = -v;
  if (v < low || v > high) return false;
  out = int32_t(v);
  return true;
}

// A BIOS mode as the file gives it: hex, a standard mode (0-7F) or a VESA
// mode (100-1FF).
bool parseBiosMode(const std::string& s, uint16_t& mode) {
  if (s.empty() || s.size() > 3) return false;
  unsigned v = 0;
  for (char c : s) {
    uint8_t digit = 0;
    // Puts a zero in front so that hexByte can check a single digit: "A" is read as "0A" and gives
    // 10.
    if (!hexByte(std::string("0") + c, digit)) return false;
    v = v * 16 + digit;
  }
  // The gap between the two kinds of mode is refused: 13 and 101 pass, 80 to FF do not.
  if (v > bios::MODE_BITS && (v < bios::VBE_FIRST_MODE || v > bios::VBE_MODE_NUMBER)) return false;
  mode = uint16_t(v);
  return true;
}

// The saved mode state as a set leaves it: a start address and a pitch the
// registers can hold, 1 to 3 bytes a pixel, a sync line the counter reaches.
bool parseLayout(const std::vector<std::string>& w, SavedModeState& l) {
  // The start address is 20 bits in units of 4 bytes, at most 4194300; the pitch is 12 bits in
  // units of 8 bytes, at most 32760, hence the test for a multiple of 8 below. The line is 11
  // bits, at most 2047.
  constexpr long long START_MAX = 0xFFFFFll << 2, PITCH_MAX = 0xFFFll << 3, LINE_MAX = 0x7FF;
  constexpr long long INT_LOW = -2147483648ll, INT_HIGH = 2147483647ll;
  // The word count comes first because it guards every index after it: the layout word, six labels
  // and seven values make 14. A refused line may leave some fields of l already filled, so the
  // caller must not use it then.
  return w.size() == 14 && w[1] == "start" && decimal(w[2], 0, START_MAX, l.screenStartAddress) &&
         w[3] == "pixel" && decimal(w[4], 1, 3, l.bytePerPixel) && w[5] == "pitch" &&
         decimal(w[6], 0, PITCH_MAX, l.bytePerLine) && l.bytePerLine % 8 == 0 && w[7] == "sync" &&
         decimal(w[8], 0, LINE_MAX, l.vSyncStartLine) && w[9] == "offset" &&
         decimal(w[10], INT_LOW, INT_HIGH, l.xoffset) && decimal(w[11], INT_LOW, INT_HIGH, l.yoffset) &&
         w[12] == "shown" && decimal(w[13], 0, START_MAX, l.shownStartAddress);
}

// Misc Output is answered first, as it has no prefix to format. The others read like "CR11" or
// "SR2A of clock register set 1".
std::string registerName(const RegisterRef& r) {
  if (r.file == File::Misc) return "Misc Output";
  char name[40];
  std::snprintf(name, sizeof name, "%s%02X", fileName(r.file).prefix, r.index);
  if (r.file == File::Clock) return name + (" of clock register set " + std::to_string(r.set));
  return name;
}

}  // namespace

// Works on a local copy and hands it over only at the very end, so a refused file leaves the
// caller with an empty state, never half of one.
bool parseState(const std::string& text, const std::string& path, ChipState& state, FileError& error) {
  state = ChipState{};
  ChipState read;
  // Runs parallel to read.registers, one line number for each register, so that a duplicate can be
  // reported with the place of the first.
  std::vector<int> lines;  // where each register of read.registers was given
  // Zero means not given yet; real line numbers start at 1.
  int biosLine = 0, layoutLine = 0;
  bool headed = false;
  int number = 0;
  size_t at = 0;
  // Always returns false, so that a refusal is a single return statement at the place where it is
  // found.
  auto fail = [&](int line, const std::string& reason) {
    error = {path, line, reason};
    return false;
  };
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The last line may lack its newline. Stepping one past the end then simply ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(at, end - at);
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::vector<std::string> w = words(raw);
    at = end + 1;
    // Counted before blank and comment lines are skipped, so the numbers in messages match what an
    // editor shows.
    ++number;
    if (w.empty() || w[0][0] == ';') continue;
    const std::string shown = "'" + lowscan::tool::shown(raw) + "'";
    if (!headed) {
      if (w.size() != 2 || w[0] != STATE_MAGIC) return fail(number, "not a lowmode state file");
      if (w[1] != std::to_string(STATE_VERSION))
        return fail(number, "state file version " + safeMessage(w[1]) + " is not known");
      headed = true;
      continue;
    }
    if (w[0] == BIOS_MODE_WORD) {
      if (biosLine) return fail(number, "the BIOS mode is given twice (first on line " + std::to_string(biosLine) + ")");
      uint16_t mode = 0;
      if (w.size() != 2 || !parseBiosMode(w[1], mode))
        return fail(number, shown + ": a BIOS mode is hex, 0-7F or 100-1FF");
      read.biosMode = mode;
      biosLine = number;
      continue;
    }
    if (w[0] == LAYOUT_WORD) {
      if (layoutLine)
        return fail(number, "the layout is given twice (first on line " + std::to_string(layoutLine) + ")");
      SavedModeState l;
      if (!parseLayout(w, l))
        return fail(number, shown + ": a layout is 'start N pixel 1-3 pitch N sync N offset X Y shown N' "
                                    "with values the registers hold");
      read.layout = l;
      layoutLine = number;
      continue;
    }
    SavedRegister s;
    if (w[0] == "misc") {
      if (w.size() != 2 || !hexByte(w[1], s.value)) return fail(number, shown + ": misc takes one hex byte");
      s.ref.file = File::Misc;
    } else if (const FileName* kind = indexedFile(w[0])) {
      if (w.size() != 3 || !hexByte(w[1], s.ref.index) || !hexByte(w[2], s.value))
        return fail(number, shown + ": " + w[0] + " takes an index and a value, two hex digits each");
      s.ref.file = kind->file;
      const int count = kind->count;
      const char* name = kind->prefix;
      char range[40];
      std::snprintf(range, sizeof range, " (%s00-%s%02X)", name, name, count - 1);
      if (s.ref.index >= count) return fail(number, registerName(s.ref) + " is not a register of the chip" + range);
      // A plain sr line could not say which clock set it means, so these registers are accepted
      // only in the form that names one.
      if (s.ref.file == File::Sequencer && isClockRegister(s.ref.index))
        return fail(number, registerName(s.ref) + " is a clock register: a 'clock SET " + w[1] + " VALUE' line");
      if (s.ref.file == File::Crtc && isCounter(s.ref.index))
        return fail(number, registerName(s.ref) + " is a counter the beam moves: it is never saved");
      // Checked strictly here because writeRegisters would take any other value to mean locked.
      if (s.ref.file == File::Sequencer && s.ref.index == sis::SR05_LOCK && s.value != sis::SR05_LOCKED &&
          s.value != sis::SR05_UNLOCKED)
        return fail(number, "the lock (SR05) reads 21 (locked) or A1 (unlocked), not " + w[2]);
    } else if (w[0] == "clock") {
      // One character is enough for the set while there are fewer than ten: with 4 sets, '3'
      // passes and '4' is refused.
      if (w.size() != 4 || w[1].size() != 1 || w[1][0] < '0' || w[1][0] >= '0' + CLOCK_SETS ||
          !hexByte(w[2], s.ref.index) || !hexByte(w[3], s.value))
        return fail(number, shown + ": clock takes a set 0-3, an index and a value");
      s.ref.file = File::Clock;
      s.ref.set = uint8_t(w[1][0] - '0');
      if (!isClockRegister(s.ref.index))
        return fail(number, "SR" + w[2] + " is not a clock register (SR13, SR2A, SR2B)");
    } else {
      return fail(number, "unknown line " + shown);
    }
    // Two values for one register would leave the result depending on the order of lines, so the
    // second is refused, whether or not the values agree.
    for (size_t i = 0; i < read.registers.size(); ++i)
      if (read.registers[i].ref == s.ref)
        return fail(number, registerName(s.ref) + " is given twice (first on line " + std::to_string(lines[i]) + ")");
    read.registers.push_back(s);
    lines.push_back(number);
  }
  if (!headed) return fail(0, "not a lowmode state file (empty)");
  bool lock = false;
  for (const SavedRegister& s : read.registers)
    lock = lock || (s.ref.file == File::Sequencer && s.ref.index == sis::SR05_LOCK);
  // Without this entry writeRegisters could not tell whether to lock the chip again, so a file
  // lacking it is refused even when its other lines are good.
  if (!lock) return fail(0, "the lock as found (sr 05) is missing");
  state = std::move(read);
  return true;
}

}  // namespace lowscan::tool
