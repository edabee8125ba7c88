// The simulated SiS 6326: power-on state, register files, direct register
// access, interrupt mask; the public face that forwards to the chip inside.
#include <algorithm>
#include <iterator>
#include <utility>

#include "chip.h"
#include "lowscan/model.h"
#include "registers.h"

namespace lowscan {

using namespace sim;

namespace {

// ---------------------------------------------------------------- power-on state
// The chip as a host program leaves it after setting up an enhanced 640x480
// mode with 8-bit packed pixels at 31.3 kHz / 59.7 Hz, before it calls the
// driver: 800 x 525 total, 640 x 480 shown, start address 0, 4 MiB of display
// memory. The extended registers hold what two real cards hold in that mode
// (their register dumps, taken at 640x480 with 8 bits per pixel; "card 1"
// below is the one whose Misc Output, E3, runs the pixels from the 25 MHz
// clock selection). Every register the model sets is here, with its reason;
// everything else is 0. SR05 follows Config::lock (the extended registers
// keep their values while locked: the lock only hides them).
enum class Reg : uint8_t { Misc, Port3C3, Sr, ClockSet0, ClockSet1, ClockSet2, Cr, Gr, Ar };

// One register of the power-on state. For a clock set entry, index is the SR number (13, 2A or
// 2B), which clockSlot turns into a position inside the set; for Misc and Port3C3 it is ignored,
// since each is a single byte.
struct PowerOnRegister {
  Reg file;
  uint8_t index;  // SR, clock sets (SR13, SR2A, SR2B), CR, GR, AR
  uint8_t value;
  const char* reason;
};

using enum Reg;
constexpr PowerOnRegister POWER_ON[] = {
    {Misc, 0, 0xE3, "colour I/O (CRTC at 3Dx), RAM on, clock selection 00 (clock set 1), both syncs "
                    "negative (480 lines); card 1"},
    {Port3C3, 0, 0x01, "video subsystem enabled"},

    {Sr, 0x00, 0x03, "sequencer running"},
    {Sr, 0x01, 0x01, "8-dot characters, dot clock not halved, screen on"},
    {Sr, 0x02, 0x0F, "all four planes written"},
    {Sr, 0x03, 0x00, "character maps 0"},
    {Sr, 0x04, 0x0E, "chain-4, extended memory: packed pixels"},
    {Sr, 0x06, 0x02, "enhanced graphics mode (4-byte address units), 8 bits per pixel, not interlaced"},
    {Sr, 0x07, 0x00, "24 bits per pixel not disabled (bit 2 clear), as SR06 asks"},
    {Sr, 0x08, 0x3F, "CRT/CPU FIFO threshold low 3 (bits 7:4); card 1 (card 2: 5Fh)"},
    {Sr, 0x09, 0x06, "CRT/CPU FIFO threshold high 6 (bits 3:0); card 1 (card 2: 08h)"},
    {Sr, 0x0A, 0x00, "pitch bits 11:8 and the vertical bits 10 clear"},
    {Sr, 0x0C, 0xE4, "memory configuration of card 1 (card 2: B4h); bits 2:1 = 10 on both, 4 MiB"},
    {Sr, 0x12, 0x10, "horizontal blank end bit 6 (end at character 98), skew 0, horizontal bits 8 clear"},
    {Sr, 0x26, 0x20, "PCI burst write mode on (bit 5); card 1 (card 2: 30h)"},
    {Sr, 0x27, 0x40, "start address bits 19:16 clear; bits 7:4 belong to other functions"},
    {Sr, 0x28, 0x7C, "MCLK numerator 125, VCO divider 1; card 1 (card 2: B3h)"},
    {Sr, 0x29, 0xE7, "MCLK denominator 8, post-scaler 4, VCO gain: 14.31818 x 125/8 / 4 = 55.93 MHz; "
                     "card 1 (card 2: C5h)"},
    {Sr, 0x2F, 0x00, "page flipping off; bits 7, 6 and 2 held at 0 on both cards"},
    {Sr, 0x30, 0x00, "flip address 0"},
    {Sr, 0x31, 0x00, "flip address 0"},
    {Sr, 0x32, 0x00, "flip address 0"},
    {Sr, 0x34, 0x81, "DRAM one-cycle writes on (bit 7); both cards"},
    {Sr, 0x35, 0x00, "PCI burst write zero-wait off (bit 4); both cards"},
    {Sr, 0x38, 0x00, "SR13, SR2A and SR2B address clock set 0"},

    // Both cards hold 40h, 1Bh, E1h in the set SR38 addresses: numerator 28,
    // denominator 2, post-scaler 8 (code 11 with SR13 bit 6), VCO gain, the
    // VCO at 200 MHz inside the 150-250 MHz the vendor suggests.
    {ClockSet0, 0x13, 0x40, "internal VCLK: VCLK post-scaler high bit, as both cards"},
    {ClockSet0, 0x2A, 0x1B, "internal VCLK: numerator 28, divider 1, as both cards"},
    {ClockSet0, 0x2B, 0xE1, "internal VCLK: denominator 2, post-scaler 8, VCO gain: 25.06 MHz"},
    {ClockSet1, 0x13, 0x40, "25 MHz slot: VCLK post-scaler high bit"},
    {ClockSet1, 0x2A, 0x1B, "25 MHz slot: numerator 28, divider 1, as the BIOS programs it"},
    {ClockSet1, 0x2B, 0xE1, "25 MHz slot: denominator 2, post-scaler 8, VCO gain: 25.06 MHz"},
    {ClockSet2, 0x13, 0x40, "28 MHz slot: VCLK post-scaler high bit"},
    {ClockSet2, 0x2A, 0x5E, "28 MHz slot: numerator 95, divider 1 (VCO 226.7 MHz)"},
    {ClockSet2, 0x2B, 0xE5, "28 MHz slot: denominator 6, post-scaler 8, VCO gain: 28.34 MHz"},

    {Cr, 0x00, 0x5F, "horizontal total 100 characters (800 pixels)"},
    {Cr, 0x01, 0x4F, "display end 80 characters (640 pixels)"},
    {Cr, 0x02, 0x50, "blank start at 640"},
    {Cr, 0x03, 0x82, "blank end bits 4:0 (with CR05 bit 7 and SR12 bit 4: 784)"},
    {Cr, 0x04, 0x54, "sync start at 672"},
    {Cr, 0x05, 0x80, "sync end at 768; blank end bit 5"},
    {Cr, 0x06, 0x0B, "vertical total 525 (523 = 0x20B, bits 9:8 in CR07)"},
    {Cr, 0x07, 0x3E, "overflow: total, display end, sync and blank start bit 8, total bit 9"},
    {Cr, 0x08, 0x00, "preset row scan 0"},
    {Cr, 0x09, 0x40, "one scan line per row; line compare bit 9"},
    {Cr, 0x10, 0xEA, "vertical sync start 490"},
    {Cr, 0x11, 0x8C, "vertical sync end 492; CR00-CR07 write protected"},
    {Cr, 0x12, 0xDF, "vertical display end 480"},
    {Cr, 0x13, 0x50, "pitch 80 units of 8 bytes: 640 bytes, one line of 8-bit pixels"},
    {Cr, 0x14, 0x00, "no doubleword mode (the enhanced mode sets the address unit)"},
    {Cr, 0x15, 0xE7, "vertical blank start 487"},
    {Cr, 0x16, 0x04, "vertical blank end 516"},
    {Cr, 0x17, 0xE3, "sync generated, byte mode, address wrap"},
    {Cr, 0x18, 0xFF, "line compare off"},

    {Gr, 0x05, 0x40, "256-colour shift mode"},
    {Gr, 0x06, 0x05, "graphics mode, memory at A0000 (64 KiB)"},
    {Gr, 0x07, 0x0F, "colour don't care: all planes"},
    {Gr, 0x08, 0xFF, "bit mask: all bits"},

    {Ar, 0x00, 0x00, "palette: identity"}, {Ar, 0x01, 0x01, "palette: identity"},
    {Ar, 0x02, 0x02, "palette: identity"}, {Ar, 0x03, 0x03, "palette: identity"},
    {Ar, 0x04, 0x04, "palette: identity"}, {Ar, 0x05, 0x05, "palette: identity"},
    {Ar, 0x06, 0x06, "palette: identity"}, {Ar, 0x07, 0x07, "palette: identity"},
    {Ar, 0x08, 0x08, "palette: identity"}, {Ar, 0x09, 0x09, "palette: identity"},
    {Ar, 0x0A, 0x0A, "palette: identity"}, {Ar, 0x0B, 0x0B, "palette: identity"},
    {Ar, 0x0C, 0x0C, "palette: identity"}, {Ar, 0x0D, 0x0D, "palette: identity"},
    {Ar, 0x0E, 0x0E, "palette: identity"}, {Ar, 0x0F, 0x0F, "palette: identity"},
    {Ar, 0x10, 0x41, "graphics, 8-bit colour"},
    {Ar, 0x11, 0x00, "overscan colour 0"},
    {Ar, 0x12, 0x0F, "all colour planes enabled"},
    {Ar, 0x13, 0x00, "no horizontal panning"},
    {Ar, 0x14, 0x00, "colour select 0"},
};

// The index byte of 0x3C0 as left by the mode set: palette address source on.
constexpr uint8_t ATTR_INDEX_VIDEO_ON = 0x20;

// Room for the transcript of a whole run (a mode set folds into under two
// hundred entries: its settle reads are one) without regrowing it.
constexpr size_t TRANSCRIPT_RESERVE = size_t(1) << 10;

}  // namespace

void SiS6326Model::Chip::powerOn() {
  loadPowerOnRegisters();
  resetDisplay();
  unlocked = config.lock == Lock::Unlocked;

  masked = false;
  masks = unmasks = 0;
  accesses = accessesMasked = 0;
  events.clear();
  events.reserve(TRANSCRIPT_RESERVE);

  line = 0;
  pixel = 0;
  anchor = 0;
  field = 0;
  latchedLine = 0;
  latchedColumn = 0;
  advancedUs = 0;
  timingDirty = true;
  refreshBeamTiming();
}

// Sets the register files, indexes and flip-flop only: the lock, DAC, memories, counters and beam
// position keep their values. It stores straight into the arrays, because storeSeq reaches just
// the clock set that SR38 selects, while the table fills several. misc and port3c3 need no
// clearing, as each has a table entry.
void SiS6326Model::Chip::loadPowerOnRegisters() {
  std::fill(std::begin(seq), std::end(seq), 0);
  std::fill(std::begin(crtc), std::end(crtc), 0);
  std::fill(std::begin(attr), std::end(attr), 0);
  std::fill(std::begin(gfx), std::end(gfx), 0);
  for (auto& set : clockSets) std::fill(std::begin(set), std::end(set), 0);

  for (const PowerOnRegister& r : POWER_ON) {
    switch (r.file) {
      case Misc: misc = r.value; break;
      case Port3C3: port3c3 = r.value; break;
      // SR13, SR2A and SR2B must not be listed under Sr: seqValue reads them from clockSets, so a
      // value put here would never be seen.
      case Sr: seq[r.index] = r.value; break;
      case ClockSet0:
      case ClockSet1:
      case ClockSet2:
        // The set number is the distance from ClockSet0 (ClockSet2 gives 2), so these enumerators
        // must stay consecutive. The index must be one clockSlot knows, since its negative answer
        // for other registers would index outside the set.
        clockSets[int(r.file) - int(ClockSet0)][clockSlot(r.index)] = r.value;
        break;
      case Cr: crtc[r.index] = r.value; break;
      case Gr: gfx[r.index] = r.value; break;
      case Ar: attr[r.index] = r.value; break;
    }
  }

  // The table has no entries for the index latches. With the flip-flop cleared, the next write to
  // 3C0 is taken as an index.
  seqIndex = crtcIndex = gfxIndex = 0;
  attrIndex = ATTR_INDEX_VIDEO_ON;
  attrData = false;
  showFlip = false;
  timingDirty = true;
}

void SiS6326Model::Chip::load(const ModelRegisters& r) {
  powerOn();
  misc = r.misc;
  // The sets read one by one, then SR38: the clock registers of the rows go
  // into the set it names.
  for (int set = 0; set < CLOCK_SETS; ++set)
    if (r.clockSetRead[set])
      for (int slot = 0; slot < CLOCK_SET_REGISTERS; ++slot) clockSets[set][slot] = r.clockSet[set][slot];
  seq[SR38_CLOCK_SET] = r.seq[SR38_CLOCK_SET];
  for (uint8_t i = 0; i < std::size(r.seq); ++i)
    if (i != SR05_LOCK) storeSeq(i, r.seq[i]);
  for (uint8_t i = 0; i < std::size(r.crtc); ++i) crtc[i] = r.crtc[i];
  // CR1B-CR1D show the latched counters, not a stored value.
  latchedLine = int((r.crtc[CR1C_LINE_LOW] | CR1D_LINE_10_8.get(r.crtc[CR1D_LINE_HIGH]) << 8) &
                    LINE_COUNTER_MASK);
  latchedColumn = int((r.crtc[CR1B_COLUMN_LOW] | CR1D_COLUMN_8.get(r.crtc[CR1D_LINE_HIGH]) << 8) &
                      COLUMN_COUNTER_MASK);
  for (uint8_t i = 0; i < std::size(r.gfx); ++i) gfx[i] = r.gfx[i];
  for (uint8_t i = 0; i < std::size(r.attr); ++i) attr[i] = r.attr[i];
  seqIndex = r.seqIndex;
  crtcIndex = r.crtcIndex;
  gfxIndex = r.gfxIndex;
  attrIndex = r.attrIndex;
  unlocked = r.unlocked && config.lock != Lock::NeverUnlocks;
  timingDirty = true;
  refreshBeamTiming();
}

// ---------------------------------------------------------------- register files

int SiS6326Model::Chip::clockSet() const {
  // A selection with no set behind it falls back to set 0, which keeps the result a valid index
  // into clockSets.
  const int set = int(SR38_CLOCK_SET_SELECT.get(seq[SR38_CLOCK_SET]));
  return set < CLOCK_SETS ? set : 0;
}

uint8_t SiS6326Model::Chip::seqValue(uint8_t index) const {
  // Reading SR05 reports the lock state, not the byte last written.
  if (index == SR05_LOCK) return unlocked ? SR05_READS_UNLOCKED : SR05_READS_LOCKED;
  // SR38 banks SR13 together with SR2A and SR2B.
  const int slot = clockSlot(index);
  return slot >= 0 ? clockSets[clockSet()][slot] : seq[index];
}

namespace {
// Sequencer registers whose value the beam timing depends on.
constexpr bool feedsBeam(uint8_t seqIndex) {
  switch (seqIndex) {
    case SR01_CLOCKING:
    case SR06_MODE:
    case SR0A_OVERFLOW:
    case SR12_HORIZONTAL:
    case SR13_CLOCK_HIGH:
    case SR2A_VCLK_NUM:
    case SR2B_VCLK_DEN:
      return true;
    default:
      return false;
  }
}
// CRTC registers up to CR16 hold the totals, blanks and syncs.
constexpr uint8_t CR_LAST_TIMING = CR16_V_BLANK_END;
}  // namespace

// The lock is not checked here: out() does that before calling, so setSeq and load can store
// extended registers on a locked chip.
void SiS6326Model::Chip::storeSeq(uint8_t index, uint8_t value) {
  if (index == SR05_LOCK) {
    // Any value but the key locks; a chip that never unlocks ignores the key.
    unlocked = value == SR05_UNLOCK_KEY && config.lock != Lock::NeverUnlocks;
    seq[index] = value;
    return;
  }
  const int slot = clockSlot(index);
  if (slot >= 0)
    clockSets[clockSet()][slot] = value;
  else
    seq[index] = value;
  // The write of SR32 is what switches to the flip address, so SR30 and SR31 have to be written
  // before it. scanOut also checks that flipping is still enabled, so clearing the enable in SR2F
  // is enough to return to the start address.
  if (index == SR32_FLIP_HIGH && SR2F_FLIP_ENABLE.get(seq[SR2F_FLIP])) showFlip = true;
  if (index == SR27_START_HIGH) showFlip = false;
  // Only marked here; the rebuild waits for the next port access, so a run of writes costs one.
  if (feedsBeam(index)) timingDirty = true;
}

uint8_t SiS6326Model::Chip::crtcValue(uint8_t index) const {
  switch (index) {
    case CR1B_COLUMN_LOW:
      return uint8_t(latchedColumn & 0xFF);
    case CR1C_LINE_LOW:
      return uint8_t(latchedLine & 0xFF);
    case CR1D_LINE_HIGH:
      // Bits 7:5 and 3 read back as last written.
      return CR1D_COLUMN_8.put(CR1D_LINE_10_8.put(crtc[index], unsigned(latchedLine) >> 8),
                               unsigned(latchedColumn) >> 8);
    default:
      return crtc[index];
  }
}

// Stores unconditionally: the protection of CR00-CR07 is applied by writeCrtcPort, so setCrtc goes
// past it.
void SiS6326Model::Chip::storeCrtc(uint8_t index, uint8_t value) {
  crtc[index] = value;
  if (index == CR0C_START_HIGH || index == CR0D_START_LOW) showFlip = false;
  // CR17 lies above the timing range but its bit 7 holds or releases the CRTC, so it counts as
  // well.
  if (index <= CR_LAST_TIMING || index == CR17_MODE) timingDirty = true;
}

// Bit 0 takes effect at once: the next access already finds the CRTC at the other address. The
// timing is marked because this register also selects the clock.
void SiS6326Model::Chip::storeMisc(uint8_t value) {
  misc = value;
  timingDirty = true;
}

// ---------------------------------------------------------------- public face

SiS6326Model::SiS6326Model() : SiS6326Model(Config{}) {}

// The model owns the chip through a raw pointer. A new Chip has its registers at zero, so powerOn
// must run before first use.
SiS6326Model::SiS6326Model(const Config& config) : chip_(new Chip(config)) { chip_->powerOn(); }

SiS6326Model::~SiS6326Model() { delete chip_; }
// The source is left with a null chip_: it may be destroyed or assigned to, but any other call on
// it would dereference null.
SiS6326Model::SiS6326Model(SiS6326Model&& other) noexcept : chip_(std::exchange(other.chip_, nullptr)) {}
// The swap hands this model's former chip to other, which frees it when destroyed; assigning a
// model to itself changes nothing.
SiS6326Model& SiS6326Model::operator=(SiS6326Model&& other) noexcept {
  std::swap(chip_, other.chip_);
  return *this;
}

void SiS6326Model::outportb(uint16_t port, uint8_t value) { chip_->out(port, value); }
uint8_t SiS6326Model::inportb(uint16_t port) { return chip_->in(port); }

void SiS6326Model::powerOn() { chip_->powerOn(); }
void SiS6326Model::load(const ModelRegisters& regs) { chip_->load(regs); }

// The direct accessors from here on take no simulated time, leave the index latches alone and
// record no event, unlike the same access through the ports.
uint8_t SiS6326Model::seq(uint8_t index) const { return chip_->seqValue(index); }
void SiS6326Model::setSeq(uint8_t index, uint8_t value) { chip_->storeSeq(index, value); }
uint8_t SiS6326Model::crtc(uint8_t index) const { return chip_->crtcValue(index); }
void SiS6326Model::setCrtc(uint8_t index, uint8_t value) { chip_->storeCrtc(index, value); }
// The index wraps at the 32 entries of attr, as on the port: 0x25 reaches register 5.
uint8_t SiS6326Model::attr(uint8_t index) const { return chip_->attr[index & 0x1F]; }
void SiS6326Model::setAttr(uint8_t index, uint8_t value) { chip_->attr[index & 0x1F] = value; }
uint8_t SiS6326Model::graphics(uint8_t index) const { return chip_->gfx[index]; }
void SiS6326Model::setGraphics(uint8_t index, uint8_t value) { chip_->gfx[index] = value; }
uint8_t SiS6326Model::misc() const { return chip_->misc; }
void SiS6326Model::setMisc(uint8_t value) { chip_->storeMisc(value); }
uint8_t SiS6326Model::port3C3() const { return chip_->port3c3; }
bool SiS6326Model::extendedUnlocked() const { return chip_->unlocked; }
bool SiS6326Model::attrFlipFlopData() const { return chip_->attrData; }
uint8_t SiS6326Model::attrIndexByte() const { return chip_->attrIndex; }
uint8_t SiS6326Model::seqIndex() const { return chip_->seqIndex; }
uint8_t SiS6326Model::crtcIndex() const { return chip_->crtcIndex; }
uint8_t SiS6326Model::graphicsIndex() const { return chip_->gfxIndex; }

// ---------------------------------------------------------------- processor

bool SiS6326Model::maskInterrupts() {
  const bool wereEnabled = !chip_->masked;
  chip_->masked = true;
  ++chip_->masks;
  ModelEvent e;
  e.kind = ModelEvent::Kind::Mask;
  chip_->record(e);
  return wereEnabled;
}

void SiS6326Model::restoreInterrupts(bool enabled) {
  chip_->masked = !enabled;
  if (enabled) ++chip_->unmasks;
  ModelEvent e;
  e.kind = enabled ? ModelEvent::Kind::Unmask : ModelEvent::Kind::MaskKept;
  chip_->record(e);
}

bool SiS6326Model::interruptsMasked() const { return chip_->masked; }
uint64_t SiS6326Model::maskCount() const { return chip_->masks; }
uint64_t SiS6326Model::unmaskCount() const { return chip_->unmasks; }
uint64_t SiS6326Model::portAccesses() const { return chip_->accesses; }
uint64_t SiS6326Model::portAccessesMasked() const { return chip_->accessesMasked; }

// ---------------------------------------------------------------- beam

int SiS6326Model::lineCounter() const { return chip_->latchedLine; }
int SiS6326Model::columnCounter() const { return chip_->latchedColumn; }
double SiS6326Model::timeUs() const {
  return double(chip_->accesses) * chip_->config.accessCostUs + chip_->advancedUs;
}
void SiS6326Model::setLineCounter(int line) { chip_->setLineCounter(line); }
void SiS6326Model::advanceUs(double us) { chip_->advanceUs(us); }
ModelTiming SiS6326Model::timing() const { return chip_->timing(); }

}  // namespace lowscan
