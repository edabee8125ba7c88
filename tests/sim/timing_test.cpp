// lowscan-sim with a mode of the user's own: modelines, timings and the
// entries of a resident table replayed on the simulated chip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "lowscan/model.h"
#include "resident/record.h"
#include "resident/table.h"
#include "sis6326.h"
#include "sis6326_timing.h"

#include "sim_process.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

#ifdef LOWSCAN_SIM_PATH

using namespace lowscan::test::sim;

// ---------------------------------------------------------------- modelines

TEST(SimModeline, InterlaceInTheXConventionThenTheChipsArithmetic) {
  const std::string interlaced = runSim({"--mode", "640x480i", "--modeline"}).out;
  EXPECT_EQ(lineStarting(interlaced, "Modeline"),
            "Modeline \"640x480_60.00i\" 12.624632 640 672 728 800 480 494 498 527 Interlace -HSync -VSync");
  EXPECT_EQ(lineStarting(interlaced, "# "),
            "# the chip: 263 lines a field at 15.781 kHz, 60.0030 Hz (the modeline's own arithmetic, with the "
            "frame's odd line, gives 59.8891 Hz)");
  const std::string progressive = runSim({"--size", "320x240", "--modeline"}).out;
  EXPECT_EQ(lineStarting(progressive, "Modeline"),
            "Modeline \"320x240_60.00\" 6.312316 320 346 368 400 240 247 249 263 -HSync -VSync");
  EXPECT_EQ(lineStarting(progressive, "# "), "# the chip: 263 lines a frame at 15.781 kHz, 60.0030 Hz");
  EXPECT_EQ(lineStarting(runSim({"--mode", "400x304h", "--modeline", "--modeline-label", "cab 304"}).out, "Modeline"),
            "Modeline \"cab 304\" 12.400567 400 416 480 504 304 342 346 410 -HSync -VSync");
}

// Every catalogue mode's modeline, parsed and built as --timing takes it (as
// an X server takes it: the interlaced total halved, rounding down), gives the
// field total the chip runs; its comment gives the field rate the table measured.
TEST(SimModeline, EachModelineParsedBackGivesTheSameFieldTotal) {
  const Outcome o = runSim({"--list", "--modeline"});
  ASSERT_EQ(o.status, 0);
  std::vector<std::vector<std::string>> rows;  // the table's rows, in order
  for (const std::string& l : lines(o.out)) {
    std::istringstream cols(l);
    std::vector<std::string> words;
    for (std::string w; cols >> w;) words.push_back(w);
    if (words.size() == 20 && words[2] == "kHz") rows.push_back(words);
  }
  ASSERT_EQ(rows.size(), 30u);
  const std::vector<std::string> all = lines(o.out);
  size_t row = 0;
  int interlaced = 0;
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    const std::string& l = all[i];
    if (l.rfind("Modeline", 0) != 0) continue;
    ASSERT_LT(row, rows.size());
    const std::vector<std::string>& r = rows[row++];
    SCOPED_TRACE(l);
    SiS6326Timing t{};
    SiS6326Mode mode{};
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    ASSERT_EQ(SiS6326_ParseModeline(l.c_str(), &t, why, sizeof why), 1) << why;
    ASSERT_EQ(SiS6326_BuildMode(&t, &mode, why, sizeof why), 1) << why;
    const int fieldTotal = std::atoi(r[19].c_str());
    EXPECT_EQ(t.interlace != 0, r[4] == "yes");
    if (t.interlace) {
      ++interlaced;
      EXPECT_EQ(t.v_total, 2 * fieldTotal + 1);
      EXPECT_EQ(t.v_total / 2, fieldTotal);  // as an X server programs it
    }
    EXPECT_EQ(mode.achieved.v_total, t.v_total);
    EXPECT_NEAR(mode.misc.vfreq, std::atof(r[7].c_str()), 0.005);
    double chipHz = 0;
    ASSERT_EQ(std::sscanf(all[i + 1].c_str(), "# the chip: %*d lines a %*s at %*f kHz, %lf Hz", &chipHz), 1)
        << all[i + 1];
    EXPECT_NEAR(chipHz, std::atof(r[7].c_str()), 0.005);
  }
  EXPECT_EQ(row, rows.size());
  EXPECT_EQ(interlaced, 3);
}

// ---------------------------------------------------------------- timings of the user's own

TEST(SimTiming, SetsTheModelineAndShowsRequestedAgainstAchieved) {
  const Outcome o = runSim({"--timing", MODELINE_384x224, "--modeline"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lineStarting(o.out, "  driver "), "  driver         mode set from the given timing");
  EXPECT_EQ(lineStarting(o.out, "  visible area "), "  visible area   384x224");
  EXPECT_EQ(lineStarting(o.out, "  sync at "), "  sync at        400-432                  235-238");
  const size_t at = o.out.find("\ntiming ");
  ASSERT_NE(at, std::string::npos) << o.out;
  EXPECT_EQ(o.out.substr(at, o.out.find("\n\nModeline", at) - at),
            "\ntiming           requested                achieved\n"
            "  refresh        59.5674 Hz               59.5795 Hz, +0.0120 Hz\n"
            "  line rate      15.7258 kHz              15.7290 kHz\n"
            "  pixel clock    7.800000 MHz             7.801572 MHz\n"
            "  horizontal     384 400 432 496          384 400 432 496\n"
            "  vertical       224 235 238 264          224 235 238 264\n"
            "  compromise     pixel clock +0.001572 MHz (the synthesizer's nearest setting)");
  // The achieved mode, as the chip was measured to make it.
  EXPECT_EQ(lineStarting(o.out, "Modeline"), "Modeline \"384x224\" 7.801572 384 400 432 496 224 235 238 264 -HSync -VSync");
}

TEST(SimTiming, TheAchievedModelineGivenBackNeedsNoCompromise) {
  // Its clock, to six decimals, is the synthesizer's setting itself.
  const Outcome o = runSim({"--timing", "7.801572 384 400 432 496 224 235 238 264 -HSync -VSync"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lineStarting(o.out, "  refresh "), "  refresh        59.5795 Hz               59.5795 Hz, +0.0000 Hz");
  EXPECT_EQ(lineStarting(o.out, "  compromise "), "  compromise     none");
}

TEST(SimTiming, ReportOnlySetsNothingAndShowsNoAchievedTiming) {
  const Outcome o = runSim({"--timing", MODELINE_384x224, "--info-only"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lineStarting(o.out, "  driver "), "  driver         report and tuning only; no mode set");
  EXPECT_THAT(o.out, Not(HasSubstr("\ntiming ")));
}

// A resident table checked before it goes to the cabinet: each entry
// replayed on a cold, locked chip after its BIOS mode, judged against the
// table's own monitor. The 101h entry here was recorded on a chip another
// entry had unlocked, so it carries no unlock of its own.
TEST(SimTable, ReplaysAnEntryOnAColdChipAndJudgesIt) {
  using namespace lowscan;
  using namespace lowscan::tool;
  const auto record = [](SiS6326Model& chip, uint16_t biosMode) {
    setPlatform(&chip);
    ResidentMode mode;
    std::string error;
    EXPECT_TRUE(recordBiosModeSet(
        biosMode, [](std::string&) { return detectSiS6326() == 1 && setSiS6326_15KHz() == 1; }, mode, error))
        << error;
    setPlatform(nullptr);
    return mode;
  };
  SiS6326Model chip;
  ResidentTable table;
  table.monitor = "arcade_15";
  table.card = {0x1039, 0x6326, 0x0A};
  table.modes.push_back(record(chip, 0x13));
  table.modes.push_back(record(chip, 0x101));  // the chip still unlocked
  std::string bytes, error;
  ASSERT_TRUE(encodeResidentTable(table, bytes, error)) << error;
  TempDir dir;
  const std::string path = dir.file("LOWSCAN.TBL");
  std::ofstream(path, std::ios::binary) << bytes;

  Outcome o = runSim({"--table", path, "--bios-mode", "13"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.out, StartsWith("lowscan-sim: " + path + ": BIOS mode 13h, a mode set of "));
  EXPECT_THAT(o.out, HasSubstr(" steps, recorded for the card 1039h:6326h revision 0Ah, checked against arcade_15\n"));
  EXPECT_EQ(lineStarting(o.out, "  line rate "), "  line rate      15.781 kHz");
  EXPECT_THAT(o.out, HasSubstr("640x480i fits arcade_15"));

  // Without its unlock the interlace bit and the clock never reach the chip:
  // what the monitor gets is not the 640x480i recorded.
  o = runSim({"--table", path, "--bios-mode", "101h"});
  EXPECT_EQ(lineStarting(o.out, "  mode "), "  mode           640x240");
  EXPECT_EQ(lineStarting(o.out, "  field rate "), "  field rate     59.55 Hz, progressive, 263 lines");

  struct Case {
    std::vector<std::string> words;
    const char* error;
  };
  const Case refused[] = {
      {{"--table", path, "--bios-mode", "12"},
       "lowscan-sim: --bios-mode: " },
      {{"--table", path}, "lowscan-sim: --table needs --bios-mode, the entry to replay\n"},
      {{"--table", path, "--bios-mode", "13", "--size", "320x240"},
       "lowscan-sim: --table replays a recorded entry on a cold chip; it does not take --size\n"},
      {{"--table", dir.file("NONE.TBL"), "--bios-mode", "13"}, "lowscan-sim: --table: cannot read '"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(joined(c.words));
    o = runSim(c.words);
    EXPECT_EQ(o.status, 2);
    EXPECT_THAT(o.err, StartsWith(c.error));
  }
  EXPECT_THAT(runSim({"--table", path, "--bios-mode", "12"}).err,
              HasSubstr("has no entry for BIOS mode 12h (it has 13h 101h)\n"));
}

TEST(SimRun, ReportOnlyStaysReportOnlyWhateverTheProfileHolds) {
  TempDir dir;
  const std::string ini = dir.file("lowscan.ini");
  std::ofstream(ini) << "[profile pacman]\nmode = 400x256\ncenter-x = 8\n";
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--info-only", "--profile", "pacman", "--config", ini},
        std::vector<std::string>{"--config", ini, "--profile", "pacman", "--info-only"}}) {
    SCOPED_TRACE(joined(words));
    const Outcome o = runSim(words);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(lineStarting(o.out, "  driver "), "  driver         report and tuning only; no mode set");
    EXPECT_THAT(o.out, Not(HasSubstr("_gfx_width")));
  }
}

TEST(SimTiming, EveryCompromiseIsNamed) {
  // An even interlaced total: the same 263 lines a field, written as X counts them.
  const Outcome o = runSim({"--timing", "12.5 636 664 720 802 480 488 494 526 Interlace +HSync"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lineStarting(o.out, "  vertical  "), "  vertical       480 488 494 526          480 488 494 527");
  std::vector<std::string> compromises;
  for (const std::string& l : lines(o.out))
    if (l.rfind("  compromise ", 0) == 0) compromises.push_back(l.substr(17));
  EXPECT_THAT(compromises,
              ::testing::ElementsAre("horizontal display end 636 -> 640 (8-pixel character grid)",
                                     "horizontal total 802 -> 800 (8-pixel character grid)",
                                     "vertical total 526 -> 527 (lines a field: N lines a field make a frame total "
                                     "of 2N + 1, as X servers count it)",
                                     ::testing::StartsWith("pixel clock -0.029327 MHz (the line rate kept with the total on the grid")));
  EXPECT_EQ(lineStarting(o.out, "  sync polarity "), "  sync polarity  horizontal positive, vertical negative");
}

#endif

}  // namespace
