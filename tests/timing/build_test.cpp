// Building modes from timings: the table a timing becomes, the timing
// achieved, and a refusal for each register a timing does not fit. Building
// touches no port; the chip here only decodes the catalogue's own timing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "modes/modes.h"
#include "sis6326_timing.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

SiS6326Timing Progressive(double clock, int hd, int hss, int hse, int ht, int vd, int vss, int vse, int vt) {
  return {clock, hd, hss, hse, ht, vd, vss, vse, vt, 0, 1, 1, 0};
}

// The timing a catalogue mode puts on the wire, as the model decodes it.
class CatalogueTiming : public test::ChipTest {
 protected:
  SiS6326Timing timingOf(const ModeListEntry& row) {
    chip.powerOn();
    chip.setSeq(0x05, 0x86);
    _gfx_width = row.width;
    _gfx_height = row.height;
    use24KHz = (row.freqmask & FREQ_24KHZ) ? 1 : 0;
    EXPECT_EQ(setSiS6326_15KHz(), 1);
    const ModelTiming t = chip.timing();
    const int f = t.interlaced ? 2 : 1;
    return {t.pixelClockMHz, t.hDispEnd, t.hSyncStart, t.hSyncEnd, t.hTotal, t.vDispEnd * f, t.vSyncStart * f,
            t.vSyncEnd * f, t.vTotal * f, t.interlaced, t.hSyncNegative, t.vSyncNegative, 0};
  }
};

// The builder's borders, bit layout and register order are the catalogue's:
// a 15 kHz mode's timing builds back into its own table, byte for byte. The
// skew of 512x480 (7 pixels) puts its sync start nearer the next character;
// the 24 kHz modes blank with narrower borders.
TEST_F(CatalogueTiming, A15kHzModesTimingBuildsItsOwnTable) {
  int compared = 0;
  for (const ModeListEntry* row = SiS6326LIST; row->width; ++row) {
    if (!(row->freqmask & FREQ_15KHZ) || row->misc->hskew >= 4) continue;
    SCOPED_TRACE(std::to_string(row->misc->width) + "x" + std::to_string(row->misc->height));
    const SiS6326Timing t = timingOf(*row);
    SiS6326Mode m{};
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    ASSERT_EQ(SiS6326_BuildMode(&t, &m, why, sizeof why), 1) << why;
    for (int i = 0; i < CRTC_TABLE_ENTRIES; ++i) {
      EXPECT_EQ(m.crtc[i].port, row->scr[i].port);
      EXPECT_EQ(m.crtc[i].index, row->scr[i].index);
      EXPECT_EQ(m.crtc[i].value, row->scr[i].value) << "CR" << std::hex << int(row->scr[i].index);
    }
    EXPECT_EQ(m.misc.width, row->misc->width);
    EXPECT_EQ(m.misc.height, row->misc->height);
    EXPECT_EQ(m.misc.interlace, row->misc->interlace);
    EXPECT_EQ(m.misc.dotclock, t.pixel_clock);  // the catalogue's clock is a setting of the fit
    ++compared;
  }
  EXPECT_EQ(compared, 23);
}

TEST(BuildMode, AchievedTimingIsOnTheCharacterGridAndInWholeFieldLines) {
  struct Case {
    const char* what;
    SiS6326Timing request;
    SiS6326Timing achieved;  // clock aside
  };
  const Case cases[] = {
      {"on the grid", Progressive(6.7, 320, 336, 368, 424, 240, 244, 247, 263),
       Progressive(0, 320, 336, 368, 424, 240, 244, 247, 263)},
      {"nearest character, halves up, sync width kept",
       Progressive(6.0, 300, 310, 340, 380, 224, 232, 235, 262),
       Progressive(0, 304, 312, 344, 384, 224, 232, 235, 262)},
      {"a sync narrower than a character keeps one", Progressive(6.0, 320, 336, 338, 400, 224, 232, 235, 262),
       Progressive(0, 320, 336, 344, 400, 224, 232, 235, 262)},
      {"a display end between characters goes up to the next: no column is lost",
       Progressive(6.0, 402, 410, 440, 480, 224, 232, 235, 262), Progressive(0, 408, 408, 440, 480, 224, 232, 235, 262)},
      {"doubled: the picture's lines, as the modeline counts them", {12.6, 320, 336, 384, 400, 240, 245, 246, 262, 0, 1, 1, 1},
       {0, 320, 336, 384, 400, 240, 245, 246, 262, 0, 1, 1, 1}},
      // The total as an X server halves it: 525 is 262 lines a field, written back as 2 x 262 + 1.
      {"interlaced: fields of half the lines, the total 2N + 1",
       {12.5, 640, 664, 720, 800, 480, 488, 494, 525, 1, 0, 1, 0}, {0, 640, 664, 720, 800, 480, 488, 494, 525, 1, 0, 1, 0}},
      {"interlaced: an even total is the same field total",
       {12.5, 640, 664, 720, 800, 480, 488, 494, 526, 1, 0, 1, 0}, {0, 640, 664, 720, 800, 480, 488, 494, 527, 1, 0, 1, 0}},
      {"interlaced: positions halves up, a one-line sync stays one line of the field",
       {12.5, 640, 664, 720, 800, 480, 489, 490, 525, 1, 1, 0, 0}, {0, 640, 664, 720, 800, 480, 490, 492, 525, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SiS6326Mode m{};
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    ASSERT_EQ(SiS6326_BuildMode(&c.request, &m, why, sizeof why), 1) << why;
    const SiS6326Timing& a = m.achieved;
    const SiS6326Timing& e = c.achieved;
    EXPECT_EQ(a.h_display, e.h_display);
    EXPECT_EQ(a.h_sync_start, e.h_sync_start);
    EXPECT_EQ(a.h_sync_end, e.h_sync_end);
    EXPECT_EQ(a.h_total, e.h_total);
    EXPECT_EQ(a.v_display, e.v_display);
    EXPECT_EQ(a.v_sync_start, e.v_sync_start);
    EXPECT_EQ(a.v_sync_end, e.v_sync_end);
    EXPECT_EQ(a.v_total, e.v_total);
    EXPECT_EQ(a.interlace, e.interlace);
    EXPECT_EQ(a.hsync_negative, e.hsync_negative);
    EXPECT_EQ(a.vsync_negative, e.vsync_negative);

    // The clock keeps the requested line rate with the total on the grid.
    SiS6326Clock fit{};
    const double kept = c.request.pixel_clock * e.h_total / c.request.h_total;
    ASSERT_EQ(SiS6326_FitClock(kept, &fit, nullptr, 0), 1);
    EXPECT_NEAR(fit.mhz * 1000 / e.h_total, c.request.pixel_clock * 1000 / c.request.h_total, 0.02);
    EXPECT_EQ(a.pixel_clock, fit.mhz);
    // The record carries the same clock and the rates it gives, per field.
    const SiS6326ModeMisc& r = m.misc;
    EXPECT_EQ(r.numerator, fit.numerator);
    EXPECT_EQ(r.denominator, fit.denominator);
    EXPECT_EQ(r.divider, fit.divider);
    EXPECT_EQ(r.postscaler, fit.postscaler);
    EXPECT_EQ(r.seqdivider, fit.seqdivider);
    EXPECT_EQ(r.width, e.h_display);
    EXPECT_EQ(r.height, e.v_display);
    EXPECT_EQ(r.hskew, 0);
    EXPECT_NEAR(r.hfreq, fit.mhz * 1000 / e.h_total, 1e-9);
    EXPECT_NEAR(r.vfreq, fit.mhz * 1e6 / e.h_total / (e.v_total / (e.interlace ? 2 : 1)) / (e.doublescan ? 2 : 1),
                1e-9);
    // A doubled scan: CR09 bit 7, the CRTC counting the tube's lines.
    EXPECT_EQ(a.doublescan, e.doublescan);
    EXPECT_EQ(m.crtc[9].index, 0x09);
    EXPECT_EQ((m.crtc[9].value & 0x80) != 0, e.doublescan != 0);
  }
}

TEST(BuildMode, RefusesWhatTheRegistersCannotHold) {
  struct Case {
    SiS6326Timing timing;
    const char* error;
  };
  const Case cases[] = {
      {Progressive(6.7, 320, 336, 368, 2088, 240, 244, 247, 263),
       "horizontal total 2088: beyond the 2080 pixels the chip's registers hold"},
      {Progressive(6.7, 320, 2048, 2056, 2072, 240, 244, 247, 263),
       "horizontal sync start 2048: beyond the 2040 pixels the chip's registers hold"},
      {Progressive(6.7, 320, 336, 600, 640, 240, 244, 247, 263),
       "horizontal sync width 264: beyond the 256 pixels the chip's registers hold"},
      {Progressive(6.7, 8, 16, 24, 32, 240, 244, 247, 263),
       "horizontal total 32: under the 40 pixels the chip counts"},
      {Progressive(6.7, 320, 343, 345, 346, 240, 244, 247, 263),
       "horizontal total 346: before the sync end 352 on the 8-pixel character grid"},
      {Progressive(6.7, 320, 336, 368, 424, 240, 244, 247, 1026),
       "vertical total 1026: beyond the 1025 lines the chip's registers hold"},
      {{6.7, 320, 336, 368, 424, 480, 488, 494, 2052, 1, 1, 1, 0},
       "vertical total 2052: beyond the 2051 lines (two fields) the chip's registers hold"},
      {Progressive(6.7, 320, 336, 368, 424, 240, 1024, 1025, 1025),
       "vertical sync start 1024: beyond the 1023 lines the chip's registers hold"},
      {Progressive(6.7, 320, 336, 368, 424, 240, 244, 261, 263),
       "vertical sync width 17: beyond the 16 lines the chip's registers hold"},
      {{6.7, 320, 336, 368, 424, 480, 489, 490, 490, 1, 1, 1, 0},
       "vertical total 490: before the sync end 492 of the field"},
      {Progressive(2.0, 320, 336, 368, 424, 240, 244, 247, 263), "pixel clock 2.000000 MHz: below the lowest"},
      {Progressive(6.7, 320, 300, 368, 424, 240, 244, 247, 263),
       "horizontal sync start 300: before the display end 320"},
      {Progressive(0, 320, 336, 368, 424, 240, 244, 247, 263), "pixel clock 0: must be above 0 MHz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    SiS6326Mode m{};
    m.misc.width = 12345;
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    EXPECT_EQ(SiS6326_BuildMode(&c.timing, &m, why, sizeof why), 0);
    EXPECT_EQ(std::string(why).rfind(c.error, 0), 0u) << why;
    EXPECT_EQ(m.misc.width, 12345);  // a refused build leaves the mode alone
  }
}

// Told by its bits before any comparison, on every FPU (the DOS run under
// DOSBox's x87 emulation included), and not printed in the reason.
TEST(BuildMode, RefusesAClockThatIsNotAFiniteNumber) {
  for (double mhz : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
    const SiS6326Timing t = Progressive(mhz, 320, 336, 368, 424, 240, 244, 247, 263);
    SiS6326Mode m{};
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    EXPECT_EQ(SiS6326_BuildMode(&t, &m, why, sizeof why), 0);
    EXPECT_STREQ(why, "pixel clock: not a finite number of MHz");
  }
}

}  // namespace
}  // namespace lowscan
