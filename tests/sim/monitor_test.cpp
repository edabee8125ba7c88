// lowscan-sim with a monitor range: the exit status and the monitor report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_process.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

#ifdef LOWSCAN_SIM_PATH

using namespace lowscan::test::sim;

// ---------------------------------------------------------------- monitor ranges

struct MonitorCase {
  std::vector<std::string> args;
  int status;
  std::string result;  // the result line
};

void PrintTo(const MonitorCase& c, std::ostream* os) { *os << joined(c.args); }

class SimMonitor : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(SimMonitor, LimitsDecideTheExitStatus) {
  const MonitorCase& c = GetParam();
  const Outcome o = runSim(c.args);
  EXPECT_EQ(o.status, c.status) << joined(c.args);
  EXPECT_EQ(lineStarting(o.out, "  result  "), c.result) << o.out;
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, SimMonitor,
    ::testing::Values(
        MonitorCase{{"--mode", "640x480i", "--monitor", "arcade_15"}, 0, "  result         640x480i fits arcade_15"},
        MonitorCase{{"--mode", "640x480i", "--monitor", ARCADE_15}, 0, "  result         640x480i fits the given range"},
        // The default mode on the TV presets: within the default 1 % tolerance.
        MonitorCase{{"--monitor", "ntsc"},
                    0,
                    "  result         640x480i is near ntsc: +0.3 % line rate, +0.11 % field rate, within the tolerance"},
        MonitorCase{{"--mode", "640x480i", "--monitor", "GENERIC_15"},
                    0,
                    "  result         640x480i is near generic_15: +0.2 % line rate, within the tolerance"},
        MonitorCase{{"--mode", "640x480i", "--monitor", "generic_15", "--tolerance", "0"},
                    1,
                    "  result         640x480i is out of generic_15: line rate"},
        MonitorCase{{"--mode", "640x480i", "--monitor", "generic_15", "--tolerance", "1.9e-1"},
                    1,
                    "  result         640x480i is out of generic_15: line rate"},
        MonitorCase{{"--mode", "640x480i", "--monitor", "generic_15", "--tolerance", "0.2"},
                    0,
                    "  result         640x480i is near generic_15: +0.2 % line rate, within the tolerance"},
        MonitorCase{{"--mode", "512x384", "--monitor", "arcade_25", "--tolerance", "0"},
                    1,
                    "  result         512x384 is out of arcade_25: line rate"},
        MonitorCase{{"--mode", "400x304", "--monitor", "pal"},
                    1,
                    "  result         400x304 is out of pal: line rate, field rate, active lines"},
        // A polarity other than the monitor's is a warning only.
        MonitorCase{{"--mode", "320x240", "--monitor", "m3129"}, 0, "  result         320x240 fits m3129"},
        // Multi-sync: a signal fits if it fits one range.
        MonitorCase{{"--mode", "512x384", "--monitor", "arcade_15", "--monitor", "arcade_25"},
                    0,
                    "  result         512x384 is near arcade_15 + arcade_25: -0.25 % line rate, within the tolerance"},
        MonitorCase{{"--mode", "400x304h", "--monitor", std::string("crt_range0 ") + ARCADE_15 + "; arcade_25"},
                    1,
                    "  result         400x304h is out of the given range: line rate, active lines"},
        MonitorCase{{"--mode", "512x384", "--monitor", "arcade_15_25_31"},
                    0,
                    "  result         512x384 is near arcade_15_25_31: -0.25 % line rate, within the tolerance"},
        // A mode of the user's own timing is checked as measured.
        MonitorCase{{"--timing", MODELINE_384x224, "--monitor", "arcade_15"},
                    0,
                    "  result         384x224 fits arcade_15"},
        // 15624.998 Hz: a hair below the range, near; out when strict.
        MonitorCase{{"--timing", "12.5 640 664 720 800 480 488 494 525 Interlace", "--monitor", "generic_15"},
                    0,
                    "  result         640x480i is near generic_15: -0.00 % line rate, within the tolerance"},
        MonitorCase{{"--timing", "12.5 640 664 720 800 480 488 494 525 Interlace", "--monitor", "generic_15",
                     "--tolerance", "0"},
                    1,
                    "  result         640x480i is out of generic_15: line rate"}));

// The monitor section of an output.
std::string monitorSection(const std::string& out) {
  const size_t at = out.find("\nmonitor ");
  return at == std::string::npos ? "" : out.substr(at);
}

std::vector<std::string> linesStarting(const std::string& out, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& l : lines(out))
    if (l.rfind(prefix, 0) == 0) found.push_back(l);
  return found;
}

TEST(SimMonitorReport, EachLimitHasItsVerdictAndDistance) {
  const std::string o = monitorSection(runSim({"--mode", "512x384", "--monitor", "arcade_25"}).out);
  EXPECT_THAT(o, StartsWith("\nmonitor arcade_25: 24960-24960, 49.5-65, 0.8, 4, 3.2, 0.08, 0.2, 1, 0, 0, 384, 400, "
                            "768, 800\n  tolerance      1% on the line and field rates\n"));
  EXPECT_EQ(lineStarting(o, "  line rate "),
            "  line rate       24898.04 Hz        24960.00 Hz            -61.96 Hz (-0.248%)    near");
  EXPECT_EQ(lineStarting(o, "  active lines"),
            "  active lines    384 progressive    384-400                0                      fits");
  EXPECT_EQ(lineStarting(o, "  h sync pulse"), "  h sync pulse    5.020 us           4.000 us");
  const std::string multi = monitorSection(runSim({"--mode", "640x480i", "--monitor", "arcade_31; arcade_15"}).out);
  EXPECT_THAT(multi, StartsWith("\nmonitor the given range: 2 ranges; range 2 suits this signal best: 15625-16200, "));
  const std::string none = monitorSection(runSim({"--mode", "640x480i", "--monitor", "arcade_31"}).out);
  EXPECT_EQ(lineStarting(none, "  active lines"),
            "  active lines    480 interlaced     none                   +480 lines             out");
}

// Hints say by how much and what would bring the signal in.
TEST(SimMonitorReport, HintsComeFromTheNumbers) {
  const Outcome strict = runSim({"--mode", "640x480i", "--monitor", "generic_15", "--tolerance", "0"});
  EXPECT_EQ(linesStarting(monitorSection(strict.out), "  hint  "),
            (std::vector<std::string>{
                "  hint           line rate 0.195 % above 15750.00 Hz; --tolerance 0.2 takes it",
                // Of d9800 and d9400, which share their ranges, only the first is named.
                "  hint           presets this signal fits: arcade_15, arcade_15ex, arcade_15_25, arcade_15_31 and "
                "9 more",
                "  hint           --generate 640x480 makes a mode of this size within the monitor's range",
                // 72 pixels of back porch, 101 preferred; the sync has 24 pixels before it, 16 of them usable.
                "  hint           --center-x -16 brings the h back porch nearest the monitor's 8.000 us (to 6.971 us; "
                "the blanking lets the sync move no further earlier)",
                "  hint           --center-y -2 puts the v back porch at the monitor's 1.024 ms"}));
  // Tried on the chip: the sync end keeps whole characters, so the porch
  // moves 8 pixels a step (72 -> 56 for the 59 pixels ntsc prefers).
  const Outcome ntsc = runSim({"--mode", "640x480i", "--monitor", "ntsc"});
  EXPECT_THAT(ntsc.out, HasSubstr("  hint           --center-x 16 brings the h back porch nearest the monitor's "
                                  "4.700 us (to 4.436 us; the nearest in the chip's steps of 8 pixels)\n"));
  // A single line rate no clock meets exactly: no mode generated for it
  // would fit either, so none is promised.
  const Outcome point = runSim({"--generate", "320x256@50", "--monitor", "pal", "--tolerance", "0"});
  EXPECT_THAT(point.out, HasSubstr("  hint           line rate "));
  EXPECT_THAT(point.out, Not(HasSubstr("makes a mode of this size")));
  // The hint counts the shift already asked for.
  const Outcome centred = runSim({"--mode", "640x480i", "--monitor", "generic_15", "--center-y", "-2"});
  EXPECT_THAT(centred.out, Not(HasSubstr("--center-y")));
  EXPECT_THAT(centred.out, HasSubstr("  hint           line rate 0.195 % above 15750.00 Hz, within the 1 % tolerance "
                                     "(it needs 0.2; --tolerance 0 makes it out)\n"));
  // Lines are the size: no tolerance and no generated mode brings them in.
  const std::string size = monitorSection(runSim({"--mode", "400x304", "--monitor", "arcade_15"}).out);
  EXPECT_THAT(size, HasSubstr("  hint           active lines: 16 more than the 288 progressive lines the monitor "
                               "takes\n"));
  EXPECT_THAT(size, HasSubstr("  hint           line rate 1.85 % above 16200.00 Hz; --tolerance 1.9 takes it\n"));
  EXPECT_THAT(size, Not(HasSubstr("--generate")));
  const std::string polarity = monitorSection(runSim({"--mode", "320x240", "--monitor", "m3129"}).out);
  EXPECT_EQ(lineStarting(polarity, "  hsync polarity"),
            "  hsync polarity  negative           positive               -                      warning");
  EXPECT_THAT(polarity, HasSubstr("\n  warning        vsync polarity negative, the monitor prefers positive (a mode "
                                  "generated for it uses its polarity)\n"));
}

TEST(SimMonitorReport, ListShowsTheVerdictAndDistanceOfEveryMode) {
  const Outcome o = runSim({"--list", "--monitor", "generic_15"});
  EXPECT_EQ(o.status, 0);
  EXPECT_THAT(lineStarting(o.out, "640x480i "), ::testing::EndsWith("  near +0.2 % line rate"));
  EXPECT_THAT(lineStarting(o.out, "320x240 "), ::testing::EndsWith("  near +0.2 % line rate"));
  EXPECT_THAT(lineStarting(o.out, "400x304 "), ::testing::EndsWith("  out +4.8 % line rate, +16 active lines"));
  EXPECT_THAT(lineStarting(o.out, "512x384 "), ::testing::EndsWith("  out +58 % line rate, +96 active lines"));
  const Outcome fits = runSim({"--list", "--monitor", "arcade_15"});
  EXPECT_THAT(lineStarting(fits.out, "640x480i "), ::testing::EndsWith("  fits"));
  // No catalogue mode fits a 31 kHz monitor.
  EXPECT_EQ(runSim({"--list", "--monitor", "arcade_31"}).status, 1);
}

#endif

}  // namespace
