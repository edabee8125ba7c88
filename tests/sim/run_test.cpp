// lowscan-sim run as a user runs it: the driver's log, the measured summary,
// the fallbacks it reports and the bus transcript.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lowscan/model.h"
#include "sis6326.h"
#include "support/chip_test.h"

#include "sim_process.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

#ifdef LOWSCAN_SIM_PATH

using namespace lowscan::test::sim;

// Compares with a file under golden/; LOWSCAN_UPDATE_GOLDEN=1 rewrites it instead.
void expectGolden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(LOWSCAN_SIM_GOLDEN_DIR) + "/" + name;
  if (std::getenv("LOWSCAN_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << actual;
    GTEST_SKIP() << "rewrote " << path;
  }
  EXPECT_EQ(slurp(path), actual) << "golden file " << path;
}

// ---------------------------------------------------------------- the main job

TEST(SimRun, DefaultRunShowsTheDriversLogThenTheMeasuredSummary) {
  const Outcome o = runSim({});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  expectGolden("default.txt", o.out);
}

TEST(SimRun, CatalogueTableMeasuresEveryMode) {
  const Outcome o = runSim({"--list"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  expectGolden("list.txt", o.out);
}

struct SummaryCase {
  std::vector<std::string> args;
  int status;
  std::vector<std::string> shown;  // lines or parts of lines the output holds
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << joined(c.args); }

class SimSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SimSummary, ShowsWhatTheChipDoes) {
  const SummaryCase& c = GetParam();
  const Outcome o = runSim(c.args);
  EXPECT_EQ(o.status, c.status) << joined(c.args);
  EXPECT_EQ(o.err, "");
  for (const std::string& s : c.shown) EXPECT_THAT(o.out, HasSubstr(s)) << joined(c.args);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SimSummary,
    ::testing::Values(
        // The two 24 kHz modes that share a size with a 15 kHz one.
        SummaryCase{{"--size", "400x304", "--24khz"}, 0, {"  mode           400x304h, 24 kHz class\n"}},
        SummaryCase{{"--mode", "400x304"}, 0, {"  mode           400x304, 15 kHz class\n", "16.499 kHz"}},
        SummaryCase{{"--mode", "368x288h"}, 0, {"  mode           368x288h, 24 kHz class\n"}},
        // The exact search misses and the host's picture picks the mode.
        SummaryCase{{"--size", "288x224", "--display", "288x224"},
                    0,
                    {"sis6326: Unsupported 288x224 @ 0Hz mode\n", "sis6326: Using 288x240 @ 60.00Hz\n",
                     "  mode           288x240, 15 kHz class\n"}},
        // Centring offset 4: the start would move 6 pixels into the picture at x 10; the
        // enhanced mode's 4-byte address units keep 4 of them, so the picture shows 2 later.
        SummaryCase{{"--size", "320x240", "--display", "312x240", "--offset", "10,0"},
                    0,
                    {"  start address  0x00000004, moved from the host's 0x00000000 by 0 lines and 4 pixels\n",
                     "shows at column 6, line 0: margins left 6, right 2, top 0, bottom 0\n"}},
        // A shift beyond the margin stops 8 pixels before the blank end.
        SummaryCase{{"--center-x", "100"}, 0, {"sis6326: center_x 56\n", "  sync at        728-784 "}},
        SummaryCase{{"--center-y", "-10"}, 0, {"sis6326: center_y -4\n", "243-245\n"}},
        // A selector: two classes decoded, size from the (empty) host picture.
        SummaryCase{{"--selector", "2415", "--display", "200x200"},
                    0,
                    {"sis6326: use 15KHz\nsis6326: use 24KHz\n", "  mode           320x240, 15 kHz class\n"}},
        SummaryCase{{"--selector", "31"},
                    1,
                    {"sis6326: use 31KHz\n", "  driver         no catalogue mode fits the request; nothing set\n",
                     "  on the wire    640x480, not a catalogue mode (the host's mode)\n", "31.321 kHz",
                     "  selector       31: the catalogue has no 31 kHz modes, so no mode can be set\n"}},
        SummaryCase{{"--selector", "931535", "--display", "320x240"},
                    0,
                    {"  mode           320x240, 15 kHz class\n",
                     "  selector       931535: the catalogue has no 35 kHz, over-31 kHz modes; only its 15 and 24 kHz "
                     "classes can set one\n"}},
        SummaryCase{{"--selector", "7"},
                    1,
                    {"  selector       7 names no frequency class (two digits each: 15 24 31 35 93), so no mode can "
                     "be set\n"}},
        // Sizes as people write them.
        SummaryCase{{"--size", "320X240"}, 0, {"  mode           320x240, 15 kHz class\n"}},
        SummaryCase{{"--mode", "400X304H"}, 0, {"  mode           400x304h, 24 kHz class\n"}},
        SummaryCase{{"--size", "320\u00d7240", "--display", "312\u00d7240"},
                    0,
                    {"  mode           320x240, 15 kHz class\n", "  picture        312x240 at 0,0 in display memory\n"}},
        // Report only: the chip keeps the host's 31 kHz mode and is never masked.
        SummaryCase{{"--info-only", "--threshold-high"},
                    0,
                    {"sis6326: Threshold High 6 -> 7\n", "  driver         report and tuning only; no mode set\n",
                     "  interrupts     never masked\n"}},
        SummaryCase{{"--flip", "10,3", "--size", "320x240", "--display", "312x240", "--offset", "10,0"},
                    0,
                    {"  flip 10,3      flip address 0x00000790, flipping on, ", "  flipping       off at the end\n"}}));

// ---------------------------------------------------------------- honest fallbacks

struct FallbackCase {
  std::vector<std::string> args;
  int status;
  std::vector<std::string> shown;     // whole lines of the summary
  std::vector<std::string> notShown;  // starts of lines it must not have
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << joined(c.args); }

class SimFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(SimFallback, SaysWhatTheDriverDidInsteadOnItsOwnLine) {
  const FallbackCase& c = GetParam();
  const Outcome o = runSim(c.args);
  EXPECT_EQ(o.status, c.status);
  const std::vector<std::string> all = lines(o.out);
  for (const std::string& s : c.shown) EXPECT_THAT(all, ::testing::Contains(s));
  for (const std::string& s : c.notShown) EXPECT_EQ(lineStarting(o.out, s), "") << s;
}

INSTANTIATE_TEST_SUITE_P(
    Summary, SimFallback,
    ::testing::Values(
        // No 800x600 mode: the automatic list's first row, keyed 224x240, sets 320x240.
        FallbackCase{{"--size", "800x600"},
                     1,
                     {"sis6326: Using 224x240 @ 60.00Hz",
                      "  list key       the log's \"Using 224x240\" is the automatic list's key; the mode set is 320x240",
                      "  smaller mode   asked for 800x600; no mode of that size, so the driver set 320x240, which is "
                      "smaller"},
                     {}},
        FallbackCase{{"--size", "800x600", "--display", "640x480"},
                     1,
                     {"  smaller mode   asked for 800x600; no mode of that size, so the driver set 640x480, which is "
                      "smaller"},
                     {"  list key"}},
        // A larger mode than asked for is no fallback to report.
        FallbackCase{{"--size", "288x224", "--display", "288x224"}, 0, {}, {"  smaller mode", "  list key"}},
        FallbackCase{{"--size", "320x240", "--display", "336x256"},
                     1,
                     {"  picture cut    the host's 336x256 picture does not fit the mode: 8 columns at the left, 8 "
                      "columns at the right, 8 lines at the top, 8 lines at the bottom are not shown"},
                     {}},
        FallbackCase{{"--size", "320x240", "--display", "320x250"},
                     1,
                     {"  picture cut    the host's 320x250 picture does not fit the mode: 5 lines at the top, 5 lines "
                      "at the bottom are not shown"},
                     {}},
        FallbackCase{{"--size", "320x240", "--display", "312x240", "--offset", "10,0"}, 0, {}, {"  picture cut"}},
        // Clamped centring: what was asked and what the driver applied.
        FallbackCase{{"--center-x", "100", "--center-y", "-10"},
                     0,
                     {"  centring x     asked 100, applied 56: the driver keeps the sync 8 pixels inside the blanking",
                      "  centring y     asked -10, applied -4: the driver keeps the sync 1 line inside the blanking"},
                     {}},
        FallbackCase{{"--center-x", "8"}, 0, {"  centring x     asked 8, applied 8"}, {"  centring y"}},
        FallbackCase{{"--info-only", "--center-x", "8"}, 0, {}, {"  centring"}}));

// The flip registers hold 20 bits of the mode's address unit; a page beyond
// them is said, with the address the chip was left with.
TEST(SimFallback, AFlipBeyondTheAddressRegistersIsReported) {
  const Outcome o = runSim({"--flip", "0,4000"});
  ASSERT_EQ(o.status, 0);
  const std::string flip = lineStarting(o.out, "  flip 0,4000 ");
  unsigned held = 0;
  ASSERT_EQ(std::sscanf(flip.c_str(), "  flip 0,4000 flip address 0x%x", &held), 1) << flip;
  const unsigned page = 4000 * 640;  // 640 bytes a line of the frame
  const std::string beyond = lineStarting(o.out, "                 the page is at ");
  if (held == page) {
    EXPECT_EQ(beyond, "");
  } else {
    unsigned at = 0, mib = 0, shown = 0;
    ASSERT_EQ(std::sscanf(beyond.c_str(),
                          "                 the page is at 0x%x, beyond the %u MiB the flip address registers reach: "
                          "the chip shows 0x%x instead",
                          &at, &mib, &shown),
              3)
        << o.out;
    EXPECT_EQ(at, page);
    EXPECT_GE(page, mib << 20);
    EXPECT_EQ(shown, held);
    EXPECT_EQ(held, page % (mib << 20));
  }
}

// The stand-alone program's console lines come before detection; only the
// number of words counts, so five behave as three.
TEST(SimRun, ArgsRunAsTheStandAloneProgram) {
  const Outcome one = runSim({"--args", "1"});
  EXPECT_EQ(one.status, 0);
  EXPECT_THAT(one.out, StartsWith("Change Threshold\n15.75KHz: "));
  EXPECT_THAT(one.out, HasSubstr("sis6326: Threshold Low 3 -> 2\n"));
  EXPECT_THAT(one.out, ::testing::Not(HasSubstr("PCI Burst")));

  const Outcome three = runSim({"--args", "3"});
  EXPECT_THAT(three.out, StartsWith("Change Threshold\nEnable_PCI_burst_write_zero_wait\n"
                                    "DRAM_controller_one_cycle_write_enable\n15.75KHz: "));
  EXPECT_THAT(three.out, HasSubstr("sis6326: PCI Burst write zero-wait enabled\n"));
  // The card has one-cycle writes on already (SR34 81h): nothing to write, nothing to say.
  EXPECT_THAT(three.out, ::testing::Not(HasSubstr("sis6326: DRAM controller one cycle write enable\n")));
  EXPECT_EQ(runSim({"--args", "5"}).out, three.out);
}

// The transcript as printed, between its heading and the summary.
std::string printedTranscript(const std::string& out) {
  const std::string head = "\nlowscan-sim: bus transcript of the run\n";
  const size_t from = out.find(head);
  const size_t to = out.find("\nlowscan-sim: measured on the simulated SiS 6326\n");
  if (from == std::string::npos || to == std::string::npos) return "";
  return out.substr(from + head.size(), to - from - head.size());
}

// The raw transcript printed is the chip's own: the same run made here on a
// model of the same configuration gives the same text.
TEST(SimRun, RawTraceIsTheChipsTranscript) {
  const Outcome o = runSim({"--trace=raw"});
  ASSERT_EQ(o.status, 0);
  const std::string printed = printedTranscript(o.out);

  lowscan::SiS6326Model::Config config;
  config.beam = lowscan::SiS6326Model::BeamClock::Timed;
  config.accessCostUs = 1.0;
  lowscan::SiS6326Model chip(config);
  lowscan::test::restoreInitialState();
  lowscan::test::CapturedStream log;
  errorlog = log.stream();  // the log's getters make bus traffic of their own
  lowscan::Platform* previous = lowscan::setPlatform(&chip);
  ASSERT_EQ(detectSiS6326(), 1);
  setSiS6326_15KHz();
  resetSiS6326_15KHz();
  lowscan::setPlatform(previous);
  lowscan::test::restoreInitialState();

  EXPECT_EQ(printed, chip.transcriptText());
  EXPECT_THAT(printed, StartsWith("int 1A "));
  EXPECT_THAT(printed, HasSubstr("\nmask\n"));
  EXPECT_THAT(printed, HasSubstr("\nunmask\n"));
}

// Named: the unlock, the CRTC's protection, Misc, the settle delay's polls of
// Input Status 1 and a flip's wait for sync, each one line.
TEST(SimRun, TraceNamesTheRegisters) {
  const Outcome o = runSim({"--trace", "--flip", "0,0"});
  ASSERT_EQ(o.status, 0);
  const std::vector<std::string> named = lines(printedTranscript(o.out));
  for (const char* line : {"SR05 = 86", "CR11 = 0C", "Misc = EF", "SR2B = 5E", "Input Status 1 reads 01 x524288"})
    EXPECT_THAT(named, ::testing::Contains(line));
  EXPECT_THAT(named, ::testing::Contains(::testing::MatchesRegex("CR20 CR1C CR1D: lines [0-9]+\\.\\.247 x[0-9]+")));
  EXPECT_THAT(o.out, Not(HasSubstr("\nout 3D4 ")));
  EXPECT_EQ(runSim({"--trace=named"}).err,
            "lowscan-sim: --trace: 'named' is not a form of the transcript (only 'raw')\n"
            "Try 'lowscan-sim --help' for more information.\n");
}

#else

TEST(SimRun, NeedsTheTool) { GTEST_SKIP() << "lowscan-sim is not built (LOWSCAN_BUILD_TOOLS=OFF)"; }

#endif

}  // namespace
