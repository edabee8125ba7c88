// The simulated SiS 6326 on the I/O bus: the one read and the one write entry
// point that own every latch, flip-flop, lock and protection of the chip.
//
//   3C0      attribute index / data by flip-flop (read: the last index byte)
//   3C1      read: the latched attribute register; writes are taken and dropped
//   3C2      Misc Output write (reading 3C2, Input Status 0, is not modelled: FF)
//   3C3      one byte register, read back as written
//   3C4/3C5  sequencer index / data; SR06 and up read 0 and drop writes while locked
//   3CC      Misc Output read-back
//   3CE/3CF  graphics controller index / data
//   3D4/3D5  CRTC index / data; CR11 bit 7 protects CR00-CR07 except CR07 bit 4
//   3DA      Input Status 1; the read resets the attribute flip-flop
//
// The CRTC and Input Status 1 answer at the colour addresses (3Dx) only,
// whatever Misc Output bit 0 says; every other port reads FF and ignores
// writes. Each access costs accessCostUs of simulated time, and the beam moves
// before the access takes effect.
#include "lowscan/model.h"
#include "registers.h"
#include "transcript.h"

namespace lowscan {

using namespace sim;

// The hot path: a mode set reads Input Status 1 half a million times.
inline void SiS6326Model::tick() {
  ++accesses_;  // simulated time is accesses_ x accessCostUs, plus advanceUs
  accessesMasked_ += masked_;
  if (timingDirty_) refreshBeamTiming();
  if (accesses_ >= eventAt_) beamEvent();  // timed beam, a few times a line
}

// A port event carries no interrupt registers, so kind, port and value decide
// whether it folds into the last entry.
inline void SiS6326Model::recordPort(ModelEvent::Kind kind, uint16_t port, uint8_t value) {
  if (!config_.transcript) return;
  if (!events_.empty()) {
    ModelEvent& last = events_.back();
    if (last.kind == kind && last.port == port && last.value == value) {
      ++last.count;
      return;
    }
  }
  ModelEvent& e = events_.emplace_back();
  e.kind = kind;
  e.port = port;
  e.value = value;
  if (kind == ModelEvent::Kind::In && port == PORT_CRTC_DATA) foldLineRead(events_);
}

inline uint8_t SiS6326Model::inputStatus1() const {
  if (config_.beam == BeamClock::Timed) return status_;
  if (beam_.held) return IS1_DISPLAY_OFF;
  // The stepping beam has lines only: "display off" is the vertical blank.
  uint8_t status = 0;
  if (beam_.vBlank.contains(line_, beam_.lines)) status |= IS1_DISPLAY_OFF;
  if (beam_.vSync.contains(line_, beam_.lines)) status |= IS1_VRETRACE;
  return status;
}

void SiS6326Model::latchLine() {
  if (config_.beam == BeamClock::Stepping && !beam_.held) {
    if (++line_ >= beam_.lines) line_ = 0;
  }
  latchedLine_ = int(unsigned(line_) & LINE_COUNTER_MASK);
}

uint8_t SiS6326Model::readCrtcPort() {
  if (crtcIndex_ == CR20_LINE_LATCH) latchLine();
  return crtcValue(crtcIndex_);
}

void SiS6326Model::writeCrtcPort(uint8_t value) {
  const uint8_t index = crtcIndex_;
  if (index <= CR_LAST_PROTECTED && CR11_PROTECT_CR0_CR7.get(crtc_[CR11_VSYNC_END])) {
    if (index != CR07_OVERFLOW) return;
    value = CR07_LINE_COMPARE_8.put(crtc_[index], CR07_LINE_COMPARE_8.get(value));
  }
  storeCrtc(index, value);
}

uint8_t SiS6326Model::inportb(uint16_t port) {
  tick();
  if (port == PORT_INPUT_STATUS_1) {  // the settle delay's port first
    const uint8_t status = inputStatus1();
    attrData_ = false;
    recordPort(ModelEvent::Kind::In, port, status);
    return status;
  }
  uint8_t value = 0xFF;
  switch (port) {
    case PORT_ATTR:
      value = attrIndex_;
      break;
    case PORT_ATTR_DATA:
      value = attr_[attrIndex_ & 0x1F];
      break;
    case PORT_3C3:
      value = port3c3_;
      break;
    case PORT_SEQ_INDEX:
      value = seqIndex_;
      break;
    case PORT_SEQ_DATA:
      value = (seqIndex_ >= SR_FIRST_HIDDEN && !unlocked_) ? 0 : seqValue(seqIndex_);
      break;
    case PORT_MISC_READ:
      value = misc_;
      break;
    case PORT_GFX_INDEX:
      value = gfxIndex_;
      break;
    case PORT_GFX_DATA:
      value = gfx_[gfxIndex_];
      break;
    case PORT_CRTC_INDEX:
      value = crtcIndex_;
      break;
    case PORT_CRTC_DATA:
      value = readCrtcPort();
      break;
    default:
      break;
  }
  recordPort(ModelEvent::Kind::In, port, value);
  return value;
}

bool SiS6326Model::readVerticalRetrace() { return (inportb(PORT_INPUT_STATUS_1) & IS1_VRETRACE) != 0; }

void SiS6326Model::outportb(uint16_t port, uint8_t value) {
  tick();
  switch (port) {
    case PORT_ATTR:
      if (attrData_) {
        attr_[attrIndex_ & 0x1F] = value;
      } else {
        attrIndex_ = value;  // bit 5, palette address source, is kept with the index
      }
      attrData_ = !attrData_;
      break;
    case PORT_MISC_WRITE:
      misc_ = value;
      timingDirty_ = true;
      break;
    case PORT_3C3:
      port3c3_ = value;
      break;
    case PORT_SEQ_INDEX:
      seqIndex_ = value;
      break;
    case PORT_SEQ_DATA:
      if (seqIndex_ < SR_FIRST_HIDDEN || unlocked_) storeSeq(seqIndex_, value);
      break;
    case PORT_GFX_INDEX:
      gfxIndex_ = value;
      break;
    case PORT_GFX_DATA:
      gfx_[gfxIndex_] = value;
      break;
    case PORT_CRTC_INDEX:
      crtcIndex_ = value;
      break;
    case PORT_CRTC_DATA:
      writeCrtcPort(value);
      break;
    default:  // 3C1 among them: taken and dropped
      break;
  }
  recordPort(ModelEvent::Kind::Out, port, value);
}

}  // namespace lowscan
