// Building a mode from a timing: the clock fit, a CRTC table of the same 15
// registers as a catalogue table, and the mode record. No port is touched.
//
// Horizontal positions become characters of 8 pixels, the unit of the CRT
// controller's blank and sync registers (the mode set selects 8-pixel
// characters): the display end goes up to a whole character (no column of
// the picture is lost), the sync start and the total go to the nearest
// character, the sync start no earlier than the display end, and the sync
// keeps its width rounded the same way, at least one character. The horizontal skew stays 0, so the sync start is on
// the grid as well. A monitor locks to the line and field rates, not to a
// count of pixels, so when the total moves to the grid the clock is fitted
// to keep the requested line rate: the requested clock scaled by the total
// made over the total asked for.
//
// Vertical positions are lines of one field. An interlaced timing counts the
// lines of both fields, so each value is halved, halves rounded up, and the
// sync keeps at least one line. The total is halved as an X server halves it,
// rounded down: a frame of 2N + 1 lines is N a field (525 gives 262), and the
// achieved timing writes N lines a field back as 2N + 1.
//
// A doubled scan (DoubleScan) counts the picture's lines: the CRTC counts
// the tube's, twice as many, and CR09 bit 7 scans each line twice.
//
// The blank covers the sync, as it must, and otherwise follows the catalogue:
// it starts one character (two lines) after the display end and ends one
// character (two lines) before the total, each border shrinking to nothing
// where a porch is narrower. The centring moves the sync inside the blank
// and keeps a margin to its edges, so each border also shrinks, where the
// porch allows, until the sync lies a margin and one step (a character, a
// line) from both blank edges and can move either way. Where that is longer
// than the blank end register can count, the border after the display grows
// first, then the one before the total; the sync width limits below leave
// room for either.
//
// The mode set clears the extension bits of SR12 and SR0A, so the registers
// this table writes are the whole range: eight bits of characters for the
// horizontal positions (the total and display end counting from 5 and 1),
// ten bits of lines for the vertical ones (the total and display end counting
// from 2 and 1), five bits of sync width in characters, four in lines. A
// display end lies before its sync start, so it needs no check of its own.
#include <algorithm>

#include "crtc/crtc.h"
#include "crtc/positions.h"
#include "crtc/slices.h"
#include "lowscan/vga.h"
#include "modes/catalogue.h"
#include "sis6326_timing.h"
#include "timing/timing.h"

namespace lowscan {

namespace {

constexpr int H_BORDER_CHARS = 1;
constexpr int V_BORDER_LINES = 2;
// The sync's distance from each blank edge that lets the centring move it
// one step either way: its margin and one character or line.
constexpr int H_SYNC_ROOM = (CENTER_X_MARGIN + CHAR_PIXELS - 1) / CHAR_PIXELS + 1;  // characters
constexpr int V_SYNC_ROOM = CENTER_Y_MARGIN + 1;                                    // lines

constexpr int H_POSITION_MAX = int(WHOLE_REGISTER.max);         // characters, CR02 and CR04
constexpr int H_TOTAL_MAX = H_POSITION_MAX + CR00_TOTAL_BIAS;   // characters
constexpr int H_SYNC_MAX = int(vga::CR05_HSYNC_END_LOW.max) + 1;  // characters
constexpr int H_BLANK_MAX = int(HBLANK_END_KEPT_BITS.max) + 1;   // characters: CR03 and CR05 bit 7
constexpr int V_POSITION_MAX = 1023;                              // lines: ten bits
constexpr int V_TOTAL_MAX = V_POSITION_MAX + VTOTAL_BIAS;
constexpr int V_SYNC_MAX = int(vga::CR11_VSYNC_END_LOW.max) + 1;  // lines
constexpr int V_BLANK_MAX = int(WHOLE_REGISTER.max) + 1;          // lines: CR16

// One direction of the raster in the chip's units: characters or lines of a field.
struct Axis {
  int display = 0, syncStart = 0, syncEnd = 0, total = 0;
  int blankStart = 0, blankEnd = 0;
};

void PlaceBlank(Axis& a, int border, int room, int maxLength) {
  a.blankStart = std::max(a.display, std::min(a.display + border, a.syncStart - room));
  a.blankEnd = std::min(a.total, std::max(a.total - border, a.syncEnd + room));
  if (a.blankEnd - a.blankStart > maxLength) a.blankStart = std::min(a.syncStart, a.blankEnd - maxLength);
  if (a.blankEnd - a.blankStart > maxLength) a.blankEnd = a.blankStart + maxLength;
}

int NearestChar(int pixels) { return (pixels + CHAR_PIXELS / 2) / CHAR_PIXELS; }
int CharsHolding(int pixels) { return (pixels + CHAR_PIXELS - 1) / CHAR_PIXELS; }

int FieldLines(int frameLines, bool interlace) { return interlace ? (frameLines + 1) / 2 : frameLines; }
int FieldTotal(int frameTotal, bool interlace) { return interlace ? frameTotal / 2 : frameTotal; }
int FrameTotal(int fieldTotal, bool interlace) { return interlace ? 2 * fieldTotal + 1 : fieldTotal; }

// A refusal for a value beyond its register: the value as the timing gives
// it, and the limit in the same units.
int Beyond(char* error, size_t size, const char* field, int value, int limit, const char* unit) {
  return Refuse(error, size, "%s %d: beyond the %d %s the chip's registers hold", field, value, limit, unit);
}

int MakeHorizontal(const SiS6326Timing& t, Axis& h, char* error, size_t size) {
  h.display = CharsHolding(t.h_display);
  h.syncStart = std::max(h.display, NearestChar(t.h_sync_start));
  h.syncEnd = h.syncStart + std::max(1, NearestChar(t.h_sync_end - t.h_sync_start));
  h.total = NearestChar(t.h_total);
  if (h.total < h.syncEnd)
    return Refuse(error, size, "horizontal total %d: before the sync end %d on the %d-pixel character grid",
                  t.h_total, h.syncEnd * CHAR_PIXELS, CHAR_PIXELS);
  if (h.total < CR00_TOTAL_BIAS)
    return Refuse(error, size, "horizontal total %d: under the %d pixels the chip counts", t.h_total,
                  CR00_TOTAL_BIAS * CHAR_PIXELS);
  if (h.total > H_TOTAL_MAX) return Beyond(error, size, "horizontal total", t.h_total, H_TOTAL_MAX * CHAR_PIXELS, "pixels");
  if (h.syncStart > H_POSITION_MAX)
    return Beyond(error, size, "horizontal sync start", t.h_sync_start, H_POSITION_MAX * CHAR_PIXELS, "pixels");
  if (h.syncEnd - h.syncStart > H_SYNC_MAX)
    return Beyond(error, size, "horizontal sync width", t.h_sync_end - t.h_sync_start, H_SYNC_MAX * CHAR_PIXELS,
                  "pixels");
  PlaceBlank(h, H_BORDER_CHARS, H_SYNC_ROOM, H_BLANK_MAX);
  return 1;
}

// Lines of the CRTC (a field's, the tube's when doubled) in the timing's count.
struct VerticalCount {
  bool interlace, doubled;
  int fields() const { return interlace ? 2 : 1; }
  // How a position of the CRTC is written in the timing, a total aside.
  int timingOf(int crtc) const { return doubled ? crtc / 2 : crtc * fields(); }
  const char* unit() const { return interlace ? "lines (two fields)" : doubled ? "lines (each scanned twice)" : "lines"; }
};

int MakeVertical(const SiS6326Timing& t, Axis& v, char* error, size_t size) {
  const bool interlace = t.interlace != 0;
  const VerticalCount count{interlace, t.doublescan != 0};
  if (count.interlace && count.doubled)
    return Refuse(error, size, "flags Interlace and DoubleScan: the chip scans a line twice only progressively");
  const int scale = count.doubled ? 2 : 1;
  v.display = FieldLines(t.v_display, interlace) * scale;
  v.syncStart = FieldLines(t.v_sync_start, interlace) * scale;
  v.syncEnd = v.syncStart + std::max(1, FieldLines(t.v_sync_end - t.v_sync_start, interlace)) * scale;
  v.total = FieldTotal(t.v_total, interlace) * scale;
  if (v.total < v.syncEnd)
    return Refuse(error, size, "vertical total %d: before the sync end %d of the field", t.v_total,
                  count.timingOf(v.syncEnd));
  if (v.total > V_TOTAL_MAX)
    return Beyond(error, size, "vertical total", t.v_total,
                  count.doubled ? V_TOTAL_MAX / 2 : FrameTotal(V_TOTAL_MAX, interlace), count.unit());
  if (v.syncStart > V_POSITION_MAX)
    return Beyond(error, size, "vertical sync start", t.v_sync_start, count.timingOf(V_POSITION_MAX), count.unit());
  if (v.syncEnd - v.syncStart > V_SYNC_MAX)
    return Beyond(error, size, "vertical sync width", t.v_sync_end - t.v_sync_start, count.timingOf(V_SYNC_MAX),
                  count.unit());
  PlaceBlank(v, V_BORDER_LINES, V_SYNC_ROOM, V_BLANK_MAX);
  return 1;
}

// The table in the catalogue's order, CR00-CR09, CR10, CR11, CR12, CR15, CR16,
// with the bits a catalogue table always sets: vertical retrace access
// (CR03 bit 7) and line compare bits 8 and 9, leaving the split screen off.
// CR11 leaves CR00-CR07 writable.
void WriteTable(const Axis& h, const Axis& v, bool doubled, RegisterSetting* table) {
  using namespace vga;
  uint8_t crtc[CR16_VBLANK_END + 1] = {};
  crtc[CR00_HTOTAL] = uint8_t(WHOLE_REGISTER.prep(uint32_t(h.total - CR00_TOTAL_BIAS)));
  crtc[CR01_HDISP_END] = uint8_t(WHOLE_REGISTER.prep(uint32_t(h.display - CR01_DISP_END_BIAS)));
  crtc[CR02_HBLANK_START] = uint8_t(WHOLE_REGISTER.prep(uint32_t(h.blankStart)));
  crtc[CR03_HBLANK_END] = uint8_t(CR03_RETRACE_ACCESS.prep<1>());
  scatterInto(HBLANK_END_LOW, uint32_t(h.blankEnd), crtc);
  crtc[CR04_HSYNC_START] = uint8_t(WHOLE_REGISTER.prep(uint32_t(h.syncStart)));
  crtc[CR05_HSYNC_END] = uint8_t(CR05_HSYNC_END_LOW.put(crtc[CR05_HSYNC_END], uint32_t(h.syncEnd)));
  crtc[CR07_OVERFLOW] = uint8_t(CR07_LINE_COMPARE_B8.prep<1>());
  crtc[CR09_MAX_SCAN_LINE] = uint8_t(CR09_LINE_COMPARE_B9.prep<1>() | CR09_SCAN_DOUBLING.prep(doubled ? 1u : 0u));
  scatterInto(VTOTAL, uint32_t(v.total - VTOTAL_BIAS), crtc);
  scatterInto(VDISP_END, uint32_t(v.display - VDISP_END_BIAS), crtc);
  scatterInto(VSYNC_START, uint32_t(v.syncStart), crtc);
  scatterInto(VBLANK_START, uint32_t(v.blankStart), crtc);
  crtc[CR11_VSYNC_END] = uint8_t(CR11_VSYNC_END_LOW.prep(uint32_t(v.syncEnd)));
  crtc[CR16_VBLANK_END] = uint8_t(WHOLE_REGISTER.prep(uint32_t(v.blankEnd)));
  for (int i = 0; i < CRTC_TABLE_ENTRIES; ++i)
    table[i] = RegisterSetting{CRTC_INDEX, CRTC_TABLE_ORDER[i], crtc[CRTC_TABLE_ORDER[i]]};
}

}  // namespace

int CheckTimingRegisters(const SiS6326Timing& timing, char* error, size_t size) {
  Axis h, v;
  return CheckTimingOrder(timing, error, size) && MakeHorizontal(timing, h, error, size) &&
         MakeVertical(timing, v, error, size);
}

}  // namespace lowscan

extern "C" int SiS6326_BuildMode(const SiS6326Timing* timing, SiS6326Mode* mode, char* error,
                                 size_t error_size) {
  using namespace lowscan;
  const SiS6326Timing& t = *timing;
  if (!CheckTimingOrder(t, error, error_size)) return 0;
  Axis h, v;
  if (!MakeHorizontal(t, h, error, error_size) || !MakeVertical(t, v, error, error_size)) return 0;
  SiS6326Clock clock;
  const double lineRateClock = t.pixel_clock * (h.total * CHAR_PIXELS) / t.h_total;
  if (!SiS6326_FitClock(lineRateClock, &clock, error, error_size)) return 0;

  SiS6326Mode m{};
  const bool doubled = t.doublescan != 0;
  const int scale = doubled ? 2 : 1;
  WriteTable(h, v, doubled, m.crtc);
  const int fields = t.interlace ? 2 : 1;
  const double lineRateKHz = clock.mhz * 1000.0 / (h.total * CHAR_PIXELS);
  m.misc = SiS6326ModeMisc{clock.denominator,
                            clock.postscaler,
                            clock.divider,
                            clock.numerator,
                            clock.seqdivider,
                            clock.mhz,
                            h.display * CHAR_PIXELS,
                            v.display / scale * fields,
                            lineRateKHz,
                            lineRateKHz * 1000.0 / v.total,
                            t.interlace ? 1 : 0,
                            t.hsync_negative ? 1 : 0,
                            t.vsync_negative ? 1 : 0,
                            0};
  m.achieved = SiS6326Timing{clock.mhz,
                              h.display * CHAR_PIXELS,
                              h.syncStart * CHAR_PIXELS,
                              h.syncEnd * CHAR_PIXELS,
                              h.total * CHAR_PIXELS,
                              v.display / scale * fields,
                              v.syncStart / scale * fields,
                              v.syncEnd / scale * fields,
                              FrameTotal(v.total / scale, t.interlace != 0),
                              m.misc.interlace,
                              m.misc.hpolarity,
                              m.misc.vpolarity,
                              doubled ? 1 : 0};
  *mode = m;
  return 1;
}
