// lowscan-sim --generate: a mode made for the monitor and its compromises.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sim_process.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

#ifdef LOWSCAN_SIM_PATH

using namespace lowscan::test::sim;

// ---------------------------------------------------------------- generated modes

// The "generated" table of an output, up to the blank line after it.
std::string generatedSection(const std::string& out) {
  const size_t at = out.find("\ngenerated ");
  return at == std::string::npos ? "" : out.substr(at, out.find("\n\n", at + 1) - at);
}

TEST(SimGenerate, SetsTheModeForTheMonitorAndSaysEachCompromise) {
  const Outcome o = runSim({"--generate", "321x481@60", "--monitor", "arcade_15", "--modeline"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lineStarting(o.out, "  driver "), "  driver         mode set from the generated timing");
  EXPECT_EQ(lineStarting(o.out, "  visible area "), "  visible area   328x482, 241 lines in each field");
  const std::string g = generatedSection(o.out);
  EXPECT_THAT(g, StartsWith("\ngenerated        requested                achieved\n"
                            "  size           321x481                  328x482 interlaced\n"
                            "  refresh        60.0000 Hz               60.0007 Hz, +0.0007 Hz\n"));
  std::vector<std::string> compromises;
  for (const std::string& l : lines(g))
    if (l.rfind("  compromise ", 0) == 0) compromises.push_back(l.substr(17));
  ASSERT_GE(compromises.size(), 4u) << g;
  EXPECT_EQ(compromises[0], "width 321 rounded up to 328, the 8-pixel character grid");
  EXPECT_EQ(compromises[1], "height 481 rounded up to 482: both fields show the same lines");
  EXPECT_EQ(compromises[2], "interlaced: 482 lines are more than the progressive maximum 288");
  EXPECT_THAT(compromises.back(), StartsWith("refresh off by +0.000"));
  EXPECT_EQ(lineStarting(o.out, "  result "), "  result         328x482i fits arcade_15");
  EXPECT_THAT(lineStarting(o.out, "Modeline"), StartsWith("Modeline \"328x482_60.00i\" "));
}

// A 240-line game on a 31 kHz monitor is doubled: the modeline counts the
// picture's lines and says DoubleScan, and --timing takes it back to the
// same signal.
TEST(SimGenerate, ADoubledModeWritesDoubleScanAndTimingReadsItBack) {
  const Outcome o = runSim({"--generate", "320x240@60", "--monitor", "arcade_31", "--modeline"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string line = lineStarting(o.out, "Modeline");
  EXPECT_THAT(line, StartsWith("Modeline \"320x240_60.00d\" "));
  EXPECT_THAT(line, HasSubstr(" 320 336 384 408 240 245 246 262 DoubleScan -HSync -VSync"));
  EXPECT_EQ(lineStarting(o.out, "  result "), "  result         320x480 fits arcade_31");
  const Outcome again = runSim({"--timing", line, "--modeline", "--monitor", "arcade_31"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(lineStarting(again.out, "Modeline"), line);
}

// lowscan.ini's [monitor] tolerance reaches the generator as --tolerance does:
// 256 lines at 58.5 Hz need a line rate 0.03 % above arcade_15's.
TEST(SimGenerate, TheConfigFilesToleranceReachesTheGenerator) {
  TempDir dir;
  const std::string ini = dir.file("lowscan.ini");
  std::ofstream(ini) << "[monitor]\npreset = arcade_15\ntolerance = 1\n";
  const Outcome withFile = runSim({"--generate", "256x256@58.5", "--config", ini});
  ASSERT_EQ(withFile.status, 0) << withFile.err;
  EXPECT_EQ(lineStarting(withFile.out, "  result "),
            "  result         256x256 is near arcade_15: +0.013 % line rate, within the tolerance");
  EXPECT_EQ(runSim({"--generate", "256x256@58.5", "--monitor", "arcade_15", "--tolerance", "1"}).out, withFile.out);
  EXPECT_EQ(runSim({"--generate", "256x256@58.5", "--monitor", "arcade_15"}).status, 1);
}

// A cropped picture is centred in the mode by its own size: 296 lines in 288
// start 4 lines in, 4 lost above and 4 below as the note says.
TEST(SimGenerate, ACroppedPictureIsCentred) {
  const Outcome o = runSim({"--generate", "320x296@50", "--monitor", "arcade_15", "--fallback", "crop"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(generatedSection(o.out), HasSubstr("; 4 lines lost above and 4 below\n"));
  EXPECT_EQ(lineStarting(o.out, "  start address "),
            "  start address  0x00000a00, moved from the host's 0x00000000 by 4 lines and 0 pixels");
}

// A request the monitor cannot take is good input refused: exit 1, the
// reason, no usage line, nothing run.
TEST(SimGenerate, WhatTheMonitorCannotTakeExitsOne) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--generate", "256x256", "--monitor", "arcade_15"},
       "--generate: height 256 at 60.0000 Hz: needs a line rate of at least 16620.00 Hz for the monitor's 1.280 "
       "ms of vertical blanking, above its highest 16200.00 Hz"},
      {{"--generate", "320x200@70.086", "--monitor", "arcade_15", "--exact-refresh"},
       "--generate: refresh 70.0860 Hz: above the monitor's highest field rate 65.00 Hz"},
      {{"--generate", "320x600", "--monitor", "arcade_15_31"},
       "--generate: range 1: height 600: more lines than the monitor's interlaced maximum 576; range 2: height "
       "600: more lines than the monitor's progressive maximum 512, and it takes no interlaced modes"},
  };
  for (const Case& c : cases) {
    const Outcome o = runSim(c.args);
    EXPECT_EQ(o.status, 1) << joined(c.args);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "lowscan-sim: " + c.message + "\n");
  }
}

TEST(SimGenerate, DefaultsToSixtyHertzOnGeneric15) {
  const Outcome o = runSim({"--generate", "320x240"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(generatedSection(o.out), HasSubstr("  refresh        60.0000 Hz               60.0003 Hz, +0.0003 Hz\n"));
  EXPECT_THAT(o.out, HasSubstr("\nmonitor generic_15: 15625-15750,"));
  EXPECT_EQ(lineStarting(o.out, "  result "), "  result         320x240 fits generic_15");
}

#endif

}  // namespace
