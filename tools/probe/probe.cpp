/*
 * Finds the chip through PCI BIOS calls, then reads its registers, line counter and sync timing
 * into one ChipDump, and puts the lock and indices back. The order matters: Misc Output decides
 * the CRTC port, the indices are saved before an indexed read overwrites them, and the lock is
 * read before the key is written. The failing returns come before the first port write, so they
 * have nothing to restore.
 */
#include "probe.h"

#include <cstdint>
#include <cstdio>

#include "chip.h"
#include "hw/sis.h"
#include "hw/vga.h"

namespace lowscan::probe {

namespace {

// PCI BIOS, interrupt 1Ah
constexpr int PCI_BIOS = 0x1A;
constexpr uint32_t PCI_INSTALLATION_CHECK = 0xB101;
constexpr uint32_t PCI_FIND_DEVICE = 0xB102;
constexpr uint32_t PCI_READ_CONFIG_DWORD = 0xB10A;
constexpr uint32_t PCI_SIGNATURE = 0x20494350;  // "PCI "
constexpr uint16_t VENDOR_SIS = 0x1039, DEVICE_6326 = 0x6326;
constexpr uint16_t FLAG_CARRY = 0x0001;
constexpr uint8_t CONFIG_OFFSETS[] = {0x00, 0x04, 0x08, 0x10, 0x14, 0x2C};

using namespace vga;
using sis::SR05_LOCK, sis::SR05_UNLOCK_KEY, sis::SR05_UNLOCKED;

uint8_t ah(uint32_t eax) { return uint8_t(eax >> 8); }
bool carry(const RealModeRegs& r) { return (r.flags & FLAG_CARRY) != 0; }

bool findChip(Platform& bus, ChipDump& d, std::string& error) {
  RealModeRegs r{};
  r.eax = PCI_INSTALLATION_CHECK;
  if (bus.realModeInterrupt(PCI_BIOS, r) != 0 || carry(r) || ah(r.eax) != 0 || r.edx != PCI_SIGNATURE) {
    error = "no PCI BIOS answers: no port was touched";
    return false;
  }
  char level[16];
  // BH and BL hold the version in BCD, so hex formatting prints it as meant: 0210h gives "2.10".
  std::snprintf(level, sizeof level, "%X.%02X", unsigned(r.ebx >> 8) & 0xFF, unsigned(r.ebx) & 0xFF);
  d.biosLevel = level;

  r = RealModeRegs{};
  r.eax = PCI_FIND_DEVICE;
  r.ecx = DEVICE_6326;
  r.edx = VENDOR_SIS;
  if (bus.realModeInterrupt(PCI_BIOS, r) != 0 || carry(r) || ah(r.eax) != 0) {
    error = "the PCI BIOS finds no SiS 6326 (1039:6326): no port was touched";
    return false;
  }
  // BX packs the bus in its high byte, the device in bits 7-3 and the function in bits 2-0: 0108h
  // is 01:01.0.
  const uint16_t where = uint16_t(r.ebx);
  d.deviceFound = true;
  d.bus = uint8_t(where >> 8);
  d.device = uint8_t((where >> 3) & 0x1F);
  d.function = uint8_t(where & 0x07);

  for (uint8_t offset : CONFIG_OFFSETS) {
    RealModeRegs c{};
    c.eax = PCI_READ_CONFIG_DWORD;
    c.ebx = where;
    c.edi = offset;
    if (bus.realModeInterrupt(PCI_BIOS, c) != 0 || carry(c) || ah(c.eax) != 0) {
      // Zero in configStatus means no refusal, so a failure that leaves AH at 0 is stored as FFh.
      // The dwords read so far are dropped, and the chip still counts as found.
      d.configStatus = ah(c.eax) ? ah(c.eax) : 0xFF;
      d.config.clear();
      break;
    }
    d.config.push_back({offset, c.ecx});
  }
  return true;
}

void timeSyncs(Chip& chip, Clock& clock, const ProbeOptions& o, ChipDump& d) {
  const double start = clock.nowUs();
  // Starting inside a retrace sets this to true, so that partly elapsed pulse is not taken for a
  // rising edge.
  bool before = chip.inRetrace();
  double last = -1;
  int edges = 0;
  while (edges < o.syncs && clock.nowUs() - start < o.limitUs) {
    const bool now = chip.inRetrace();
    if (now && !before) {
      const double at = clock.nowUs();
      // The first edge has nothing to be measured from, so five edges give four gaps.
      if (last >= 0) d.vsyncUs.push_back(at - last);
      last = at;
      ++edges;
    }
    before = now;
  }
}

}  // namespace

bool probeChip(Platform& bus, Clock& clock, const ProbeOptions& o, ChipDump& d, std::string& error) {
  d = ChipDump{};
  d.platform = o.platform;
  if (!findChip(bus, d, error)) return false;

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
  // The read just above left the index at SR05, so writing the data port alone reaches it.
  if (!r.unlocked) chip.out(SEQ_DATA, SR05_UNLOCK_KEY);

  for (int i = 0; i < int(sizeof r.seq); ++i) r.seq[i] = chip.indexed(SEQ_INDEX, uint8_t(i));
  for (int i = 0; i < int(sizeof r.crtc); ++i) r.crtc[i] = chip.crtc(uint8_t(i));
  for (int i = 0; i < int(sizeof r.gfx); ++i) r.gfx[i] = chip.indexed(GFX_INDEX, uint8_t(i));
  for (int i = 0; i < int(sizeof r.attr); ++i) {
    chip.in(chip.statusPort());
    chip.out(ATTR_INDEX_DATA, uint8_t(i | ATTR_PALETTE_ADDRESS_SOURCE));
    r.attr[i] = chip.in(ATTR_DATA_READ);
  }

  if (o.samples > 0) {
    // The first read is sample 1 and seeds the minimum and maximum, so 1000 samples allow at most
    // 999 changes.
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
  timeSyncs(chip, clock, o, d);

  // Back as found.
  if (!r.unlocked) {
    // The register sweep moved the index, so SR05 is selected again. This has to precede the write
    // of the saved index, which it would otherwise overwrite.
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
