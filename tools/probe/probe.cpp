#include "probe.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chip.h"
#include "lowscan/sis.h"
#include "lowscan/vga.h"
#include "lowscan/pci_bios.h"

namespace lowscan::probe {

namespace {

constexpr uint8_t CONFIG_OFFSETS[] = {0x00, 0x04, 0x08, 0x10, 0x14, 0x2C};
constexpr uint8_t CONFIG_REVISION = 0x08;  // bits 7:0 the revision ID, above them the class

using namespace vga;
using sis::SR05_LOCK, sis::SR05_UNLOCK_KEY, sis::SR05_UNLOCKED;


bool findChip(Platform& bus, ChipDump& d, std::string& error) {
  RealModeRegs r{};
  r.eax = pci_bios::INSTALLATION_CHECK;
  if (bus.realModeInterrupt(pci_bios::VECTOR, r) != 0 || !pci_bios::succeeded(r) || r.edx != pci_bios::SIGNATURE) {
    error = "no PCI BIOS answers: no port was touched";
    return false;
  }
  char level[16];
  std::snprintf(level, sizeof level, "%X.%02X", unsigned(r.ebx >> 8) & 0xFF, unsigned(r.ebx) & 0xFF);
  d.biosLevel = level;

  r = RealModeRegs{};
  r.eax = pci_bios::FIND_DEVICE;
  r.ecx = pci_bios::SIS6326_DEVICE_ID;
  r.edx = pci_bios::SIS_VENDOR_ID;
  if (bus.realModeInterrupt(pci_bios::VECTOR, r) != 0 || !pci_bios::succeeded(r)) {
    error = "the PCI BIOS finds no SiS 6326 (1039:6326): no port was touched";
    return false;
  }
  const uint16_t where = uint16_t(r.ebx);
  d.deviceFound = true;
  d.bus = uint8_t(where >> 8);
  d.device = uint8_t((where >> 3) & 0x1F);
  d.function = uint8_t(where & 0x07);

  for (uint8_t offset : CONFIG_OFFSETS) {
    RealModeRegs c{};
    c.eax = pci_bios::READ_CONFIG_DWORD;
    c.ebx = where;
    c.edi = offset;
    if (bus.realModeInterrupt(pci_bios::VECTOR, c) != 0 || !pci_bios::succeeded(c)) {
      d.configStatus = pci_bios::status(c) ? pci_bios::status(c) : 0xFF;
      d.config.clear();
      break;
    }
    d.config.push_back({offset, c.ecx});
    if (offset == CONFIG_REVISION) d.pciRevision = int(c.ecx & 0xFF);
  }
  if (d.configStatus) d.pciRevision = -1;
  return true;
}

// ---------------------------------------------------------------- the ROM
constexpr uint8_t ROM_SIGNATURE[] = {0x55, 0xAA};
constexpr uint32_t ROM_BLOCK_BYTES = 512;
constexpr size_t ROM_TEXT_MIN = 6;    // printable characters in a row that count as text
constexpr size_t ROM_TEXT_MAX = 80;   // kept of a version text

bool printable(uint8_t c) { return c >= 0x20 && c < 0x7F; }

bool containsNoCase(const std::string& text, const char* word) {
  for (size_t at = 0; at + std::strlen(word) <= text.size(); ++at) {
    size_t i = 0;
    while (word[i] && std::tolower(static_cast<unsigned char>(text[at + i])) == word[i]) ++i;
    if (!word[i]) return true;
  }
  return false;
}

// A version number as ROMs write it: digits, a dot, a digit (1.06, 1.28q).
bool hasVersionNumber(const std::string& text) {
  for (size_t i = 1; i + 1 < text.size(); ++i)
    if (text[i] == '.' && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
        std::isdigit(static_cast<unsigned char>(text[i + 1])))
      return true;
  return false;
}

// The date as BIOSes write it, MM/DD/YY.
bool dateAt(const std::vector<uint8_t>& rom, size_t at) {
  static const char FORM[] = "99/99/99";
  if (at + 8 > rom.size()) return false;
  for (size_t i = 0; i < 8; ++i) {
    const bool digit = std::isdigit(rom[at + i]) != 0;
    if (FORM[i] == '9' ? !digit : rom[at + i] != '/') return false;
  }
  return true;
}

// The ROM's length from its header, the first text that names a version
// (the word, else a number like 1.06) and the first date. Text is kept as
// printable ASCII, '#' (a dump comment) made '?'.
void readVideoRom(Platform& bus, ChipDump& d) {
  uint8_t header[3] = {};
  if (!bus.readVideoRom(0, header, sizeof header) || header[0] != ROM_SIGNATURE[0] ||
      header[1] != ROM_SIGNATURE[1] || header[2] == 0)
    return;
  const uint32_t bytes = std::min<uint32_t>(header[2] * ROM_BLOCK_BYTES, VIDEO_ROM_WINDOW);
  std::vector<uint8_t> rom(bytes);
  if (!bus.readVideoRom(0, rom.data(), bytes)) return;
  d.videoRomBytes = bytes;
  for (size_t at = 0; at < rom.size() && d.biosDate.empty(); ++at)
    if (dateAt(rom, at)) d.biosDate.assign(rom.begin() + long(at), rom.begin() + long(at) + 8);
  std::string byWord, byNumber;
  for (size_t at = 0; at < rom.size();) {
    if (!printable(rom[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < rom.size() && printable(rom[end])) ++end;
    if (end - at >= ROM_TEXT_MIN) {
      std::string text(rom.begin() + long(at), rom.begin() + long(std::min(end, at + ROM_TEXT_MAX)));
      for (char& c : text)
        if (c == '#') c = '?';
      while (!text.empty() && text.back() == ' ') text.pop_back();
      while (!text.empty() && text.front() == ' ') text.erase(text.begin());
      if (byWord.empty() && containsNoCase(text, "version")) byWord = text;
      if (byNumber.empty() && hasVersionNumber(text)) byNumber = text;
    }
    at = end;
  }
  d.biosVersion = !byWord.empty() ? byWord : byNumber;
}

// ---------------------------------------------------------------- clock sets
// The clock register set each Misc Output clock selection (bits 3:2) runs
// from: 00 set 1, 01 set 2, 10 none, 11 set 0.
constexpr int CLOCK_SET_OF_SELECT[4] = {1, 2, -1, 0};

// Sets 1 and 2 with SR38 selecting each, then SR38 back as found.
void readClockSets(Chip& chip, ModelRegisters& r) {
  const uint8_t sr38 = r.seq[sis::SR38_CLOCK_SELECT];
  for (uint8_t set = 1; set <= 2; ++set) {
    chip.out(SEQ_INDEX, sis::SR38_CLOCK_SELECT);
    chip.out(SEQ_DATA, uint8_t(sis::SR38_CLOCK_REGISTER_SET.put(sr38, set)));
    r.clockSet[set][0] = chip.indexed(SEQ_INDEX, sis::SR13_EXT_CLOCK);
    r.clockSet[set][1] = chip.indexed(SEQ_INDEX, sis::SR2A_VCLK_NUMERATOR);
    r.clockSet[set][2] = chip.indexed(SEQ_INDEX, sis::SR2B_VCLK_DENOMINATOR);
    r.clockSetRead[set] = true;
  }
  chip.out(SEQ_INDEX, sis::SR38_CLOCK_SELECT);
  chip.out(SEQ_DATA, sr38);
}

// What clock register set `set` makes, from the values read: the set SR38
// addressed comes from the register rows. False when the set was not read.
bool clockSetMHz(const ModelRegisters& r, int set, double& mhz) {
  const int addressed = int(sis::SR38_CLOCK_REGISTER_SET.get(r.seq[sis::SR38_CLOCK_SELECT])) % 3;
  uint8_t sr13 = 0, sr2a = 0, sr2b = 0;
  if (set == addressed) {
    sr13 = r.seq[sis::SR13_EXT_CLOCK];
    sr2a = r.seq[sis::SR2A_VCLK_NUMERATOR];
    sr2b = r.seq[sis::SR2B_VCLK_DENOMINATOR];
  } else if (r.clockSetRead[set]) {
    sr13 = r.clockSet[set][0];
    sr2a = r.clockSet[set][1];
    sr2b = r.clockSet[set][2];
  } else {
    return false;
  }
  const int post = sis::POST_SCALER[sis::SR13_VCLK_POST_HIGH.get(sr13) * 4 + sis::SR2B_VCLK_POST.get(sr2b)];
  if (post == 0) return false;
  mhz = sis::CRYSTAL_MHZ * (sis::SR2A_VCLK_NUMERATOR_M1.get(sr2a) + 1) / (sis::SR2B_VCLK_DENOMINATOR_M1.get(sr2b) + 1) *
        (sis::SR2A_VCLK_DIVIDER.get(sr2a) ? 2 : 1) / post;
  return true;
}

// ---------------------------------------------------------------- sync timing
// Characters a line and pixels a character, as the registers read give them.
int lineCharacters(const ModelRegisters& r) {
  return int(r.crtc[CR00_HTOTAL]) + 5 + (int(sis::SR12_HTOTAL_B8.get(r.seq[sis::SR12_EXT_HORIZONTAL])) << 8);
}
int characterPixels(const ModelRegisters& r) { return sis::SR01_CHAR_8_DOTS.get(r.seq[sis::SR01_CLOCKING_MODE]) ? 8 : 9; }

// The vertical sync from edge to edge over o.fields fields. The line counter
// is read between edges all along: where it goes back it has wrapped, after
// the highest line of that field, so the lines counted between the first and
// the last edge are whole fields plus where the latches stood.
void timeFields(Chip& chip, Clock& clock, const ProbeOptions& o, ChipDump& d) {
  SyncFigures& f = d.sync;
  const ModelRegisters& r = d.regs;
  const double characters = lineCharacters(r);
  const double start = clock.nowUs();
  bool before = chip.inRetrace();
  double firstAt = 0, lastAt = 0, previousAt = 0;
  double firstPosition = 0, lastPosition = 0;  // lines since the first edge's field began
  long long wrapped = 0;                       // lines of the fields wrapped through since the first edge
  int lastLine = -1, highest = -1;
  int edges = 0;
  std::vector<double> inLine[2];  // where in its line each edge came, even and odd edges
  auto counted = [&](int line) {
    if (lastLine >= 0 && line < lastLine) {
      const int length = highest + 1;
      if (f.fieldLinesMin == 0 || length < f.fieldLinesMin) f.fieldLinesMin = length;
      if (length > f.fieldLinesMax) f.fieldLinesMax = length;
      if (edges > 0) wrapped += length;
      highest = -1;
    }
    if (line > highest) highest = line;
    lastLine = line;
  };
  while (edges <= o.fields && clock.nowUs() - start < o.limitUs) {
    const bool now = chip.inRetrace();
    if (now && !before) {
      const double at = clock.nowUs();
      SyncLatch l;
      chip.latch(l.line, l.column);
      counted(l.line);
      f.latches.push_back(l);
      const double position = double(wrapped) + l.line + l.column / characters;
      inLine[edges % 2].push_back(l.line + l.column / characters);
      if (edges == 0) {
        firstAt = at;
        firstPosition = position;
      } else {
        d.vsyncUs.push_back(at - previousAt);
      }
      previousAt = lastAt = at;
      lastPosition = position;
      ++edges;
    }
    before = now;
    counted(chip.line());
  }
  d.timed = true;
  f.fields = int(d.vsyncUs.size());
  if (f.fields == 0) return;

  double sum = 0, squares = 0;
  f.minUs = f.maxUs = d.vsyncUs.front();
  for (double us : d.vsyncUs) {
    sum += us;
    f.minUs = std::min(f.minUs, us);
    f.maxUs = std::max(f.maxUs, us);
  }
  f.meanUs = sum / f.fields;
  for (double us : d.vsyncUs) squares += (us - f.meanUs) * (us - f.meanUs);
  f.stddevUs = std::sqrt(squares / f.fields);

  const double lines = lastPosition - firstPosition;
  f.lineRateKHz = lines / (lastAt - firstAt) * 1000.0;
  f.fieldRateHz = 1e6 / f.meanUs;
  f.linesPerField = lines / f.fields;
  f.linesPerFrame = sis::SR06_INTERLACE.get(r.seq[sis::SR06_GRAPHICS_MODE]) ? 2 * f.linesPerField : f.linesPerField;
  if (!inLine[1].empty()) {
    auto mean = [](const std::vector<double>& v) {
      double s = 0;
      for (double x : v) s += x;
      return s / double(v.size());
    };
    f.halfLineOffset = std::fabs(mean(inLine[1]) - mean(inLine[0]));
  }
  const int halved = sis::SR01_DOT_CLOCK_HALF.get(r.seq[sis::SR01_CLOCKING_MODE]) ? 2 : 1;
  f.dotClockMeasuredMHz = f.lineRateKHz * characters * characterPixels(r) / 1000.0;
  const int set = CLOCK_SET_OF_SELECT[MISC_CLOCK_SELECT.get(r.misc)];
  double mhz = 0;
  if (set >= 0 && clockSetMHz(r, set, mhz)) {
    f.dotClockSet = set;
    f.dotClockRegistersMHz = mhz / halved;
  }
}

}  // namespace

bool probeChip(Platform& bus, Clock& clock, const ProbeOptions& o, ChipDump& d, std::string& error) {
  d = ChipDump{};
  d.platform = o.platform;
  if (!findChip(bus, d, error)) return false;
  readVideoRom(bus, d);

  ModelRegisters& r = d.regs;
  r.misc = bus.inportb(MISC_READ);
  const bool colour = MISC_IO_COLOUR.get(r.misc) != 0;
  if (!colour && !o.monoPorts) {
    error = "the CRTC answers at 3B4h (Misc Output bit 0 clear), outside the ports this build opens";
    return false;
  }
  Chip chip(bus, colour ? CRTC_INDEX : CRTC_INDEX_MONO);

  r.seqIndex = chip.in(SEQ_INDEX);
  r.crtcIndex = chip.in(chip.crtcPort());
  r.gfxIndex = chip.in(GFX_INDEX);
  r.attrIndex = chip.in(ATTR_INDEX_DATA);

  d.lock = chip.indexed(SEQ_INDEX, SR05_LOCK);
  r.unlocked = d.lock == SR05_UNLOCKED;
  if (!r.unlocked) chip.out(SEQ_DATA, SR05_UNLOCK_KEY);

  for (int i = 0; i < int(sizeof r.seq); ++i) r.seq[i] = chip.indexed(SEQ_INDEX, uint8_t(i));
  for (int i = 0; i < int(sizeof r.crtc); ++i) r.crtc[i] = chip.crtc(uint8_t(i));
  for (int i = 0; i < int(sizeof r.gfx); ++i) r.gfx[i] = chip.indexed(GFX_INDEX, uint8_t(i));
  for (int i = 0; i < int(sizeof r.attr); ++i) {
    chip.in(chip.statusPort());
    chip.out(ATTR_INDEX_DATA, uint8_t(i | ATTR_PALETTE_ADDRESS_SOURCE));
    r.attr[i] = chip.in(ATTR_DATA_READ);
  }
  readClockSets(chip, r);

  if (o.samples > 0) {
    int previous = chip.line();
    d.samples = 1;
    d.minLine = d.maxLine = previous;
    for (; d.samples < o.samples; ++d.samples) {
      const int line = chip.line();
      if (line < d.minLine) d.minLine = line;
      if (line > d.maxLine) d.maxLine = line;
      if (line != previous) ++d.changes;
      previous = line;
    }
  }
  timeFields(chip, clock, o, d);

  // Back as found.
  if (!r.unlocked) {
    chip.out(SEQ_INDEX, SR05_LOCK);
    chip.out(SEQ_DATA, d.lock);  // any value but the key locks
  }
  chip.out(SEQ_INDEX, r.seqIndex);
  chip.out(chip.crtcPort(), r.crtcIndex);
  chip.out(GFX_INDEX, r.gfxIndex);
  chip.in(chip.statusPort());
  chip.out(ATTR_INDEX_DATA, r.attrIndex);
  chip.in(chip.statusPort());
  return true;
}

}  // namespace lowscan::probe
