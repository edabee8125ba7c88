// The simulated SiS 6326 on the I/O bus: the one read and the one write entry
// point that own every latch, flip-flop, lock and protection of the chip.
//
//   3C0      attribute index / data by flip-flop (read: the last index byte)
//   3C1      read: the latched attribute register; writes are taken and dropped
//   3C2      Misc Output write (reading 3C2, Input Status 0, is not modelled: FF)
//   3C3      one byte register, read back as written
//   3C4/3C5  sequencer index / data; SR06 and up read 21h and drop writes while locked
//   3CC      Misc Output read-back
//   3CE/3CF  graphics controller index / data
//   3D4/3D5  CRTC index / data; CR11 bit 7 protects CR00-CR07 except CR07 bit 4
//   3DA      Input Status 1; the read resets the attribute flip-flop
//
// The CRTC and Input Status 1 answer at 3Dx while Misc Output bit 0 is set
// and at 3B4/3B5/3BA while it is clear, as on every VGA-compatible chip;
// the other set, and every port not listed, reads FF and ignores writes.
// Each access costs accessCostUs of simulated time, and the beam moves before
// the access takes effect.
#include "chip.h"
#include "lowscan/model.h"
#include "registers.h"
#include "transcript.h"

namespace lowscan {

using namespace sim;

namespace {
constexpr uint16_t NOT_DECODED = 0;
}  // namespace

// The hot path: a mode set reads Input Status 1 half a million times.
inline void SiS6326Model::Chip::tick() {
  ++accesses;  // simulated time is accesses x accessCostUs, plus advanceUs
  accessesMasked += masked;
  if (timingDirty) refreshBeamTiming();
  if (accesses >= eventAt) beamEvent();  // timed beam, a few times a line
}

// A port event carries no interrupt registers, so kind, port and value decide
// whether it folds into the last entry.
inline void SiS6326Model::Chip::recordPort(ModelEvent::Kind kind, uint16_t port, uint8_t value) {
  if (!config.transcript) return;
  if (!events.empty()) {
    ModelEvent& last = events.back();
    if (last.kind == kind && last.port == port && last.value == value) {
      ++last.count;
      return;
    }
  }
  ModelEvent& e = events.emplace_back();
  e.kind = kind;
  e.port = port;
  e.value = value;
  if (kind == ModelEvent::Kind::In && port == PORT_CRTC_DATA) foldLineRead(events);
}

inline uint8_t SiS6326Model::Chip::inputStatus1() const {
  if (config.beam == BeamClock::Timed) return status;
  if (beam.held) return IS1_DISPLAY_OFF;
  // The stepping beam has lines only: "display off" is the vertical blank.
  uint8_t s = 0;
  if (beam.vBlank.contains(line, beam.lines)) s |= IS1_DISPLAY_OFF;
  if (beam.vSync.contains(line, beam.lines)) s |= IS1_VRETRACE;
  return s;
}

// Ports of the CRTC group come back under their colour names when Misc
// Output selects their set, and as NOT_DECODED when it selects the other.
inline uint16_t SiS6326Model::Chip::decodePort(uint16_t port) const {
  const bool colour = MISC_IO_COLOUR.get(misc) != 0;
  switch (port) {
    case PORT_CRTC_INDEX:
    case PORT_CRTC_DATA:
    case PORT_INPUT_STATUS_1:
      return colour ? port : NOT_DECODED;
    case PORT_CRTC_INDEX - PORT_MONO_OFFSET:
    case PORT_CRTC_DATA - PORT_MONO_OFFSET:
    case PORT_INPUT_STATUS_1 - PORT_MONO_OFFSET:
      return colour ? NOT_DECODED : uint16_t(port + PORT_MONO_OFFSET);
    default:
      return port;
  }
}

void SiS6326Model::Chip::latchLine() {
  if (config.beam == BeamClock::Stepping && !beam.held) {
    if (++line >= beam.lines) line = 0;
  }
  latchedLine = int(unsigned(line) & LINE_COUNTER_MASK);
  // The character counter: where the timed beam is within the line.
  latchedColumn = 0;
  if (config.beam == BeamClock::Timed) {
    syncPixel();
    const int w = SR01_CHAR_8_DOTS.get(seq[SR01_CLOCKING]) ? 8 : 9;
    latchedColumn = int(unsigned(pixel / w) & COLUMN_COUNTER_MASK);
  }
}

uint8_t SiS6326Model::Chip::readCrtcPort() {
  if (crtcIndex == CR20_LINE_LATCH) latchLine();
  return crtcValue(crtcIndex);
}

void SiS6326Model::Chip::writeCrtcPort(uint8_t value) {
  const uint8_t index = crtcIndex;
  if (index <= CR_LAST_PROTECTED && CR11_PROTECT_CR0_CR7.get(crtc[CR11_VSYNC_END])) {
    if (index != CR07_OVERFLOW) return;
    value = CR07_LINE_COMPARE_8.put(crtc[index], CR07_LINE_COMPARE_8.get(value));
  }
  storeCrtc(index, value);
}

uint8_t SiS6326Model::Chip::in(uint16_t port) {
  tick();
  const uint16_t decoded = decodePort(port);
  if (decoded == PORT_INPUT_STATUS_1) {  // the settle delay's port first
    const uint8_t s = inputStatus1();
    attrData = false;
    recordPort(ModelEvent::Kind::In, port, s);
    return s;
  }
  uint8_t value = 0xFF;
  switch (decoded) {
    case PORT_ATTR:
      value = attrIndex;
      break;
    case PORT_ATTR_DATA:
      value = attr[attrIndex & 0x1F];
      break;
    case PORT_3C3:
      value = port3c3;
      break;
    case PORT_SEQ_INDEX:
      value = seqIndex;
      break;
    case PORT_SEQ_DATA:
      value = (seqIndex >= SR_FIRST_HIDDEN && !unlocked) ? SR_HIDDEN_READS : seqValue(seqIndex);
      break;
    case PORT_MISC_READ:
      value = misc;
      break;
    case PORT_DAC_MASK:
    case PORT_DAC_READ_INDEX:
    case PORT_DAC_WRITE_INDEX:
    case PORT_DAC_DATA:
      value = dacIn(decoded);
      break;
    case PORT_GFX_INDEX:
      value = gfxIndex;
      break;
    case PORT_GFX_DATA:
      value = gfx[gfxIndex];
      break;
    case PORT_CRTC_INDEX:
      value = crtcIndex;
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

void SiS6326Model::Chip::out(uint16_t port, uint8_t value) {
  tick();
  switch (decodePort(port)) {
    case PORT_ATTR:
      if (attrData) {
        attr[attrIndex & 0x1F] = value;
      } else {
        attrIndex = value;  // bit 5, palette address source, is kept with the index
      }
      attrData = !attrData;
      break;
    case PORT_MISC_WRITE:
      storeMisc(value);
      break;
    case PORT_3C3:
      port3c3 = value;
      break;
    case PORT_DAC_MASK:
    case PORT_DAC_READ_INDEX:
    case PORT_DAC_WRITE_INDEX:
    case PORT_DAC_DATA:
      dacOut(port, value);
      break;
    case PORT_SEQ_INDEX:
      seqIndex = value;
      break;
    case PORT_SEQ_DATA:
      if (seqIndex < SR_FIRST_HIDDEN || unlocked) storeSeq(seqIndex, value);
      break;
    case PORT_GFX_INDEX:
      gfxIndex = value;
      break;
    case PORT_GFX_DATA:
      gfx[gfxIndex] = value;
      break;
    case PORT_CRTC_INDEX:
      crtcIndex = value;
      break;
    case PORT_CRTC_DATA:
      writeCrtcPort(value);
      break;
    default:  // 3C1 among them: taken and dropped
      break;
  }
  recordPort(ModelEvent::Kind::Out, port, value);
}

bool SiS6326Model::readVerticalRetrace() { return (inportb(PORT_INPUT_STATUS_1) & IS1_VRETRACE) != 0; }

}  // namespace lowscan
