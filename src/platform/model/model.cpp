// The simulated SiS 6326: power-on state, direct register access, interrupt mask.
//
// Power-on state: the chip as a host program leaves it after setting up a
// standard 640x480 graphics mode at 31.5 kHz / 60 Hz with 8-bit packed pixels,
// before it calls the driver.
//
//   Misc Output  E3   colour I/O, RAM on, 25.175 MHz clock, both syncs negative
//   SR00-SR04    03 01 0F 00 0E   8-dot characters, dot clock not halved, chain-4
//   SR05         A1 or 21 by Config::lock (the extended registers keep their
//                values while locked: the lock only hides them)
//   SR06         02   enhanced mode, 1 byte per pixel, not interlaced
//   SR08 SR09    84 0D   FIFO thresholds (low 8, high 13)
//   SR0A         00   pitch bits 11:8 and extended vertical bits clear
//   SR12         10   horizontal blank end bit 6 set (end at character 98), skew 0
//   SR13         00   post-scaler high bits of both synthesizers clear
//   SR27         40   start address bits 19:16 clear; bits 7:4 belong to other functions
//   SR28 SR29    BA 2C   MCLK 14.31818 x 59/13 x 2/2 = 64.98 MHz
//   SR2A SR2B    set 0 (internal VCLK):  6C 3E   14.31818 x 109/31 x 1/2 = 25.17 MHz
//                set 1 (25 MHz slot):    32 1C   14.31818 x 51/29       = 25.18 MHz
//                set 2 (28 MHz slot):    5A 36   14.31818 x 91/23 x 1/2 = 28.33 MHz
//   SR2F         C4   page flipping off; SR30-SR32 00
//   SR34 SR35    80 04   DRAM one-cycle write off (bit 7 set), PCI burst zero-wait off
//   SR38         00   SR2A/SR2B address set 0
//   CR00-CR18    5F 4F 50 82 54 80 0B 3E 00 40 00 00 00 00 00 00
//                EA 8C DF 50 00 E7 04 E3 FF
//                800 x 525 total, 640 x 480 shown, hsync 672-768, vsync 490-492,
//                blank 640-784 and 487-516; CR11 bit 7 set (CR00-CR07 protected);
//                start address 0; byte mode (CR17 bit 6, CR14 bit 6 clear), so
//                CR13 = 0x50 gives a pitch of 640 bytes
//   CR1C CR1D CR20  00   line counter latch
//   attribute    00-0F identity palette, 10 41, 11 00, 12 0F, 13 00, 14 00;
//                flip-flop in the index state, last index byte 20 (video on)
//   graphics     GR05 40, GR06 05, GR07 0F, GR08 FF, the rest 00
//   beam         line 0, pixel 0, even field, time 0
#include <algorithm>

#include "lowscan/model.h"
#include "registers.h"

namespace lowscan {

using namespace sim;

namespace {

constexpr uint8_t POWER_ON_MISC = 0xE3;

constexpr uint8_t POWER_ON_SEQ[][2] = {
    {0x00, 0x03}, {0x01, 0x01}, {0x02, 0x0F}, {0x03, 0x00}, {0x04, 0x0E},
    {0x06, 0x02}, {0x08, 0x84}, {0x09, 0x0D}, {0x0A, 0x00}, {0x12, 0x10},
    {0x13, 0x00}, {0x27, 0x40}, {0x28, 0xBA}, {0x29, 0x2C}, {0x2F, 0xC4},
    {0x30, 0x00}, {0x31, 0x00}, {0x32, 0x00}, {0x34, 0x80}, {0x35, 0x04},
    {0x38, 0x00},
};

//                                            SR2A  SR2B
constexpr uint8_t POWER_ON_VCLK[CLOCK_SETS][2] = {{0x6C, 0x3E},   // set 0, internal VCLK
                                                  {0x32, 0x1C},   // set 1, 25 MHz slot
                                                  {0x5A, 0x36}};  // set 2, 28 MHz slot

//                                  0     1     2     3     4     5     6     7
constexpr uint8_t POWER_ON_CRTC[] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E,
                                     0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0xEA, 0x8C, 0xDF, 0x50, 0x00, 0xE7, 0x04, 0xE3,
                                     0xFF};

constexpr uint8_t POWER_ON_ATTR_MODE[][2] = {
    {0x10, 0x41}, {0x11, 0x00}, {0x12, 0x0F}, {0x13, 0x00}, {0x14, 0x00}};

constexpr uint8_t POWER_ON_GFX[][2] = {{0x05, 0x40}, {0x06, 0x05}, {0x07, 0x0F}, {0x08, 0xFF}};

constexpr uint8_t ATTR_INDEX_VIDEO_ON = 0x20;

// Room for the transcript of a whole run (a mode set folds into under two
// hundred entries: its settle reads are one) without regrowing it.
constexpr size_t TRANSCRIPT_RESERVE = size_t(1) << 10;

}  // namespace

SiS6326Model::SiS6326Model() : SiS6326Model(Config{}) {}

SiS6326Model::SiS6326Model(const Config& config) : config_(config) { powerOn(); }

void SiS6326Model::powerOn() {
  std::fill(std::begin(seq_), std::end(seq_), 0);
  std::fill(std::begin(crtc_), std::end(crtc_), 0);
  std::fill(std::begin(attr_), std::end(attr_), 0);
  std::fill(std::begin(gfx_), std::end(gfx_), 0);

  misc_ = POWER_ON_MISC;
  port3c3_ = 0x01;  // video subsystem enabled
  for (const auto& [index, value] : POWER_ON_SEQ) seq_[index] = value;
  for (int set = 0; set < CLOCK_SETS; ++set)
    for (int r = 0; r < 2; ++r) vclk_[set][r] = POWER_ON_VCLK[set][r];
  for (size_t i = 0; i < std::size(POWER_ON_CRTC); ++i) crtc_[i] = POWER_ON_CRTC[i];
  for (uint8_t i = 0; i < 0x10; ++i) attr_[i] = i;
  for (const auto& [index, value] : POWER_ON_ATTR_MODE) attr_[index] = value;
  for (const auto& [index, value] : POWER_ON_GFX) gfx_[index] = value;

  seqIndex_ = crtcIndex_ = gfxIndex_ = 0;
  attrIndex_ = ATTR_INDEX_VIDEO_ON;
  attrData_ = false;
  unlocked_ = config_.lock == Lock::Unlocked;

  masked_ = false;
  masks_ = unmasks_ = 0;
  accesses_ = accessesMasked_ = 0;
  events_.clear();
  events_.reserve(TRANSCRIPT_RESERVE);

  line_ = 0;
  pixel_ = 0;
  anchor_ = 0;
  field_ = 0;
  latchedLine_ = 0;
  advancedUs_ = 0;
  timingDirty_ = true;
  refreshBeamTiming();
}

// ---------------------------------------------------------------- register files

int SiS6326Model::clockSet() const {
  const int set = int(SR38_CLOCK_SET_SELECT.get(seq_[SR38_CLOCK_SET]));
  return set < CLOCK_SETS ? set : 0;
}

uint8_t SiS6326Model::seqValue(uint8_t index) const {
  switch (index) {
    case SR05_LOCK:
      return unlocked_ ? SR05_READS_UNLOCKED : SR05_READS_LOCKED;
    case SR2A_VCLK_NUM:
    case SR2B_VCLK_DEN:
      return vclk_[clockSet()][index - SR2A_VCLK_NUM];
    default:
      return seq_[index];
  }
}

namespace {
// Sequencer registers whose value the beam timing depends on.
constexpr bool feedsBeam(uint8_t seqIndex) {
  switch (seqIndex) {
    case SR01_CLOCKING:
    case SR06_MODE:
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

void SiS6326Model::storeSeq(uint8_t index, uint8_t value) {
  switch (index) {
    case SR05_LOCK:
      // Any value but the key locks; a chip that never unlocks ignores the key.
      unlocked_ = value == SR05_UNLOCK_KEY && config_.lock != Lock::NeverUnlocks;
      seq_[index] = value;
      return;
    case SR2A_VCLK_NUM:
    case SR2B_VCLK_DEN:
      vclk_[clockSet()][index - SR2A_VCLK_NUM] = value;
      break;
    default:
      seq_[index] = value;
      break;
  }
  if (feedsBeam(index)) timingDirty_ = true;
}

uint8_t SiS6326Model::crtcValue(uint8_t index) const {
  switch (index) {
    case CR1C_LINE_LOW:
      return uint8_t(latchedLine_ & 0xFF);
    case CR1D_LINE_HIGH:
      // Bits 7:3 read back as last written.
      return CR1D_LINE_10_8.put(crtc_[index], unsigned(latchedLine_) >> 8);
    default:
      return crtc_[index];
  }
}

void SiS6326Model::storeCrtc(uint8_t index, uint8_t value) {
  crtc_[index] = value;
  if (index <= CR_LAST_TIMING || index == CR17_MODE) timingDirty_ = true;
}

uint8_t SiS6326Model::seq(uint8_t index) const { return seqValue(index); }
void SiS6326Model::setSeq(uint8_t index, uint8_t value) { storeSeq(index, value); }
uint8_t SiS6326Model::crtc(uint8_t index) const { return crtcValue(index); }
void SiS6326Model::setCrtc(uint8_t index, uint8_t value) { storeCrtc(index, value); }
uint8_t SiS6326Model::attr(uint8_t index) const { return attr_[index & 0x1F]; }
void SiS6326Model::setAttr(uint8_t index, uint8_t value) { attr_[index & 0x1F] = value; }
uint8_t SiS6326Model::graphics(uint8_t index) const { return gfx_[index]; }
void SiS6326Model::setGraphics(uint8_t index, uint8_t value) { gfx_[index] = value; }
uint8_t SiS6326Model::misc() const { return misc_; }
void SiS6326Model::setMisc(uint8_t value) {
  misc_ = value;
  timingDirty_ = true;
}
uint8_t SiS6326Model::port3C3() const { return port3c3_; }
bool SiS6326Model::extendedUnlocked() const { return unlocked_; }
bool SiS6326Model::attrFlipFlopData() const { return attrData_; }
uint8_t SiS6326Model::attrIndexByte() const { return attrIndex_; }

// ---------------------------------------------------------------- processor

void SiS6326Model::maskInterrupts() {
  masked_ = true;
  ++masks_;
  ModelEvent e;
  e.kind = ModelEvent::Kind::Mask;
  record(e);
}

void SiS6326Model::unmaskInterrupts() {
  masked_ = false;
  ++unmasks_;
  ModelEvent e;
  e.kind = ModelEvent::Kind::Unmask;
  record(e);
}

bool SiS6326Model::interruptsMasked() const { return masked_; }
uint64_t SiS6326Model::maskCount() const { return masks_; }
uint64_t SiS6326Model::unmaskCount() const { return unmasks_; }
uint64_t SiS6326Model::portAccesses() const { return accesses_; }
uint64_t SiS6326Model::portAccessesMasked() const { return accessesMasked_; }

}  // namespace lowscan
