/*
 * Turns random draws into test cases, runs each against the driver on a simulated chip, and
 * returns the broken rules as text. makeCase chooses the chip state and settings; runCase passes
 * them to runOnce, which puts a CheckingPlatform between driver and chip and goes through
 * detection, mode set, flip and reset in that order. Each phase starts with startPhase, so its
 * counts, written registers and write hash are its own. The driver's settings, saved mode state,
 * log and platform are global, so runs cannot overlap and each must put them back.
 */
#include "property/harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <sstream>

#include "lowscan/driver.h"
#include "modes/modes.h"
#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan::property {

// ---------------------------------------------------------------- checking platform

namespace {

constexpr uint16_t MISC_WRITE_PORT = 0x3C2;
constexpr uint16_t SEQ_INDEX_PORT = 0x3C4;
constexpr uint16_t SEQ_DATA_PORT = 0x3C5;
constexpr uint16_t MISC_READ_PORT = 0x3CC;
constexpr uint16_t CRTC_INDEX_PORT = 0x3D4;
constexpr uint16_t CRTC_DATA_PORT = 0x3D5;
constexpr uint16_t INPUT_STATUS_1_PORT = 0x3DA;
// 524288 reads. runOnce demands exactly this many status reads with interrupts on during a mode
// set, so a change to the driver's delay must be matched here.
constexpr uint64_t SETTLE_READS = 0x10000 * 8;  // the clock synthesizer's settle delay

constexpr uint64_t FNV_PRIME = 0x100000001B3ull;
constexpr uint64_t FNV_OFFSET = 0xCBF29CE484222325ull;

}  // namespace

// The xor comes before the multiplication, so each value is scrambled by all that follow it and
// the result depends on order. Overflow simply wraps, as the arithmetic is unsigned.
void CheckingPlatform::mix(uint64_t v) { writeHash = (writeHash ^ v) * FNV_PRIME; }

// Clears the counts but deliberately not masked: interrupts left off by one phase still show in
// the next. Setting the indices to -1 makes each phase latch its own index before it touches a
// data port.
void CheckingPlatform::startPhase() {
  accesses = accessesUnmasked = statusReadsUnmasked = 0;
  masks = restores = interrupts = nestedMasks = 0;
  seqWritten.reset();
  crtcWritten.reset();
  miscWrites = dataWithoutIndex = strayWrites = strayReads = 0;
  firstStrayPort = 0;
  writeHash = FNV_OFFSET;
  seqIndex_ = crtcIndex_ = -1;
}

// Records the write first and then forwards it unchanged, so the chip behaves as it would without
// the checker.
void CheckingPlatform::outportb(uint16_t port, uint8_t value) {
  ++accesses;
  if (!masked) ++accessesUnmasked;
  switch (port) {
    case SEQ_INDEX_PORT:
      // An index write is not mixed into the hash. The index counts only when data is written
      // through it, so a redundant index write leaves the hash as it was.
      seqIndex_ = value;
      break;
    case CRTC_INDEX_PORT:
      crtcIndex_ = value;
      break;
    case SEQ_DATA_PORT:
      if (seqIndex_ < 0) ++dataWithoutIndex;
      else seqWritten.set(size_t(seqIndex_));
      // Port, index and value occupy separate bits: writing 20 to SR06 mixes in 0x3C50620. With no
      // index latched, -1 is hashed as FF.
      mix(uint64_t(port) << 16 | uint64_t(seqIndex_ & 0xFF) << 8 | value);
      break;
    case CRTC_DATA_PORT:
      if (crtcIndex_ < 0) ++dataWithoutIndex;
      else crtcWritten.set(size_t(crtcIndex_));
      mix(uint64_t(port) << 16 | uint64_t(crtcIndex_ & 0xFF) << 8 | value);
      break;
    case MISC_WRITE_PORT:
      ++miscWrites;
      mix(uint64_t(port) << 16 | value);
      break;
    default:  // attribute controller, graphics controller, 3C3 and anything else
      if (!strayWrites++) firstStrayPort = port;
      mix(uint64_t(port) << 16 | value);
      break;
  }
  ForwardingPlatform::outportb(port, value);
}

// Reads never touch the hash, so runs may differ in what they read and still compare equal.
// Reading back an index port, 3C4 or 3D4, falls into the default case and counts as stray.
uint8_t CheckingPlatform::inportb(uint16_t port) {
  ++accesses;
  if (!masked) ++accessesUnmasked;
  switch (port) {
    case SEQ_DATA_PORT:
      if (seqIndex_ < 0) ++dataWithoutIndex;
      break;
    case CRTC_DATA_PORT:
      if (crtcIndex_ < 0) ++dataWithoutIndex;
      break;
    case INPUT_STATUS_1_PORT:
      if (!masked) ++statusReadsUnmasked;
      break;
    case MISC_READ_PORT:
      break;
    default:
      if (!strayReads++ && !strayWrites) firstStrayPort = port;
      break;
  }
  return ForwardingPlatform::inportb(port);
}

// Only counted; the count lets runOnce prove that a call which finds no mode makes no BIOS call
// either.
int CheckingPlatform::realModeInterrupt(int vector, RealModeRegs& regs) {
  ++interrupts;
  return ForwardingPlatform::realModeInterrupt(vector, regs);
}

// The old state is tested before it is overwritten, so the first mask is fine and a second one
// without a restore counts as nested. Mixing in a marker makes the position of the mask among the
// writes part of the hash.
bool CheckingPlatform::maskInterrupts() {
  if (masked) ++nestedMasks;
  masked = true;
  ++masks;
  mix(1);
  return ForwardingPlatform::maskInterrupts();
}

// Restoring to disabled leaves masked set, so a following restore is not counted as unpaired. The
// two markers, 2 and 3, keep the two outcomes apart in the hash.
void CheckingPlatform::restoreInterrupts(bool enabled) {
  if (!masked) ++nestedMasks;
  masked = !enabled;
  ++restores;
  mix(enabled ? 2 : 3);
  ForwardingPlatform::restoreInterrupts(enabled);
}

// ---------------------------------------------------------------- case generation

namespace {

using Lock = SiS6326Model::Lock;
using Bios = SiS6326Model::Bios;

// Entries may be repeated in a pool to weight them: a value listed twice answers to two of the N
// draws.
template <typename T, size_t N>
T pick(Draw& d, const T (&pool)[N]) {
  return pool[d.below(N)];
}

// Values where integer code breaks: signs, field widths, the ends of int.
constexpr int EXTREMES[] = {0,    1,    -1,    2,     7,     8,      -7,      -8,          99,
                            100,  1500, 1501,  255,   256,   2047,   2048,    65535,       65536,
                            -100, -1500, INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, 0x40000000};

// The keys of the exact-size list, and near misses of them.
constexpr int SIZES[][2] = {
    {512, 384}, {496, 384}, {456, 384}, {432, 320}, {400, 304}, {368, 288}, {640, 480},
    {512, 480}, {480, 480}, {400, 256}, {384, 256}, {384, 240}, {368, 240}, {352, 240},
    {336, 256}, {336, 240}, {320, 240}, {304, 240}, {292, 240}, {288, 240}, {280, 240},
    {272, 240}, {264, 240}, {256, 256}, {256, 248}, {256, 240}, {240, 248}, {240, 240},
    {296, 240}, {641, 480}, {640, 481}, {100, 240}, {1500, 480}};

// Frequency-class selectors: known codes, repeats, orders, unknown digits, signs.
constexpr int SELECTORS[] = {15,   24,    31,     35,      93,       2415,       1524,
                             1515, 2424,  151515, 931524,  3115,     3524,       99,
                             9999, -15,   -24,    -2415,   1501,     99999,      2115,
                             0,    24241515, 1524151524, INT_MIN, INT_MAX, -1515};

// Selectors without the 15 kHz or 24 kHz code: no list row has their classes.
constexpr int NO_CLASS_SELECTORS[] = {31,   35,   93,   3135, 9331, 3593, 99,    9999,   -15,
                                      -24,  -2415, -1524, 1,   3100, 9900, 3501, 9301, 2599,
                                      3199, INT_MIN, -1515};

// Visible areas around the auto-resolution keys.
constexpr int AREAS[] = {0,   1,   200, 224, 239, 240, 241, 248, 256, 257, 288, 290, 292,
                         304, 312, 320, 321, 336, 352, 368, 384, 400, 480, 512, 640, 641,
                         481, -1,  -8,  -640, INT_MIN, INT_MAX};

// Used for the centring shifts: small steps and their negatives around 8 and 16, then values large
// enough to overflow careless sums.
constexpr int SHIFTS[] = {1,   -1,   2,    -2,   7,     -7,     8,     -8,   16,
                          -16, 64,   -64,  100,  -100,  1000,   -1000, 4096, -4096,
                          INT_MIN, INT_MAX, INT_MIN + 1};

// Sequencer registers that random pokes favour, because a stray starting value matters most where
// the driver reads or writes.
constexpr uint8_t DRIVER_SEQ[] = {0x01, 0x06, 0x08, 0x09, 0x0A, 0x12, 0x13, 0x27, 0x2A,
                                  0x2B, 0x2F, 0x30, 0x31, 0x32, 0x34, 0x35, 0x38};

constexpr uint8_t SR05_LOCK = 0x05;  // the lock is the case's Lock, not a register poke
constexpr uint8_t SR13 = 0x13, SR2A = 0x2A, SR2B = 0x2B, SR38 = 0x38;
// SR38 bits 1:0 choose the clock register set these address.
constexpr uint8_t BANKED[] = {SR13, SR2A, SR2B};
// True for the registers whose content depends on SR38 bits 1:0; a plain read shows just one of
// their four copies.
constexpr bool banked(int index) { return index == SR13 || index == SR2A || index == SR2B; }

// Of four draws, one gives any int, one a value from -1024 to 1023, and two an entry of the pool.
int anyOf(Draw& d, const int* pool, size_t n) {
  switch (d.below(4)) {
    case 0: return d.any();
    case 1: return int(d.below(2048)) - 1024;
    default: return pool[d.below(uint32_t(n))];
  }
}
template <size_t N>
int anyOf(Draw& d, const int (&pool)[N]) {
  return anyOf(d, pool, N);
}

// Zero most of the time, else something from the pool.
template <size_t N>
int mostlyZero(Draw& d, const int (&pool)[N], uint32_t oneIn) {
  // The pool is used only for the highest draw, so a draw of 0 yields 0. With oneIn at 2, half the
  // draws take the pool, which can itself hold 0.
  return d.below(oneIn) == oneIn - 1 ? anyOf(d, pool) : 0;
}

// Three draws in four take a register from DRIVER_SEQ, the rest any index. SR05 is replaced by
// SR38, since a poke there would interfere with the lock state the case has chosen.
uint8_t seqIndex(Draw& d) {
  uint8_t i = d.below(4) ? pick(d, DRIVER_SEQ) : uint8_t(d.below(256));
  return i == SR05_LOCK ? SR38 : i;
}

// Misc Output with bit 0 set: the CRTC at 3Dx, where the driver addresses it
// and where every host graphics mode leaves it (at 3Bx the line counter reads
// FF, and a vertical-sync wait never ends, as on the real chip).
uint8_t colourIo(uint8_t misc) { return uint8_t(misc | 0x01); }

// Gives every register file a random content. The pokes are replayed in list order, and the steps
// below rely on that: SR38 has to select a clock set before the three banked registers are poked.
void randomChip(Draw& d, std::vector<Poke>& pokes) {
  using F = Poke::File;
  for (int i = 0; i < 256; ++i)
    if (i != SR05_LOCK) pokes.push_back({F::Seq, uint8_t(i), uint8_t(d.below(256))});
  // Every clock register set, then the set SR13/SR2A/SR2B address at the start.
  for (uint8_t set = 0; set < 4; ++set) {
    // Poking 0 to 3 into SR38 selects each clock set in turn; without it the random bytes would
    // all land in a single set.
    pokes.push_back({F::Seq, SR38, set});
    for (uint8_t index : BANKED) pokes.push_back({F::Seq, index, uint8_t(d.below(256))});
  }
  // Replaces the set number left by the loop with a random byte, whose low two bits decide which
  // clock set the driver finds selected.
  pokes.push_back({F::Seq, SR38, uint8_t(d.below(256))});
  for (int i = 0; i < 256; ++i) pokes.push_back({F::Crtc, uint8_t(i), uint8_t(d.below(256))});
  for (int i = 0; i < 32; ++i) pokes.push_back({F::Attr, uint8_t(i), uint8_t(d.below(256))});
  for (int i = 0; i < 9; ++i) pokes.push_back({F::Graphics, uint8_t(i), uint8_t(d.below(256))});
  pokes.push_back({F::Misc, 0, colourIo(uint8_t(d.below(256)))});
}

// Adds one to eight pokes: of ten draws four go to the sequencer, four to the CRTC, one to Misc
// Output and one to the attribute or graphics registers. Draws inside the braces are evaluated
// from left to right, so the same input gives the same pokes with any compiler.
void somePokes(Draw& d, std::vector<Poke>& pokes) {
  using F = Poke::File;
  const uint32_t n = 1 + d.below(8);
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t value = uint8_t(d.below(256));
    switch (d.below(10)) {
      case 0: case 1: case 2: case 3:
        pokes.push_back({F::Seq, seqIndex(d), value});
        break;
      case 4: case 5: case 6: case 7:
        // Three times in four the index is 00 to 18, the standard VGA CRTC range; otherwise it may
        // be any byte.
        pokes.push_back({F::Crtc, uint8_t(d.below(4) ? d.below(0x19) : d.below(256)), value});
        break;
      case 8:
        pokes.push_back({F::Misc, 0, colourIo(value)});
        break;
      default:
        pokes.push_back({d.below(2) ? F::Attr : F::Graphics, uint8_t(d.below(32)), value});
        break;
    }
  }
}

}  // namespace

// Builds the case from the draws alone, one after another. An inserted, removed or moved draw
// changes what every later one means, so stored inputs or seeds would then describe other cases.
// Settings are drawn broadly first; a later step overwrites some of them to steer the case towards
// a cheap path.
Case makeCase(Draw& d) {
  Case c;
  // The repeated entries are weights: locked and unlocked get two draws in five each, a chip that
  // never unlocks gets one.
  constexpr Lock LOCKS[] = {Lock::Locked, Lock::Locked, Lock::Unlocked, Lock::Unlocked,
                            Lock::NeverUnlocks};
  c.lock = pick(d, LOCKS);
  constexpr Bios BIOSES[] = {Bios::DevicePresent, Bios::DevicePresent, Bios::DevicePresent,
                             Bios::DevicePresent, Bios::DevicePresent, Bios::DevicePresent,
                             Bios::NoDevice, Bios::Absent};
  c.bios = pick(d, BIOSES);

  // Half the cases keep the model's own registers, three in eight change a few, and one in eight
  // randomizes them all.
  switch (d.below(8)) {
    case 0: case 1: case 2: case 3: break;  // the chip as the host left it
    case 4: case 5: case 6: somePokes(d, c.pokes); break;
    default: randomChip(d, c.pokes); break;
  }

  Settings& s = c.settings;
  switch (d.below(8)) {
    case 0: case 1: {  // a size the exact search knows, or just misses
      const auto& size = SIZES[d.below(std::size(SIZES))];
      s.gfxWidth = size[0];
      s.gfxHeight = size[1];
      break;
    }
    case 2:  // the size from the visible area
      s.gfxWidth = s.gfxHeight = 0;
      break;
    case 3:
    case 4:  // a frequency-class selector
      s.gfxWidth = anyOf(d, SELECTORS);
      s.gfxHeight = anyOf(d, EXTREMES);
      break;
    case 5:  // any width in the size range
      // 100 plus 0 to 1400 covers widths 100 to 1500, both ends included.
      s.gfxWidth = 100 + int(d.below(1401));
      s.gfxHeight = int(d.below(600));
      break;
    default:
      s.gfxWidth = anyOf(d, EXTREMES);
      s.gfxHeight = anyOf(d, EXTREMES);
      break;
  }
  constexpr int USE24[] = {0, 0, 1, 1, 2, -1, INT_MIN, INT_MAX};
  s.use24KHz = pick(d, USE24);
  // One draw in four leaves the visible area at 0; the others take a value near the
  // auto-resolution keys or an arbitrary int.
  s.displayColumns = d.below(4) ? anyOf(d, AREAS) : 0;
  s.displayLines = d.below(4) ? anyOf(d, AREAS) : 0;
  s.xOffset = mostlyZero(d, EXTREMES, 2);
  s.yOffset = mostlyZero(d, EXTREMES, 2);
  s.centerX = mostlyZero(d, SHIFTS, 2);
  s.centerY = mostlyZero(d, SHIFTS, 2);
  constexpr int FLAGS[] = {1, -1, 2, INT_MIN, INT_MAX};
  // A draw of 0 (all a fuzzer's exhausted input gives) keeps a setting off.
  s.infoOnly = d.below(6) < 5 ? 0 : pick(d, FLAGS);
  s.thresholdHigh = d.below(2) == 0 ? 0 : pick(d, FLAGS);
  s.thresholdLow = d.below(2) == 0 ? 0 : pick(d, FLAGS);
  s.pciBurstZeroWait = d.below(2) == 0 ? 0 : pick(d, FLAGS);
  s.dramOneCycleWrite = d.below(2) == 0 ? 0 : pick(d, FLAGS);

  // A mode set costs half a million Input Status reads, every other case a
  // few hundred accesses at most: half the cases lean towards finding no
  // mode, a quarter report only, the rest are drawn as above.
  switch (d.below(8)) {
    case 0: case 1: case 2: case 3:
      // Either replaces the width with a selector that has no matching class, or enlarges one side
      // of the visible area. The largest sum is 641 + INT_MAX - 642 = INT_MAX - 1, so it cannot
      // overflow.
      if (d.below(2)) {
        s.gfxWidth = anyOf(d, NO_CLASS_SELECTORS);
      } else {
        // Wider or higher than any mode: the auto-resolution search misses.
        if (d.below(2)) s.displayColumns = 641 + int(d.below(uint32_t(INT_MAX - 641)));
        else s.displayLines = 481 + int(d.below(uint32_t(INT_MAX - 481)));
      }
      break;
    case 4: case 5:
      // Overrides the earlier draw. No entry of FLAGS is 0, so the case is certain to be report
      // only, and the odd values test that any non-zero setting counts as on.
      s.infoOnly = pick(d, FLAGS);
      break;
    default:
      break;
  }

  // One case in five runs twice, with and without a log, which doubles its cost.
  constexpr Log LOGS[] = {Log::Off, Log::On, Log::Off, Log::On, Log::Both};
  c.log = pick(d, LOGS);
  c.flip = d.below(2);
  // Flip coordinates include both ends of int. They are drawn even when flip is off, so the number
  // of draws does not depend on it.
  constexpr int FLIPS[] = {0, 1, 10, -10, 320, 640, 4096, INT_MIN, INT_MAX, INT_MAX - 1};
  c.flipX = anyOf(d, FLIPS);
  c.flipY = anyOf(d, FLIPS);
  return c;
}

namespace {

const char* name(Lock l) {
  switch (l) {
    case Lock::Unlocked: return "Unlocked";
    case Lock::Locked: return "Locked";
    default: return "NeverUnlocks";
  }
}

const char* name(Bios b) {
  switch (b) {
    case Bios::Absent: return "Absent";
    case Bios::NoDevice: return "NoDevice";
    default: return "DevicePresent";
  }
}

const char* name(Poke::File f) {
  switch (f) {
    case Poke::File::Seq: return "setSeq";
    case Poke::File::Crtc: return "setCrtc";
    case Poke::File::Misc: return "setMisc";
    case Poke::File::Attr: return "setAttr";
    default: return "setGraphics";
  }
}

}  // namespace

// Writes the case out so that a failure can be rebuilt by hand: pokes as calls on the chip model,
// in replay order, then the settings as assignments to the driver's variables.
std::string describe(const Case& c) {
  std::ostringstream o;
  const Settings& s = c.settings;
  o << "chip: lock " << name(c.lock) << ", bios " << name(c.bios) << ", " << c.pokes.size()
    << " register pokes\n";
  char buf[64];
  for (size_t i = 0; i < c.pokes.size(); ++i) {
    const Poke& p = c.pokes[i];
    // Misc Output is a single register, so its call has no index.
    if (p.file == Poke::File::Misc) snprintf(buf, sizeof buf, "setMisc(0x%02X); ", p.value);
    else snprintf(buf, sizeof buf, "%s(0x%02X, 0x%02X); ", name(p.file), p.index, p.value);
    o << buf;
    // Breaks the line after every sixth poke and after the last: eight pokes print as lines of six
    // and two.
    if (i % 6 == 5 || i + 1 == c.pokes.size()) o << "\n";
  }
  o << "_gfx_width = " << s.gfxWidth << "; _gfx_height = " << s.gfxHeight
    << "; use24KHz = " << s.use24KHz << ";\n"
    << "gfx_display_columns = " << s.displayColumns << "; gfx_display_lines = " << s.displayLines
    << "; gfx_xoffset = " << s.xOffset << "; gfx_yoffset = " << s.yOffset << ";\n"
    << "center_x = " << s.centerX << "; center_y = " << s.centerY
    << "; info_only = " << s.infoOnly << ";\n"
    << "SiS6326_ThresholdHigh_flag = " << s.thresholdHigh
    << "; SiS6326_ThresholdLow_flag = " << s.thresholdLow
    << "; SiS6326_Enable_PCI_burst_write_zero_wait = " << s.pciBurstZeroWait
    << "; SiS6326_DRAM_controller_one_cycle_write_enable = " << s.dramOneCycleWrite << ";\n"
    << "errorlog " << (c.log == Log::Off ? "off" : c.log == Log::On ? "on" : "on and off")
    << "; flip " << (c.flip ? "yes" : "no") << " (" << c.flipX << ", " << c.flipY << ")\n";
  return o.str();
}

// ---------------------------------------------------------------- running a case

namespace {

// Every register file of the chip, read directly (no traffic).
struct Snapshot {
  // For SR13, SR2A and SR2B this holds only the copy of the clock set selected at the time; vclk
  // holds all four.
  uint8_t seq[256];
  uint8_t vclk[4][3];  // SR13/SR2A/SR2B of each value of SR38 bits 1:0
  uint8_t crtc[256];
  uint8_t attr[32];
  uint8_t gfx[256];
  uint8_t misc;
  uint8_t port3c3;

  // Leaves the arrays uninitialized; it exists so that runCase can declare snapshots for runOnce
  // to fill.
  Snapshot() = default;
  // Reads the chip model directly, so a CheckingPlatform in front of it counts nothing. The chip
  // is not const because the banked registers can only be reached by changing SR38 for a while.
  explicit Snapshot(SiS6326Model& chip) {
    for (int i = 0; i < 256; ++i) seq[i] = chip.seq(uint8_t(i));
    for (int i = 0; i < 256; ++i) crtc[i] = chip.crtc(uint8_t(i));
    for (int i = 0; i < 32; ++i) attr[i] = chip.attr(uint8_t(i));
    for (int i = 0; i < 256; ++i) gfx[i] = chip.graphics(uint8_t(i));
    misc = chip.misc();
    port3c3 = chip.port3C3();
    // Keeps the full byte, as the loop changes bits 1:0 only: from 86 it sets 84, 85, 86 and 87 in
    // turn.
    const uint8_t sr38 = seq[SR38];
    for (uint8_t set = 0; set < 4; ++set) {
      chip.setSeq(SR38, uint8_t((sr38 & ~3u) | set));
      for (int r = 0; r < 3; ++r) vclk[set][r] = chip.seq(BANKED[r]);
    }
    // Without this the chip would be left on clock set 3, and the snapshot itself would alter what
    // the driver meets next.
    chip.setSeq(SR38, sr38);
  }
};

constexpr uint8_t CR1B = 0x1B, CR1C = 0x1C, CR1D = 0x1D;  // the latched counters move with the beam

// Registers a mode set may write, by file; the tuning registers only when flagged.
constexpr uint8_t MODE_SET_SEQ[] = {0x01, 0x06, 0x0A, 0x12, 0x13, 0x27, 0x2A,
                                    0x2B, 0x2F, 0x30, 0x31, 0x32, 0x38};
constexpr uint8_t MODE_SET_CRTC[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                     0x09, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x15, 0x16,
                                     0x17};
constexpr uint8_t SR08 = 0x08, SR09 = 0x09, SR34 = 0x34, SR35 = 0x35;
constexpr uint8_t SR2F = 0x2F, SR30 = 0x30, SR31 = 0x31, SR32 = 0x32;

// A tuning register and the one field its setting may change.
struct Tuning {
  uint8_t index;
  // Mask of the bits the setting may change; a change outside it is a fault even when the flag is
  // on.
  uint8_t field;
  int Settings::*flag;
};
constexpr uint8_t SR26 = 0x26;
// SR35 and SR26 share one flag, so it permits a change in both. Each register appears once, which
// checkReportOnlyChanges relies on when it takes a single field per register.
constexpr Tuning TUNINGS[] = {{SR35, 0x10, &Settings::pciBurstZeroWait},
                              {SR26, 0x20, &Settings::pciBurstZeroWait},  // burst write mode with it
                              {SR09, 0x0F, &Settings::thresholdHigh},
                              {SR08, 0xF0, &Settings::thresholdLow},
                              {SR34, 0x80, &Settings::dramOneCycleWrite}};

// Taking an array reference lets callers pass a braced list such as setOf({SR38}), with N deduced
// from it.
template <size_t N>
std::bitset<256> setOf(const uint8_t (&indices)[N]) {
  std::bitset<256> b;
  for (uint8_t i : indices) b.set(i);
  return b;
}

// Grants the whole register, since traffic is checked by index; which bits may change is checked
// separately in checkReportOnlyChanges. Any non-zero flag counts, negative ones included.
std::bitset<256> flaggedTuning(const Settings& s) {
  std::bitset<256> b;
  for (const Tuning& t : TUNINGS)
    if (s.*(t.flag)) b.set(t.index);
  return b;
}

// At least two digits: 6 becomes 06, while a port such as 3C0 keeps its three.
std::string hex(unsigned v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%02X", v);
  return buf;
}

// Joins the set indices in ascending order, for example SR06 SR38; an empty set gives an empty
// string.
std::string list(const std::bitset<256>& b, const char* prefix) {
  std::string out;
  for (size_t i = 0; i < 256; ++i)
    if (b[i]) out += std::string(out.empty() ? "" : " ") + prefix + hex(unsigned(i));
  return out;
}

// Collects faults instead of stopping at the first, so one run reports all it finds. Empty text
// means that the run passed.
class Faults {
 public:
  void add(const std::string& phase, const std::string& what) {
    text_ += phase + ": " + what + "\n";
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The checks that hold for every phase.
void checkTraffic(Faults& f, const char* phase, const CheckingPlatform& p,
                  const std::bitset<256>& seqAllowed, const std::bitset<256>& crtcAllowed,
                  bool miscAllowed) {
  // The allowed sets are limits, not requirements: a phase may write fewer registers than they
  // name. If SR06 and SR38 were written and only SR38 is allowed, the mask leaves SR06 to be
  // reported.
  if (p.strayWrites || p.strayReads)
    f.add(phase, std::to_string(p.strayWrites) + " writes and " + std::to_string(p.strayReads) +
                     " reads of ports outside the sequencer, CRTC, Misc Output and Input "
                     "Status 1, the first at " + hex(p.firstStrayPort));
  if (p.dataWithoutIndex)
    f.add(phase, std::to_string(p.dataWithoutIndex) + " data accesses with no index written first");
  if ((p.seqWritten & ~seqAllowed).any())
    f.add(phase, "wrote " + list(p.seqWritten & ~seqAllowed, "SR"));
  if ((p.crtcWritten & ~crtcAllowed).any())
    f.add(phase, "wrote " + list(p.crtcWritten & ~crtcAllowed, "CR"));
  if (p.miscWrites && !miscAllowed) f.add(phase, "wrote Misc Output");
  if (p.nestedMasks) f.add(phase, "masked while masked or restored while not masked");
  if (p.masked) f.add(phase, "returned with interrupts masked");
}

void checkNoMask(Faults& f, const char* phase, const CheckingPlatform& p) {
  // Stricter than the pairing check in checkTraffic: here even a matched mask and restore is a
  // fault.
  if (p.masks || p.restores)
    f.add(phase, std::to_string(p.masks) + " masks and " + std::to_string(p.restores) + " restores");
}

// Empty text passes, which suits runs without a log; an empty line does not, because it lacks the
// prefix. Checking ends at the first bad line, so one lost newline does not produce a string of
// follow-on faults.
void checkLog(Faults& f, const char* phase, const std::string& text, const char* prefix) {
  if (!text.empty() && text.back() != '\n') f.add(phase, "log does not end in a newline");
  size_t at = 0;
  const std::string want(prefix);
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // Text without a final newline is still checked as a line; the missing newline has been
    // reported above.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.compare(0, want.size(), want) != 0) {
      f.add(phase, "log line without \"" + want + "\": \"" + line + "\"");
      return;
    }
    // A prefix inside a line is a line that lost its newline.
    if (line.find("sis6326: ", 1) != std::string::npos ||
        line.find("15.75KHz: ", 1) != std::string::npos) {
      f.add(phase, "two log lines run together: \"" + line + "\"");
      return;
    }
    at = end + 1;
  }
}

// Only the flagged tuning fields may differ: the clock readback puts SR38
// back as it found it.
void checkReportOnlyChanges(Faults& f, const Snapshot& a, const Snapshot& b, const Settings& s) {
  // Compares snapshots taken before and after the call, so it also catches a change that no
  // allowed-register list could show, such as a write that disturbs bits beside a tuning field.
  const char* phase = "report only";
  for (int i = 0; i < 256; ++i) {
    uint8_t mayChange = 0;
    if (banked(i)) continue;  // compared per register set below
    for (const Tuning& t : TUNINGS)
      if (i == t.index && s.*(t.flag)) mayChange = t.field;
    // The xor leaves the changed bits and the mask removes the permitted ones. With thresholdHigh
    // on, SR09 from 06 to 07 passes, while 06 to 17 leaves 10 and is a fault.
    if ((a.seq[i] ^ b.seq[i]) & ~mayChange)
      f.add(phase, "SR" + hex(unsigned(i)) + " " + hex(a.seq[i]) + " -> " + hex(b.seq[i]));
  }
  for (int set = 0; set < 4; ++set)
    for (int r = 0; r < 3; ++r)
      if (a.vclk[set][r] != b.vclk[set][r])
        f.add(phase, "SR" + hex(BANKED[r]) + " of clock set " + std::to_string(set) +
                         " changed");
  for (int i = 0; i < 256; ++i)
    if (i != CR1B && i != CR1C && i != CR1D && a.crtc[i] != b.crtc[i])
      f.add(phase, "CR" + hex(unsigned(i)) + " " + hex(a.crtc[i]) + " -> " + hex(b.crtc[i]));
  for (int i = 0; i < 32; ++i)
    if (a.attr[i] != b.attr[i]) f.add(phase, "attribute register " + hex(unsigned(i)) + " changed");
  for (int i = 0; i < 256; ++i)
    if (a.gfx[i] != b.gfx[i]) f.add(phase, "graphics register " + hex(unsigned(i)) + " changed");
  if (a.misc != b.misc) f.add(phase, "Misc Output changed");
  if (a.port3c3 != b.port3c3) f.add(phase, "port 3C3 changed");
}

// Unlike the report-only check it grants no tuning fields, because both runs had the same settings
// and must end alike. Only the latched beam counters are left out.
bool sameChip(const Snapshot& a, const Snapshot& b) {
  for (int i = 0; i < 256; ++i)
    if (a.seq[i] != b.seq[i] || a.gfx[i] != b.gfx[i] ||
        (i != CR1B && i != CR1C && i != CR1D && a.crtc[i] != b.crtc[i]))
      return false;
  for (int i = 0; i < 32; ++i)
    if (a.attr[i] != b.attr[i]) return false;
  for (int set = 0; set < 4; ++set)
    for (int r = 0; r < 3; ++r)
      if (a.vclk[set][r] != b.vclk[set][r]) return false;
  return a.misc == b.misc && a.port3c3 == b.port3c3;
}

// What an earlier mode set might have left: a no-mode or report-only call keeps it.
constexpr SavedModeState EARLIER = {0x1234, 2, 1280, 247, 6, 3};

// A log that collects what the driver writes; null when the run has no log.
class LogCapture {
 public:
  // Points the driver's global errorlog at the captured stream, or at null for a run without a
  // log. It can be null with the log on too, so runOnce tests it before relying on the text.
  explicit LogCapture(bool on) {
    if (on) stream_.emplace();
    errorlog = on ? stream_->stream() : nullptr;
  }
  // Runs before the stream member is destroyed, so the driver is never left with a pointer to a
  // closed stream.
  ~LogCapture() { errorlog = nullptr; }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // What was written since the last take.
  std::string take() {
    // A run without a log gives empty text, so callers need no special case.
    if (!stream_) return {};
    std::string t = stream_->text();
    stream_->clear();
    return t;
  }

 private:
  std::optional<test::CapturedStream> stream_;
};

// What one run did, for comparing the runs with and without a log.
struct Outcome {
  // Phases that do not run keep these defaults, so two runs that both skip the flip still compare
  // equal in it.
  int detect = 0, set = 0, flip = 0, scanLine = 0;
  Path path = Path::Other;
  bool flipped = false;
  // One write hash per phase, in the order detection, mode set, flip, reset; PHASES in runCase
  // names them by the same positions.
  uint64_t hashes[4] = {};
  std::string faults;
};

// The stepping beam moves one line per CR20 read and covers every value of
// the 11-bit counter, so a vertical-sync wait ends for any saved sync line.
constexpr int COUNTER_LINES = 2048;

// Carries one case through all phases on a new chip and returns results and faults. Which rules
// apply to the mode set follows from infoOnly and the return value; flip and reset run only after
// a real mode set. If finalChip is not null, it receives the chip's state at the end.
Outcome runOnce(const Case& c, bool logOn, Snapshot* finalChip) {
  Faults f;
  Outcome out;
  SiS6326Model::Config config;
  config.lock = c.lock;
  config.bios = c.bios;
  config.beam = SiS6326Model::BeamClock::Stepping;
  config.steppingTotal = COUNTER_LINES;
  config.transcript = false;
  SiS6326Model chip(config);
  // The pokes go straight to the model before the bus exists, so they are not counted as driver
  // traffic.
  for (const Poke& p : c.pokes) {
    switch (p.file) {
      case Poke::File::Seq: chip.setSeq(p.index, p.value); break;
      case Poke::File::Crtc: chip.setCrtc(p.index, p.value); break;
      case Poke::File::Misc: chip.setMisc(p.value); break;
      case Poke::File::Attr: chip.setAttr(p.index, p.value); break;
      case Poke::File::Graphics: chip.setGraphics(p.index, p.value); break;
    }
  }

  CheckingPlatform bus(chip);
  Platform* previous = setPlatform(&bus);
  applySettings(c.settings);
  // Starts from known non-default values, so a path that must keep the saved state cannot pass by
  // resetting it to its defaults.
  restoreSavedModeState(EARLIER);
  LogCapture log(logOn);
  if (logOn && !errorlog) f.add("setup", "tmpfile failed: the run has no log to check");
  const std::bitset<256> none;
  const std::bitset<256> tuning = flaggedTuning(c.settings);

  bus.startPhase();
  out.detect = detectSiS6326();
  out.hashes[0] = bus.writeHash;
  // SR05, the lock register, is the one register detection may write.
  checkTraffic(f, "detection", bus, setOf({SR05_LOCK}), none, false);
  checkNoMask(f, "detection", bus);
  if (out.detect != 0 && out.detect != 1)
    f.add("detection", "returned " + std::to_string(out.detect));
  checkLog(f, "detection", log.take(), "15.75KHz: ");

  // Taken after detection, so whatever that did to the lock is not blamed on the report-only call.
  const Snapshot before(chip);
  bus.startPhase();
  out.set = setSiS6326_15KHz();
  out.hashes[1] = bus.writeHash;
  // take empties the capture, so the text is kept for the later check that a mode set wrote
  // something.
  const std::string setLog = log.take();
  checkLog(f, "mode set", setLog, "sis6326: ");
  // The return value alone does not tell: a report-only call returns 1 as well, but there is no
  // mode to flip or reset after it.
  const bool modeSet = c.settings.infoOnly == 0 && out.set == 1;
  if (c.settings.infoOnly) {
    out.path = Path::ReportOnly;
    if (out.set != 1) f.add("report only", "returned " + std::to_string(out.set));
    // SR38 is allowed because the clock readback has to switch sets; the snapshot comparison then
    // requires its old value back.
    checkTraffic(f, "report only", bus, setOf({SR38}) | tuning, none, false);
    checkNoMask(f, "report only", bus);
    checkReportOnlyChanges(f, before, Snapshot(chip), c.settings);
    if (!(savedModeState() == EARLIER)) f.add("report only", "changed the saved mode state");
  } else if (out.set == 0) {
    out.path = Path::NoMode;
    // Finding no mode must have no effect at all, so a single port read is already a fault.
    if (bus.accesses || bus.interrupts)
      f.add("no mode", std::to_string(bus.accesses) + " port accesses and " +
                           std::to_string(bus.interrupts) + " interrupts");
    checkNoMask(f, "no mode", bus);
    if (!(savedModeState() == EARLIER)) f.add("no mode", "changed the saved mode state");
  } else if (out.set == 1) {
    out.path = Path::ModeSet;
    checkTraffic(f, "mode set", bus, setOf(MODE_SET_SEQ) | tuning, setOf(MODE_SET_CRTC), true);
    if (bus.masks != 2 || bus.restores != 2)
      f.add("mode set", std::to_string(bus.masks) + " masks and " + std::to_string(bus.restores) +
                            " restores, not two of each");
    // Every access made with interrupts on must be a status read. Together with the next check,
    // this confines them to the settle delay.
    if (bus.accessesUnmasked != bus.statusReadsUnmasked)
      f.add("mode set", std::to_string(bus.accessesUnmasked - bus.statusReadsUnmasked) + " of " +
                            std::to_string(bus.accesses) + " port accesses with interrupts on");
    if (bus.statusReadsUnmasked != SETTLE_READS)
      f.add("mode set", std::to_string(bus.statusReadsUnmasked) + " status reads with interrupts on, not the " +
                            std::to_string(SETTLE_READS) + " of the clock's settle");
    // Asks the model for its own interrupt state, where checkTraffic uses the one tracked by the
    // bus.
    if (chip.interruptsMasked()) f.add("mode set", "the chip's processor was left masked");
    const ModelTiming t = chip.timing();
    if (!t.signalGenerated) f.add("mode set", "signal generation left off");
    // A chip that never unlocks is exempt from the flipping check.
    if (chip.extendedUnlocked() && !t.flipEnabled) f.add("mode set", "flipping left off");
    if (logOn && setLog.empty()) f.add("mode set", "wrote no log");
  } else {
    // The path stays Other, and neither flip nor reset runs after an unexpected result.
    f.add("mode set", "returned " + std::to_string(out.set));
  }

  if (modeSet && c.flip) {
    // Must be tested before the flip, since a sync line the counter cannot reach would hang the
    // test instead of failing it.
    if (VSyncStartLine < 0 || VSyncStartLine >= COUNTER_LINES) {
      // The line counter never reaches it: a vertical-sync wait would never end.
      f.add("mode set", "saved sync line " + std::to_string(VSyncStartLine) +
                            " lies outside the 11-bit line counter");
    } else {
      bus.startPhase();
      out.flipped = true;
      out.flip = SiS6326_Flip(c.flipX, c.flipY);
      out.scanLine = SiS6326_GetCurrentScanLine();
      out.hashes[2] = bus.writeHash;
      if (out.flip != 0) f.add("flip", "returned " + std::to_string(out.flip));
      // The scan line is the counter, 0 to 2047, relative to the sync line: with VSyncStartLine at
      // 247 it must lie between -247 and 1800.
      if (out.scanLine < -VSyncStartLine || out.scanLine > COUNTER_LINES - 1 - VSyncStartLine)
        f.add("flip", "scan line " + std::to_string(out.scanLine) + " outside the counter");
      checkTraffic(f, "flip", bus, setOf({SR2F, SR30, SR31, SR32}), none, false);
      checkNoMask(f, "flip", bus);
      checkLog(f, "flip", log.take(), "sis6326: ");
    }
  }
  if (modeSet) {
    bus.startPhase();
    // Also runs when the flip was skipped; the reset may write SR2F and no other register.
    resetSiS6326_15KHz();
    out.hashes[3] = bus.writeHash;
    checkTraffic(f, "reset", bus, setOf({SR2F}), none, false);
    checkNoMask(f, "reset", bus);
    checkLog(f, "reset", log.take(), "sis6326: ");
  }

  // The bus is local to this call, so the global pointer must be put back before returning.
  setPlatform(previous);
  if (finalChip) *finalChip = Snapshot(chip);
  out.faults = f.text();
  return out;
}

void restoreDefaults() { resetDriver(); }

}  // namespace

QuietStdout::QuietStdout() {
  // Text already buffered belongs to the real standard output, so it must leave before the
  // descriptor is redirected.
  fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  // If the null device cannot be opened, standard output simply stays as it is.
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
}

QuietStdout::~QuietStdout() {
  // Sends what was printed meanwhile to the null device; flushed after the descriptor is restored,
  // it would appear on the real output.
  fflush(stdout);
  if (saved_ >= 0) {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
}

// Runs the case once, or twice when its log setting is Both, and then resets the driver so that
// nothing carries over to the next case. An empty faults string means that the case passed.
Result runCase(const Case& c) {
  Result r;
  std::string& faults = r.faults;
  if (c.log == Log::Both) {
    Snapshot withLog, without;
    const Outcome a = runOnce(c, true, &withLog);
    const Outcome b = runOnce(c, false, &without);
    faults = a.faults + b.faults;
    // The log must only observe: return values, writes in each phase and the final chip have to
    // match. Reads are not compared, as the hash covers writes and interrupt masking only.
    if (a.detect != b.detect || a.set != b.set || a.flip != b.flip || a.scanLine != b.scanLine)
      faults += "log on/off: the results differ\n";
    static const char* const PHASES[] = {"detection", "mode set", "flip", "reset"};
    for (int i = 0; i < 4; ++i)
      if (a.hashes[i] != b.hashes[i])
        faults += std::string("log on/off: the ") + PHASES[i] + " writes differ\n";
    if (!sameChip(withLog, without)) faults += "log on/off: the chip ends in different states\n";
    // The path and flags come from the run with the log; a differing result in the other run is
    // already a fault.
    r.path = a.path;
    r.flipped = a.flipped;
    r.detected = a.detect == 1;
  } else {
    const Outcome o = runOnce(c, c.log == Log::On, nullptr);
    faults = o.faults;
    r.path = o.path;
    r.flipped = o.flipped;
    r.detected = o.detect == 1;
  }
  restoreDefaults();
  return r;
}

}  // namespace lowscan::property
