// The beam of the simulated SiS 6326 and the timing its registers describe.
//
// Two clocks move the beam (Config::beam):
//
// Stepping: every read of CR20 moves the line counter on by one line (wrapping
//   at Config::steppingTotal, or at the programmed vertical total when that is
//   0) and latches it. This beam has lines only, no
//   position within a line: Input Status 1 bit 0 is set in the vertical blank
//   and bit 3 in the vertical sync, both decoded from the CRTC registers.
//
// Timed: each port access takes Config::accessCostUs, and the beam runs at the
//   dot clock over the totals programmed in the CRTC. Bit 0 is set in either
//   blank, bit 3 in the vertical sync. With interlace (SR06 bit 5) fields
//   alternate; each has the programmed vertical total, the line counter counts
//   the lines of the current field, and the odd field starts its vertical sync
//   half a line late.
//
// Both beams stand still while CR17 bit 7 (sync generation) is clear: the CRTC
// is held in reset, and Input Status 1 reads display-off without retrace.
//
// The dot clock: Misc Output bits 3:2 pick 25.175 MHz, 28.322 MHz, nothing
// (10: the beam stands still) or the internal synthesizer, which runs from
// clock register set 0 whatever set SR38 lets SR2A/SR2B address:
//   VCLK = 14.31818 MHz x (SR2A 6:0 + 1) / (SR2B 4:0 + 1) x (SR2A 7 ? 2 : 1) / post
// with post from (SR13 bit 6, SR2B 6:5); SR01 bit 3 halves it.
//
// The comparators work as the chip's do: a blank or sync starts when the
// counter equals its start and ends at the next position, counting on through
// the wrap at the total, whose low bits equal the end field. A start beyond the
// total never comes; an end that the counter never shows never comes either.
// On the beam, horizontal positions are characters of the programmed width
// (SR01 bit 0). The decoded view, timing(), counts blank and sync in 8-pixel
// units and finds each end as the first match after the start, without the
// wrap. The extended overflow bits SR0A 3:0 and SR12 3:0 are not decoded.
#include <cmath>

#include "lowscan/model.h"
#include "registers.h"

namespace lowscan {

using namespace sim;

namespace {

// How long the counter stays in a stretch that starts at start and ends when
// the counter's low bits (mask) equal match, with the counter wrapping at total.
int comparatorLength(unsigned start, unsigned match, unsigned mask, unsigned total) {
  if (start >= total) return 0;
  for (unsigned k = 1; k <= total; ++k) {
    if ((((start + k) % total) & mask) == (match & mask)) return int(k);
  }
  return int(total);
}

constexpr uint64_t NEVER = UINT64_MAX;

int characterWidth(const uint8_t* seq) { return SR01_CHAR_8_DOTS.get(seq[SR01_CLOCKING]) ? 8 : 9; }

}  // namespace

double SiS6326Model::dotClockMHz() const {
  double source = 0;
  switch (MISC_CLOCK_SELECT.get(misc_)) {
    case CLOCK_SELECT_25MHZ:
      source = FIXED_25_MHZ;
      break;
    case CLOCK_SELECT_28MHZ:
      source = FIXED_28_MHZ;
      break;
    case CLOCK_SELECT_VCLK: {
      const uint8_t sr2a = vclk_[0][0];
      const uint8_t sr2b = vclk_[0][1];
      const unsigned numerator = SR2A_NUMERATOR.get(sr2a) + 1;
      const unsigned divider = SR2A_VCO_DIVIDER.get(sr2a) ? 2 : 1;
      const unsigned denominator = SR2B_DENOMINATOR.get(sr2b) + 1;
      const int post = VCLK_POST_SCALER[SR13_VCLK_POST_HIGH.get(seq_[SR13_CLOCK_HIGH]) * 4 +
                                        SR2B_POST_CODE.get(sr2b)];
      if (post != 0) source = REFERENCE_MHZ * numerator / denominator * divider / post;
      break;
    }
    default:  // names no clock
      break;
  }
  return SR01_DOT_CLOCK_HALVED.get(seq_[SR01_CLOCKING]) ? source / 2 : source;
}

void SiS6326Model::refreshBeamTiming() {
  timingDirty_ = false;
  if (config_.beam == BeamClock::Timed) syncPixel();  // the beam ran on the old timing so far
  BeamTiming b;
  const int w = characterWidth(seq_);
  const unsigned hChars = gather(crtc_, seq_, H_TOTAL_M5) + 5;
  b.lineLength = double(hChars * w);
  b.halfLine = b.lineLength / 2;
  const unsigned hbs = gather(crtc_, seq_, H_BLANK_START);
  b.hBlankStart = double(hbs * w);
  b.hBlankLength =
      comparatorLength(hbs, gather(crtc_, seq_, H_BLANK_END_LOW7), H_BLANK_END_MATCH, hChars) *
      double(w);

  const unsigned programmedLines = gather(crtc_, seq_, V_TOTAL_M2) + 2;
  const unsigned lines = config_.beam == BeamClock::Stepping && config_.steppingTotal > 0
                             ? unsigned(config_.steppingTotal)
                             : programmedLines;
  b.lines = int(lines);
  const unsigned vbs = gather(crtc_, seq_, V_BLANK_START);
  b.vBlank = {int(vbs), comparatorLength(vbs, gather(crtc_, seq_, V_BLANK_END_LOW8),
                                         V_BLANK_END_MATCH, lines)};
  const unsigned vss = gather(crtc_, seq_, V_SYNC_START);
  b.vSync = {int(vss), comparatorLength(vss, gather(crtc_, seq_, V_SYNC_END_LOW4),
                                        V_SYNC_END_MATCH, lines)};

  b.interlaced =
      config_.beam == BeamClock::Timed && SR06_INTERLACE.get(seq_[SR06_MODE]) != 0;
  // With sync generation off the CRTC is held in reset: the counters stand
  // still and Input Status 1 shows no display and no retrace, so a wait on
  // it (the clock settle delay) reads one constant value.
  b.held = CR17_SIGNAL_ON.get(crtc_[CR17_MODE]) == 0;
  b.pixelsPerUs = b.held ? 0 : dotClockMHz();
  b.pixelsPerAccess = b.pixelsPerUs * config_.accessCostUs;
  beam_ = b;
  if (!b.interlaced) field_ = 0;
  if (config_.beam == BeamClock::Timed) {
    beamEvent();
  } else {
    eventAt_ = NEVER;
  }
}

void SiS6326Model::syncPixel() {
  pixel_ += double(accesses_ - anchor_) * beam_.pixelsPerAccess;
  anchor_ = accesses_;
}

void SiS6326Model::beamEvent() {
  syncPixel();
  if (pixel_ >= beam_.lineLength) advancePixels(0);
  const double x = pixel_;
  double next = beam_.lineLength;
  auto boundary = [&](double at) {
    if (at > x && at < next) next = at;
  };

  bool displayOff = beam_.vBlank.contains(line_, beam_.lines);
  if (beam_.hBlankLength >= beam_.lineLength) {
    displayOff = true;
  } else if (beam_.hBlankLength > 0) {
    const double start = beam_.hBlankStart;
    double end = start + beam_.hBlankLength;
    if (end >= beam_.lineLength) end -= beam_.lineLength;
    boundary(start);
    boundary(end);
    double d = x - start;
    if (d < 0) d += beam_.lineLength;
    if (d < beam_.hBlankLength) displayOff = true;
  }

  // The odd field of an interlaced frame begins its vertical sync half a line late.
  int syncLine = line_;
  if (field_) {
    boundary(beam_.halfLine);
    if (x < beam_.halfLine && --syncLine < 0) syncLine += beam_.lines;
  }
  status_ = uint8_t((displayOff ? IS1_DISPLAY_OFF : 0) |
                    (beam_.vSync.contains(syncLine, beam_.lines) ? IS1_VRETRACE : 0));
  if (beam_.held) status_ = IS1_DISPLAY_OFF;

  // The first access at or past the next edge; at least the next one.
  if (beam_.pixelsPerAccess <= 0) {
    eventAt_ = NEVER;
    return;
  }
  const double accesses = std::ceil((next - x) / beam_.pixelsPerAccess);
  eventAt_ = anchor_ + (accesses < 1 ? 1 : accesses > 1e18 ? uint64_t(1e18) : uint64_t(accesses));
}

void SiS6326Model::advancePixels(double pixels) {
  pixel_ += pixels;
  if (pixel_ < beam_.lineLength) return;
  if (pixel_ < 2 * beam_.lineLength) {
    pixel_ -= beam_.lineLength;
    advanceLines(1);
    return;
  }
  const double whole = std::floor(pixel_ / beam_.lineLength);
  pixel_ -= whole * beam_.lineLength;
  long long lines = (long long)whole;
  if (pixel_ >= beam_.lineLength) {  // rounding
    pixel_ -= beam_.lineLength;
    ++lines;
  }
  if (pixel_ < 0) pixel_ = 0;
  advanceLines(lines);
}

void SiS6326Model::advanceLines(long long lines) {
  if (lines == 1) {
    if (++line_ >= beam_.lines) {
      line_ = 0;
      if (beam_.interlaced) field_ ^= 1;
    }
    return;
  }
  const long long perField = beam_.lines;
  const long long fields = beam_.interlaced ? 2 : 1;
  const long long position = (field_ * perField + line_ + lines) % (fields * perField);
  field_ = int(position / perField);
  line_ = int(position % perField);
}

int SiS6326Model::lineCounter() const { return latchedLine_; }

double SiS6326Model::timeUs() const {
  return double(accesses_) * config_.accessCostUs + advancedUs_;
}

void SiS6326Model::setLineCounter(int line) {
  // Also places the timed beam, at the start of that line of the current field.
  if (timingDirty_) refreshBeamTiming();
  line %= beam_.lines;
  if (line < 0) line += beam_.lines;
  line_ = line;
  pixel_ = 0;
  anchor_ = accesses_;
  latchedLine_ = int(unsigned(line) & LINE_COUNTER_MASK);
  if (config_.beam == BeamClock::Timed) beamEvent();
}

void SiS6326Model::advanceUs(double us) {
  if (us <= 0) return;
  advancedUs_ += us;
  if (config_.beam != BeamClock::Timed) return;
  if (timingDirty_) refreshBeamTiming();
  syncPixel();
  advancePixels(us * beam_.pixelsPerUs);
  beamEvent();
}

ModelTiming SiS6326Model::timing() const {
  ModelTiming t;
  const uint8_t* cr = crtc_;
  const uint8_t* sr = seq_;
  const int w = characterWidth(sr);

  t.pixelClockMHz = dotClockMHz();
  t.charWidth = w;

  t.hTotal = int(gather(cr, sr, H_TOTAL_M5) + 5) * w;
  t.hDispEnd = int(gather(cr, sr, H_DISP_END_M1) + 1) * w;
  const unsigned hbs = gather(cr, sr, H_BLANK_START);
  t.hBlankStart = int(hbs * 8);
  t.hBlankEnd = int(endAfter(hbs, gather(cr, sr, H_BLANK_END_LOW7), H_BLANK_END_MATCH) * 8);
  t.hSkew = int(SR12_HSKEW.get(sr[SR12_HORIZONTAL]));
  const unsigned hss = gather(cr, sr, H_SYNC_START);
  t.hSyncStart = int(hss * 8) + t.hSkew;
  t.hSyncEnd = int(endAfter(hss, gather(cr, sr, H_SYNC_END_LOW5), H_SYNC_END_MATCH) * 8);

  t.vTotal = int(gather(cr, sr, V_TOTAL_M2) + 2);
  t.vDispEnd = int(gather(cr, sr, V_DISP_END_M1) + 1);
  const unsigned vbs = gather(cr, sr, V_BLANK_START);
  t.vBlankStart = int(vbs);
  t.vBlankEnd = int(endAfter(vbs, gather(cr, sr, V_BLANK_END_LOW8), V_BLANK_END_MATCH));
  const unsigned vss = gather(cr, sr, V_SYNC_START);
  t.vSyncStart = int(vss);
  t.vSyncEnd = int(endAfter(vss, gather(cr, sr, V_SYNC_END_LOW4), V_SYNC_END_MATCH));

  t.interlaced = SR06_INTERLACE.get(sr[SR06_MODE]) != 0;
  t.hSyncNegative = MISC_HSYNC_NEGATIVE.get(misc_) != 0;
  t.vSyncNegative = MISC_VSYNC_NEGATIVE.get(misc_) != 0;
  t.signalGenerated = CR17_SIGNAL_ON.get(cr[CR17_MODE]) != 0;
  t.lineRateKHz = t.pixelClockMHz * 1000.0 / t.hTotal;
  t.fieldRateHz = t.lineRateKHz * 1000.0 / t.vTotal;

  t.addressShift = CR14_DWORD_MODE.get(cr[CR14_UNDERLINE]) ? 2
                   : CR17_BYTE_MODE.get(cr[CR17_MODE])    ? 0
                                                          : 1;
  t.startAddress = uint32_t(gather(cr, sr, START_ADDRESS)) << t.addressShift;
  t.pitchBytes = int(gather(cr, sr, PITCH_UNITS) * PITCH_UNIT_BYTES);
  const uint8_t mode = sr[SR06_MODE];
  t.bytesPerPixel = SR06_24BPP.get(mode)                            ? 3
                    : (SR06_16BPP.get(mode) || SR06_15BPP.get(mode)) ? 2
                                                                     : 1;
  t.flipEnabled = SR2F_FLIP_ENABLE.get(sr[SR2F_FLIP]) != 0;
  t.flipAddress = uint32_t(gather(cr, sr, FLIP_ADDRESS)) << t.addressShift;
  return t;
}

}  // namespace lowscan
