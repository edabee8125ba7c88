// A host's whole session, as the host API offers it, on a chip as a program
// finds it (locked extended registers, a beam that runs on its own clock):
// detection, mode set, flips and sync waits, reset.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

constexpr auto* Lines = &test::splitLines;

class HostRunTest : public test::ChipTest {
 protected:
  void SetUp() override {
    test::ChipTest::SetUp();
    SiS6326Model::Config config;  // locked, timed beam
    config.transcript = false;
    rebuild(config);
  }
};

TEST_F(HostRunTest, DefaultSessionLogsInOrderAndFlipsPagesOfTheMode) {
  logOn();
  ASSERT_EQ(detectSiS6326(), 1);
  const size_t detectionEnd = logText().size();
  ASSERT_EQ(setSiS6326_15KHz(), 1);

  // Detection lines first, then the mode set's, each line with its prefix.
  const std::vector<std::string> detection = Lines(logText().substr(0, detectionEnd));
  const std::vector<std::string> modeSet = Lines(logText().substr(detectionEnd));
  ASSERT_FALSE(detection.empty());
  for (const std::string& line : detection) EXPECT_EQ(line.rfind("15.75KHz: ", 0), 0u) << line;
  ASSERT_GE(modeSet.size(), 8u);
  for (const std::string& line : modeSet) EXPECT_EQ(line.rfind("sis6326: ", 0), 0u) << line;
  EXPECT_EQ(modeSet[0], "sis6326: _gfx_width.... 640");
  EXPECT_EQ(modeSet[2], "sis6326: misc->hskew.. 0");
  EXPECT_EQ(modeSet[6], "sis6326: y................... 480");
  EXPECT_EQ(modeSet[7], "sis6326: MCLK:");

  const ModelTiming mode = chip.timing();
  EXPECT_EQ(mode.hDispEnd, 640);
  EXPECT_EQ(mode.vDispEnd, 240);
  EXPECT_TRUE(mode.interlaced);
  EXPECT_NEAR(mode.lineRateKHz, 15.78, 0.01);

  // Two pages, each shown at the start of a sync; flipping writes no log.
  const std::string beforeFlips = logText();
  EXPECT_EQ(SiS6326_Flip(0, 240), 0);
  EXPECT_EQ(chip.timing().flipAddress, mode.startAddress + 240 * 640);
  EXPECT_EQ(chip.lineCounter(), 247);
  EXPECT_EQ(SiS6326_Flip(0, 0), 0);
  EXPECT_EQ(chip.timing().flipAddress, mode.startAddress);
  SiS6326_VSync();
  EXPECT_EQ(chip.lineCounter(), 247);
  EXPECT_GE(SiS6326_GetCurrentScanLine(), 0);
  EXPECT_EQ(logText(), beforeFlips);

  resetSiS6326_15KHz();
  EXPECT_FALSE(chip.timing().flipEnabled);
  EXPECT_EQ(chip.timing().hDispEnd, 640);  // the mode stays on the screen
  EXPECT_FALSE(chip.interruptsMasked());
}

TEST_F(HostRunTest, HostPictureIsCentredInTheModeChosenForIt) {
  // A 320 by 224 picture drawn 16 lines down a 640-byte-pitch buffer.
  _gfx_width = 0;
  _gfx_height = 0;
  gfx_display_columns = 320;
  gfx_display_lines = 224;
  gfx_yoffset = 16;
  logOn();
  ASSERT_EQ(detectSiS6326(), 1);
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  EXPECT_NE(logText().find("sis6326: Unsupported 320x224 @ 0Hz mode\n"
                           "sis6326: Using 320x240 @ 60.00Hz\n"),
            std::string::npos);
  const ModelTiming t = chip.timing();
  EXPECT_EQ(t.hDispEnd, 320);
  EXPECT_EQ(t.vDispEnd, 240);
  EXPECT_FALSE(t.interlaced);
  // Eight blank lines above the picture: the start moves down 16 - 8 lines.
  EXPECT_EQ(t.startAddress, 8u * 640);
  EXPECT_EQ(SiS6326_Flip(0, 0), 0);
  EXPECT_EQ(chip.timing().flipAddress, 8u * 640);
  EXPECT_EQ(SiS6326_Flip(0, 224), 0);
  EXPECT_EQ(chip.timing().flipAddress, (224u + 8) * 640);
  resetSiS6326_15KHz();
}

TEST_F(HostRunTest, SelectorPicksA24kHzModeAndASecondSetReplacesIt) {
  _gfx_width = 2415;
  gfx_display_columns = 400;
  gfx_display_lines = 304;
  ASSERT_EQ(detectSiS6326(), 1);
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  EXPECT_EQ(chip.timing().vDispEnd, 304);
  EXPECT_NEAR(chip.timing().lineRateKHz, 24.6, 0.01);
  EXPECT_EQ(SiS6326_Flip(0, 0), 0);

  _gfx_width = 15;  // 15 kHz only: the same size in its 15 kHz mode
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  EXPECT_EQ(chip.timing().vDispEnd, 304);
  EXPECT_NEAR(chip.timing().lineRateKHz, 16.5, 0.01);
  EXPECT_EQ(SiS6326_Flip(0, 0), 0);
  resetSiS6326_15KHz();
}

}  // namespace
}  // namespace lowscan
