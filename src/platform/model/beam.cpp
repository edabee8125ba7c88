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
// The dot clock: Misc Output bits 3:2 pick the synthesizer's clock register
// set 1 (00, the 25 MHz slot), set 2 (01, the 28 MHz slot), nothing (10: the
// beam stands still) or set 0 (11, the internal VCLK), whatever set SR38 lets
// SR13/SR2A/SR2B address for programming:
//   VCLK = 14.31818 MHz x (SR2A 6:0 + 1) / (SR2B 4:0 + 1) x (SR2A 7 ? 2 : 1) / post
// with post from (SR13 bit 6, SR2B 6:5), all of that set; SR01 bit 3 halves it.
//
// The comparators work as the chip's do: a blank or sync starts when the
// counter equals its start and ends at the next position, counting on through
// the wrap at the total, whose low bits equal the end field. A start beyond the
// total never comes; an end that the counter never shows never comes either.
// Horizontal positions are characters of the programmed width (SR01 bit 0),
// on the beam and in the decoded view, timing(), alike; the view finds each
// end as the first match after the start, without the wrap. The extended
// overflow bits count: SR12 3:0 bit 8 of the horizontal total, display end,
// blank start and sync start, SR0A 3:0 bit 10 of the vertical ones.
#include <cmath>

#include "chip.h"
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

// What clock register set `set` makes: 0 when its post-scaler names no divisor.
double SiS6326Model::Chip::synthesizerMHz(int set) const {
  const uint8_t sr13 = clockSets[set][clockSlot(SR13_CLOCK_HIGH)];
  const uint8_t sr2a = clockSets[set][clockSlot(SR2A_VCLK_NUM)];
  const uint8_t sr2b = clockSets[set][clockSlot(SR2B_VCLK_DEN)];
  const unsigned numerator = SR2A_NUMERATOR.get(sr2a) + 1;
  const unsigned divider = SR2A_VCO_DIVIDER.get(sr2a) ? 2 : 1;
  const unsigned denominator = SR2B_DENOMINATOR.get(sr2b) + 1;
  const int post = VCLK_POST_SCALER[SR13_VCLK_POST_HIGH.get(sr13) * 4 + SR2B_POST_CODE.get(sr2b)];
  return post == 0 ? 0 : REFERENCE_MHZ * numerator / denominator * divider / post;
}

double SiS6326Model::Chip::dotClockMHz() const {
  const int set = CLOCK_SET_OF_SELECT[MISC_CLOCK_SELECT.get(misc)];
  const double source = set < 0 ? 0 : synthesizerMHz(set);  // 10 names no clock
  return SR01_DOT_CLOCK_HALVED.get(seq[SR01_CLOCKING]) ? source / 2 : source;
}

void SiS6326Model::Chip::refreshBeamTiming() {
  timingDirty = false;
  if (config.beam == BeamClock::Timed) syncPixel();  // the beam ran on the old timing so far
  BeamTiming b;
  const int w = characterWidth(seq);
  const unsigned hChars = gather(crtc, seq, H_TOTAL_M5) + 5;
  b.lineLength = double(hChars * w);
  b.halfLine = b.lineLength / 2;
  const unsigned hbs = gather(crtc, seq, H_BLANK_START);
  b.hBlankStart = double(hbs * w);
  b.hBlankLength =
      comparatorLength(hbs, gather(crtc, seq, H_BLANK_END_LOW7), H_BLANK_END_MATCH, hChars) *
      double(w);

  const unsigned programmedLines = gather(crtc, seq, V_TOTAL_M2) + 2;
  const unsigned lines = config.beam == BeamClock::Stepping && config.steppingTotal > 0
                             ? unsigned(config.steppingTotal)
                             : programmedLines;
  b.lines = int(lines);
  const unsigned vbs = gather(crtc, seq, V_BLANK_START);
  b.vBlank = {int(vbs), comparatorLength(vbs, gather(crtc, seq, V_BLANK_END_LOW8),
                                         V_BLANK_END_MATCH, lines)};
  const unsigned vss = gather(crtc, seq, V_SYNC_START);
  b.vSync = {int(vss), comparatorLength(vss, gather(crtc, seq, V_SYNC_END_LOW4),
                                        V_SYNC_END_MATCH, lines)};

  b.interlaced =
      config.beam == BeamClock::Timed && SR06_INTERLACE.get(seq[SR06_MODE]) != 0;
  // With sync generation off the CRTC is held in reset: the counters stand
  // still and Input Status 1 shows no display and no retrace, so a wait on
  // it (the clock settle delay) reads one constant value.
  b.held = CR17_SIGNAL_ON.get(crtc[CR17_MODE]) == 0;
  b.pixelsPerUs = b.held ? 0 : dotClockMHz();
  b.pixelsPerAccess = b.pixelsPerUs * config.accessCostUs;
  beam = b;
  if (!b.interlaced) field = 0;
  if (config.beam == BeamClock::Timed) {
    beamEvent();
  } else {
    eventAt = NEVER;
  }
}

void SiS6326Model::Chip::syncPixel() {
  pixel += double(accesses - anchor) * beam.pixelsPerAccess;
  anchor = accesses;
}

void SiS6326Model::Chip::beamEvent() {
  syncPixel();
  if (pixel >= beam.lineLength) advancePixels(0);
  const double x = pixel;
  double next = beam.lineLength;
  auto boundary = [&](double at) {
    if (at > x && at < next) next = at;
  };

  bool displayOff = beam.vBlank.contains(line, beam.lines);
  if (beam.hBlankLength >= beam.lineLength) {
    displayOff = true;
  } else if (beam.hBlankLength > 0) {
    const double start = beam.hBlankStart;
    double end = start + beam.hBlankLength;
    if (end >= beam.lineLength) end -= beam.lineLength;
    boundary(start);
    boundary(end);
    double d = x - start;
    if (d < 0) d += beam.lineLength;
    if (d < beam.hBlankLength) displayOff = true;
  }

  // The odd field of an interlaced frame begins its vertical sync half a line late.
  int syncLine = line;
  if (field) {
    boundary(beam.halfLine);
    if (x < beam.halfLine && --syncLine < 0) syncLine += beam.lines;
  }
  status = uint8_t((displayOff ? IS1_DISPLAY_OFF : 0) |
                    (beam.vSync.contains(syncLine, beam.lines) ? IS1_VRETRACE : 0));
  if (beam.held) status = IS1_DISPLAY_OFF;

  // The first access at or past the next edge; at least the next one.
  if (beam.pixelsPerAccess <= 0) {
    eventAt = NEVER;
    return;
  }
  const double steps = std::ceil((next - x) / beam.pixelsPerAccess);
  eventAt = anchor + (steps < 1 ? 1 : steps > 1e18 ? uint64_t(1e18) : uint64_t(steps));
}

void SiS6326Model::Chip::advancePixels(double pixels) {
  pixel += pixels;
  if (pixel < beam.lineLength) return;
  if (pixel < 2 * beam.lineLength) {
    pixel -= beam.lineLength;
    advanceLines(1);
    return;
  }
  const double whole = std::floor(pixel / beam.lineLength);
  pixel -= whole * beam.lineLength;
  long long lines = (long long)whole;
  if (pixel >= beam.lineLength) {  // rounding
    pixel -= beam.lineLength;
    ++lines;
  }
  if (pixel < 0) pixel = 0;
  advanceLines(lines);
}

void SiS6326Model::Chip::advanceLines(long long lines) {
  if (lines == 1) {
    if (++line >= beam.lines) {
      line = 0;
      if (beam.interlaced) field ^= 1;
    }
    return;
  }
  const long long perField = beam.lines;
  const long long fields = beam.interlaced ? 2 : 1;
  const long long position = (field * perField + line + lines) % (fields * perField);
  field = int(position / perField);
  line = int(position % perField);
}

void SiS6326Model::Chip::setLineCounter(int target) {
  // Also places the timed beam, at the start of that line of the current field.
  if (timingDirty) refreshBeamTiming();
  target %= beam.lines;
  if (target < 0) target += beam.lines;
  line = target;
  pixel = 0;
  anchor = accesses;
  latchedLine = int(unsigned(target) & LINE_COUNTER_MASK);
  if (config.beam == BeamClock::Timed) beamEvent();
}

void SiS6326Model::Chip::advanceUs(double us) {
  if (us <= 0) return;
  advancedUs += us;
  if (config.beam != BeamClock::Timed) return;
  if (timingDirty) refreshBeamTiming();
  syncPixel();
  advancePixels(us * beam.pixelsPerUs);
  beamEvent();
}

// SR06 bit 1: the enhanced modes fetch in 4-byte units whatever CR14/CR17
// say; outside them doubleword mode wins over the byte/word bit.
unsigned SiS6326Model::Chip::addressShift() const {
  if (SR06_ENHANCED.get(seq[SR06_MODE])) return ENHANCED_ADDRESS_SHIFT;
  if (CR14_DWORD_MODE.get(crtc[CR14_UNDERLINE])) return 2;
  return CR17_BYTE_MODE.get(crtc[CR17_MODE]) ? 0 : 1;
}

// MCLK = 14.31818 MHz x (SR28 6:0 + 1) / (SR29 4:0 + 1) x (SR28 7 ? 2 : 1) / post,
// the post-scaler from SR29 6:5 with its high bit in SR13 bit 7 (of set 0).
double SiS6326Model::Chip::memoryClockMHz() const {
  const uint8_t sr28 = seq[SR28_MCLK_NUM];
  const uint8_t sr29 = seq[SR29_MCLK_DEN];
  const uint8_t sr13 = clockSets[0][clockSlot(SR13_CLOCK_HIGH)];
  const int post = VCLK_POST_SCALER[SR13_MCLK_POST_HIGH.get(sr13) * 4 + SR29_POST_CODE.get(sr29)];
  if (post == 0) return 0;
  return REFERENCE_MHZ * (SR28_NUMERATOR.get(sr28) + 1) / (SR29_DENOMINATOR.get(sr29) + 1) *
         (SR28_VCO_DIVIDER.get(sr28) ? 2 : 1) / post;
}

ModelTiming SiS6326Model::Chip::timing() const {
  ModelTiming t;
  const uint8_t* cr = crtc;
  const uint8_t* sr = seq;
  const int w = characterWidth(sr);

  t.pixelClockMHz = dotClockMHz();
  t.charWidth = w;

  // Horizontal positions count characters of the programmed width, as the beam's do.
  t.hTotal = int(gather(cr, sr, H_TOTAL_M5) + 5) * w;
  t.hDispEnd = int(gather(cr, sr, H_DISP_END_M1) + 1) * w;
  const unsigned hbs = gather(cr, sr, H_BLANK_START);
  t.hBlankStart = int(hbs) * w;
  t.hBlankEnd = int(endAfter(hbs, gather(cr, sr, H_BLANK_END_LOW7), H_BLANK_END_MATCH)) * w;
  t.hSkew = int(SR12_HSKEW.get(sr[SR12_HORIZONTAL]));
  const unsigned hss = gather(cr, sr, H_SYNC_START);
  t.hSyncStart = int(hss) * w + t.hSkew;
  t.hSyncEnd = int(endAfter(hss, gather(cr, sr, H_SYNC_END_LOW5), H_SYNC_END_MATCH)) * w;

  t.vTotal = int(gather(cr, sr, V_TOTAL_M2) + 2);
  t.vDispEnd = int(gather(cr, sr, V_DISP_END_M1) + 1);
  const unsigned vbs = gather(cr, sr, V_BLANK_START);
  t.vBlankStart = int(vbs);
  t.vBlankEnd = int(endAfter(vbs, gather(cr, sr, V_BLANK_END_LOW8), V_BLANK_END_MATCH));
  const unsigned vss = gather(cr, sr, V_SYNC_START);
  t.vSyncStart = int(vss);
  t.vSyncEnd = int(endAfter(vss, gather(cr, sr, V_SYNC_END_LOW4), V_SYNC_END_MATCH));

  t.interlaced = SR06_INTERLACE.get(sr[SR06_MODE]) != 0;
  t.scanDoubled = CR09_SCAN_DOUBLING.get(cr[CR09_MAX_SCAN]) != 0;
  t.hSyncNegative = MISC_HSYNC_NEGATIVE.get(misc) != 0;
  t.vSyncNegative = MISC_VSYNC_NEGATIVE.get(misc) != 0;
  t.signalGenerated = CR17_SIGNAL_ON.get(cr[CR17_MODE]) != 0;
  t.lineRateKHz = t.pixelClockMHz * 1000.0 / t.hTotal;
  t.fieldRateHz = t.lineRateKHz * 1000.0 / t.vTotal;

  t.enhancedMode = SR06_ENHANCED.get(sr[SR06_MODE]) != 0;
  t.addressShift = int(addressShift());
  t.startAddress = uint32_t(gather(cr, sr, START_ADDRESS)) << t.addressShift;
  t.pitchBytes = int(gather(cr, sr, PITCH_UNITS) * PITCH_UNIT_BYTES);
  const uint8_t mode = sr[SR06_MODE];
  const bool truecolour = SR06_24BPP.get(mode) && !SR07_24BPP_DISABLE.get(sr[SR07_MODE_2]);
  t.bytesPerPixel = truecolour                                       ? 3
                    : (SR06_16BPP.get(mode) || SR06_15BPP.get(mode)) ? 2
                                                                     : 1;
  t.flipEnabled = SR2F_FLIP_ENABLE.get(sr[SR2F_FLIP]) != 0;
  t.flipAddress = uint32_t(gather(cr, sr, FLIP_ADDRESS)) << t.addressShift;
  t.colourIo = MISC_IO_COLOUR.get(misc) != 0;
  t.dramOneCycleWrite = SR34_ONE_CYCLE_WRITE.get(sr[SR34_DRAM]) != 0;
  t.memoryClockMHz = memoryClockMHz();
  return t;
}

}  // namespace lowscan
