// Setting modes of the host's own timing on the simulated chip: what the
// chip then generates, decoded by the model, against what the build said it
// would; the programming shared with the catalogue path; flipping and the
// sync wait on such a mode; and refusals that reach no port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "modes/modes.h"
#include "sis6326_timing.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

SiS6326Timing Parse(const char* modeline) {
  SiS6326Timing t{};
  char why[SIS6326_TIMING_ERROR_SIZE] = "";
  EXPECT_EQ(SiS6326_ParseModeline(modeline, &t, why, sizeof why), 1) << why;
  return t;
}

SiS6326Mode Build(const SiS6326Timing& t) {
  SiS6326Mode m{};
  char why[SIS6326_TIMING_ERROR_SIZE] = "";
  EXPECT_EQ(SiS6326_BuildMode(&t, &m, why, sizeof why), 1) << why;
  return m;
}

class CustomModeTest : public test::ChipTest {
 protected:
  void SetUp() override {
    test::ChipTest::SetUp();
    chip.setCrtc(0x0C, 0x04);  // the host's start address: 0x1000 (4-byte units)
  }
};

TEST_F(CustomModeTest, TheChipGeneratesTheBuiltTiming) {
  struct Case {
    const char* modeline;
    int hBlankStart, hBlankEnd, vBlankStart, vBlankEnd;  // as the model decodes them
  };
  const Case cases[] = {
      // 384x224 at 59.6 Hz: the catalogue's borders, one character and two
      // lines, where they leave the sync room to move a step either way: its
      // front porch of two characters gives the blank start up
      {"Modeline \"384x224\" 7.8 384 400 432 496 224 235 238 264 -HSync -VSync", 384, 488, 226, 262},
      // a three-character front porch keeps the border; a two-line back porch
      // takes the vertical one
      {"7.8 384 408 432 496 224 235 238 240", 392, 488, 226, 240},
      // no porches at all: the blank starts at the display end and ends at the total
      {"6.4 320 320 352 352 224 224 227 227 +HSync +VSync", 320, 352, 224, 227},
      // a horizontal blank too long for six bits: it starts later to end where it should
      {"5.0 256 600 640 1024 240 244 247 263", 504, 1016, 242, 261},
      // interlaced 640x480 at 12.5 MHz: a frame total of 525 is 262 lines a field
      {"12.5 640 664 720 800 480 488 494 525 Interlace", 648, 792, 242, 260},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modeline);
    chip.powerOn();
    chip.setSeq(0x05, 0x86);
    chip.setCrtc(0x0C, 0x04);  // start address 0x1000 in 4-byte units
    const SiS6326Mode m = Build(Parse(c.modeline));
    ASSERT_EQ(SiS6326_SetMode(&m), 1);
    const ModelTiming t = chip.timing();
    const SiS6326Timing& a = m.achieved;
    const int f = a.interlace ? 2 : 1;
    EXPECT_NEAR(t.pixelClockMHz, a.pixel_clock, 1e-9);
    EXPECT_EQ(t.hDispEnd, a.h_display);
    EXPECT_EQ(t.hSyncStart, a.h_sync_start);
    EXPECT_EQ(t.hSyncEnd, a.h_sync_end);
    EXPECT_EQ(t.hTotal, a.h_total);
    EXPECT_EQ(t.vDispEnd * f, a.v_display);
    EXPECT_EQ(t.vSyncStart * f, a.v_sync_start);
    EXPECT_EQ(t.vSyncEnd * f, a.v_sync_end);
    EXPECT_EQ(t.vTotal * f + f - 1, a.v_total);  // 2N + 1 for an interlaced frame
    EXPECT_EQ(t.interlaced, a.interlace != 0);
    EXPECT_EQ(t.hSyncNegative, a.hsync_negative != 0);
    EXPECT_EQ(t.vSyncNegative, a.vsync_negative != 0);
    EXPECT_EQ(t.hBlankStart, c.hBlankStart);
    EXPECT_EQ(t.hBlankEnd, c.hBlankEnd);
    EXPECT_EQ(t.vBlankStart, c.vBlankStart);
    EXPECT_EQ(t.vBlankEnd, c.vBlankEnd);
    EXPECT_NEAR(t.lineRateKHz, m.misc.hfreq, 1e-9);
    EXPECT_NEAR(t.fieldRateHz, m.misc.vfreq, 1e-9);
    EXPECT_TRUE(t.signalGenerated);
    EXPECT_TRUE(t.flipEnabled);
    EXPECT_EQ(VSyncStartLine, t.vSyncStart);
  }
}

// One programming sequence for both kinds of mode: a catalogue row handed in
// as a mode of the host's own makes the same bus traffic as the catalogue
// mode set, centring and picture offsets included.
TEST_F(CustomModeTest, ACatalogueModeSetEitherWayMakesTheSameTraffic) {
  const ModeListEntry* row = SiS6326LIST;
  for (; row->width; ++row)
    if (row->misc->width == 384 && row->misc->height == 240) break;
  ASSERT_TRUE(row->width);
  SiS6326Mode m{};
  for (int i = 0; i < CRTC_TABLE_ENTRIES; ++i) m.crtc[i] = row->scr[i];
  m.misc = *row->misc;

  logOn();
  _gfx_width = 384;
  _gfx_height = 240;
  gfx_display_columns = 320;
  gfx_display_lines = 224;
  center_x = 8;
  center_y = -2;
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  const std::string catalogueBus = takeTrace();
  const std::string catalogueLog = logText();
  const ModelTiming catalogueTiming = chip.timing();
  log.clear();
  chip.powerOn();
  chip.setSeq(0x05, 0x86);
  chip.setCrtc(0x0C, 0x04);  // start address 0x1000 in 4-byte units
  chip.clearTranscript();

  ASSERT_EQ(SiS6326_SetMode(&m), 1);
  EXPECT_EQ(trace(), catalogueBus);
  EXPECT_EQ(logText().substr(logText().find("sis6326: misc->hskew")),
            catalogueLog.substr(catalogueLog.find("sis6326: misc->hskew")));
  EXPECT_EQ(chip.timing().startAddress, catalogueTiming.startAddress);
}

TEST_F(CustomModeTest, FlipsAndTheSyncWaitFollowTheCustomMode) {
  SiS6326Model::Config config = test::testConfig();
  config.beam = SiS6326Model::BeamClock::Timed;
  rebuild(config);
  chip.setCrtc(0x0C, 0x04);  // start address 0x1000 in 4-byte units
  chip.setCrtc(0x13, 0x28);  // 320-byte pitch
  gfx_display_columns = 320;
  gfx_display_lines = 224;
  const SiS6326Mode m = Build(Parse("6.4 320 336 368 408 224 235 238 262"));
  ASSERT_EQ(SiS6326_SetMode(&m), 1);
  const ModelTiming t = chip.timing();
  ASSERT_EQ(t.vSyncStart, 235);
  const double fieldUs = 1000.0 / t.fieldRateHz * 1000.0;

  SiS6326_VSync();
  EXPECT_EQ(chip.lineCounter(), 235);
  double start = chip.timeUs();
  SiS6326_VSync();
  EXPECT_EQ(chip.lineCounter(), 235);
  EXPECT_NEAR(chip.timeUs() - start, fieldUs, 2 * 1000.0 / t.lineRateKHz);

  // A flip shows the pixel at (x, y) of the host's picture, then waits.
  ASSERT_EQ(SiS6326_Flip(16, 8), 0);
  const ModelTiming flipped = chip.timing();
  EXPECT_TRUE(flipped.flipEnabled);
  EXPECT_EQ(flipped.flipAddress, 0x1000u + 8 * 320 + 16);
  EXPECT_EQ(chip.lineCounter(), 235);
  resetSiS6326_15KHz();
  EXPECT_FALSE(chip.timing().flipEnabled);
}

TEST_F(CustomModeTest, RefusalsTouchNoPort) {
  const uint64_t before = chip.portAccesses();
  char why[SIS6326_TIMING_ERROR_SIZE] = "";
  // Beyond the horizontal total register.
  const SiS6326Timing wide = Parse("40 2000 2040 2080 2200 240 244 247 263");
  EXPECT_EQ(SiS6326_SetTiming(&wide, why, sizeof why), 0);
  EXPECT_EQ(std::string(why), "horizontal total 2200: beyond the 2080 pixels the chip's registers hold");
  // A clock outside the fit range.
  const SiS6326Timing slow = Parse("1.0 320 336 368 424 240 244 247 263");
  EXPECT_EQ(SiS6326_SetTiming(&slow, why, sizeof why), 0);
  // A hand-made record whose clock the fit would never choose.
  SiS6326Mode m = Build(Parse("6.7 320 336 368 424 240 244 247 263"));
  for (auto spoil : {+[](SiS6326ModeMisc& r) { r.numerator = 1; }, +[](SiS6326ModeMisc& r) { r.postscaler = 5; },
                     +[](SiS6326ModeMisc& r) { r.denominator = 0; }}) {
    SiS6326Mode bad = m;
    spoil(bad.misc);
    EXPECT_EQ(SiS6326_SetMode(&bad), 0);
  }
  EXPECT_EQ(chip.portAccesses(), before);
  EXPECT_EQ(chip.maskCount(), 0u);
  EXPECT_EQ(trace(), "");

  // A CRTC table with anything but the catalogue's registers in its order
  // (a sequencer write would lock the extensions half-way through the set).
  struct Spoilt {
    int entry;
    RegisterSetting setting;
    const char* reason;
  };
  const Spoilt tables[] = {
      {3, {0x3C4, 0x05, 0x00}, "CRTC table entry 3 writes port 3C4h index 05h, not CR03 at 3D4h"},
      {14, {0x3D4, 0x13, 0x50}, "CRTC table entry 14 writes port 3D4h index 13h, not CR16 at 3D4h"},
      {0, {0x3D4, 0x01, 0x4F}, "CRTC table entry 0 writes port 3D4h index 01h, not CR00 at 3D4h"},
      {11, {0x3B4, 0x11, 0x09}, "CRTC table entry 11 writes port 3B4h index 11h, not CR11 at 3D4h"},
      {5, {0x103D4, 0x05, 0x08}, "CRTC table entry 5 writes port 103D4h index 05h, not CR05 at 3D4h"},
  };
  logOn();
  for (const Spoilt& t : tables) {
    SCOPED_TRACE(t.reason);
    SiS6326Mode bad = m;
    bad.crtc[t.entry] = t.setting;
    log.clear();
    EXPECT_EQ(SiS6326_SetMode(&bad), 0);
    const std::string line = std::string("sis6326: mode refused: ") + t.reason +
                             " (a table writes CR00-CR09, CR10, CR11, CR12, CR15, CR16 in this order)\n";
    EXPECT_EQ(logText(), line);
    EXPECT_EQ(SiS6326_CheckMode(&bad, why, sizeof why), 0);
    EXPECT_EQ(std::string(why) + "\n", line.substr(std::string("sis6326: mode refused: ").size()));
  }
  errorlog = nullptr;
  EXPECT_EQ(chip.portAccesses(), before);
  EXPECT_EQ(chip.maskCount(), 0u);

  // Every catalogue table is a good table of a host's own.
  for (const ModeListEntry* row = SiS6326LIST; row->width; ++row) {
    SiS6326Mode own{};
    std::copy(row->scr, row->scr + CRTC_TABLE_ENTRIES, own.crtc);
    own.misc = *row->misc;
    EXPECT_EQ(SiS6326_CheckMode(&own, why, sizeof why), 1) << row->width << "x" << row->height << ": " << why;
  }

  // The same timing made good is set.
  EXPECT_EQ(SiS6326_SetMode(&m), 1);
  EXPECT_GT(chip.portAccesses(), before);
}

}  // namespace
}  // namespace lowscan
