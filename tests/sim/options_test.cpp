// lowscan-sim's command line: refusals, long options, help and version, and a
// standard output that cannot be written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/options.h"
#include "sis6326_monitor.h"

#include "sim_process.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

#ifdef LOWSCAN_SIM_PATH

using namespace lowscan::test::sim;

// ---------------------------------------------------------------- bad input

struct BadInput {
  // One element is one word of the command line, so a value with spaces in it, such as a monitor
  // range of 14 fields, still reaches the program as a single argument.
  std::vector<std::string> args;
  // Holds neither the "lowscan-sim: " prefix nor the newline, since the test adds both. Bytes the
  // program escapes are written here in their escaped form, so "\\n" means a backslash and an n in
  // the output.
  std::string message;  // the first line on standard error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadInput. With it a failing case is shown as its command line; without it the struct would be
// dumped as raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << joined(c.args); }

// Empty because a case needs no set-up. The name is what ties the test body below to both tables
// that feed it.
class SimBadInput : public ::testing::TestWithParam<BadInput> {};

// Runs once for each row of both tables. The three checks belong together: the status tells a
// refusal from a failed run, and the two streams show that the refusal is all the program had to
// say.
TEST_P(SimBadInput, OneLineAndTheUsageRunsNothing) {
  const BadInput& c = GetParam();
  const Outcome o = runSim(c.args);
  // A command line that is refused gives 2; a standard output that cannot be written gives 1, as
  // the last test here expects.
  EXPECT_EQ(o.status, 2) << joined(c.args);
  // Nothing may be printed before the whole command line has been checked. With "--list -xh", for
  // example, neither the list nor the help may appear, although both options are valid by
  // themselves.
  EXPECT_EQ(o.out, "");
  // Compared whole, not searched, so an extra warning, a second message or an unescaped control
  // byte fails the case. A change to the wording of a message has to be made in its row too.
  EXPECT_EQ(o.err, "lowscan-sim: " + c.message + "\nTry 'lowscan-sim --help' for more information.\n");
}

// Some rows mark where a rule begins or ends. "--si" can only be --size, so it gets as far as
// asking for a value, while "--center" fits both --center-x and --center-y and is refused. The cut
// of long values counts characters, not bytes: 70 letters are echoed as 64 and "...", and 63
// letters, a two-byte é and a z keep the é as the 64th character, 65 bytes in all, and lose only
// the z. A near miss such as "320x24" earns a suggestion, "123x45" none.
INSTANTIATE_TEST_SUITE_P(
    Options, SimBadInput,
    ::testing::Values(
        BadInput{{"--bogus"}, "unknown or ambiguous option '--bogus'"},
        BadInput{{"--center", "3"}, "unknown or ambiguous option '--center'"},
        BadInput{{"-x"}, "unknown option '-x'"},
        BadInput{{"--list", "-xh"}, "unknown option '-x'"},  // a short option's cluster after a long option
        BadInput{{"-hx"}, "unknown option '-x'"},
        BadInput{{"--help=yes"}, "option '--help' takes no value"},
        BadInput{{"--si"}, "option '--size' needs a value"},
        BadInput{{"--mode", "640x480"}, "--mode: no catalogue mode is named '640x480' (did you mean '640x480i'? see --list)"},
        BadInput{{"--mode", "320x24"}, "--mode: no catalogue mode is named '320x24' (did you mean '320x240'? see --list)"},
        // Echoed values: control characters and stray bytes escaped, long ones cut.
        BadInput{{"--size", "\x1b[31mx240"}, "--size width: '\\x1B[31m' is not a whole number"},
        BadInput{{"--offset", "1\n2"}, "--offset: expected X,Y, got '1\\n2'"},
        BadInput{{"--mode", "a\\b\x9b\xc2\x9b\xe2\x82"}, "--mode: no catalogue mode is named 'a\\\\b\\x9B\\xC2\\x9B\\xE2\\x82' (see --list)"},
        BadInput{{"--mode", "\xc3\xa9t\xc3\xa9"}, "--mode: no catalogue mode is named '\xc3\xa9t\xc3\xa9' (see --list)"},
        BadInput{{"--mode", std::string(70, 'a')}, "--mode: no catalogue mode is named '" + std::string(64, 'a') + "...' (see --list)"},
        BadInput{{"--mode", std::string(63, 'a') + "\xc3\xa9z"},
                 "--mode: no catalogue mode is named '" + std::string(63, 'a') + "\xc3\xa9...' (see --list)"},
        BadInput{{"stray\x07"}, "unexpected argument 'stray\\x07'"},
        BadInput{{"--size"}, "option '--size' needs a value"},
        BadInput{{"--list=yes"}, "option '--list' takes no value"},
        BadInput{{"--size", "0x"}, "--size: expected WIDTHxHEIGHT, got '0x'"},
        BadInput{{"--size", "320"}, "--size: expected WIDTHxHEIGHT, got '320'"},
        BadInput{{"--size", "abcx240"}, "--size width: 'abc' is not a whole number"},
        BadInput{{"--size", "99x240"},
                 "--size width: 99 is out of range (100 to 1500, or 0x0; a frequency-class selector goes with "
                 "--selector)"},
        BadInput{{"--size", "320x0"}, "--size height: 0 is out of range (1 to 2048)"},
        BadInput{{"--selector", "640"}, "--selector: 640 is a mode width, not a selector (use --size)"},
        BadInput{{"--offset", "a,0"}, "--offset x: 'a' is not a whole number"},
        BadInput{{"--offset", "8"}, "--offset: expected X,Y, got '8'"},
        BadInput{{"--offset", "0,-1"}, "--offset y: -1 is out of range (0 to 4096)"},
        BadInput{{"--center-x", "12abc"}, "--center-x: '12abc' is not a whole number"},
        BadInput{{"--center-y", "99999999999"}, "--center-y: 99999999999 is out of range (-2147483648 to 2147483647)"},
        BadInput{{"--args", "-1"}, "--args: -1 is out of range (0 to 99)"},
        BadInput{{"--tolerance", "-1"},
                 "--tolerance: -1 is out of range (0 to 5); to set a mode outside the monitor's range, give "
                 "lowmode --force"},
        BadInput{{"--monitor", "pal", "--tolerance", "5.01"},
                 "--tolerance: 5.01 is out of range (0 to 5); to set a mode outside the monitor's range, give "
                 "lowmode --force"},
        BadInput{{"--monitor", "pal", "--tolerance", "0x1"}, "--tolerance: '0x1' is not a percentage"},
        BadInput{{"--mode", "123x45"}, "--mode: no catalogue mode is named '123x45' (see --list)"},
        BadInput{{"--size", "320x240", "--mode", "640x480i"}, "--size and --mode both request the mode; give one"},
        BadInput{{"--mode", "400x304", "--24khz"}, "--mode already sets the line-rate class; drop --24khz"},
        BadInput{{"--list", "--size", "320x240"}, "--list sets every mode itself; it does not take --size"},
        BadInput{{"--flip", "1,2", "--info-only"}, "--flip needs a mode set; --info-only and --args with words set none"},
        BadInput{{"--tolerance", "1"}, "--tolerance needs --monitor"},
        BadInput{{"--modeline-label", "x"}, "--modeline-label needs --modeline"},
        BadInput{{"--modeline", "--modeline-label", "a\"b"},
                 "--modeline-label: 'a\"b' holds a double quote or a control character"},
        BadInput{{"--list", "--modeline", "--modeline-label", "x"},
                 "--list sets every mode itself; it does not take --modeline-label"},
        BadInput{{"--timing", "6.7 320 336 36x 424 240 244 247 263"},
                 "--timing: horizontal sync end '36x': not a number"},
        BadInput{{"--timing", "6.7 320 336 368 424 480 488 494 525 Interlace DoubleScan"},
                 "--timing: flags Interlace and DoubleScan: the chip scans a line twice only progressively"},
        BadInput{{"--timing", "40 2000 2040 2080 2200 240 244 247 263"},
                 "--timing: horizontal total 2200: beyond the 2080 pixels the chip's registers hold"},
        BadInput{{"--timing", "1.0 320 336 368 424 240 244 247 263"},
                 "--timing: pixel clock 1.000000 MHz: below the lowest the synthesizer makes (3.612689 MHz)"},
        BadInput{{"--mode", "320x240", "--timing", "6.7 320 336 368 424 240 244 247 263"},
                 "--mode and --timing both request the mode; give one"},
        BadInput{{"--timing", "6.7 320 336 368 424 240 244 247 263", "--24khz"},
                 "--timing sets the line rate itself; drop --24khz"},
        BadInput{{"--list", "--timing", "6.7 320 336 368 424 240 244 247 263"},
                 "--list sets every mode itself; it does not take --timing"},
        BadInput{{"--generate", "320"}, "--generate: expected WIDTHxHEIGHT[@HZ], got '320'"},
        BadInput{{"--generate", "320x240@"}, "--generate: refresh '' is not a rate in Hz above 0"},
        BadInput{{"--generate", "320x240@6O"}, "--generate: refresh '6O' is not a rate in Hz above 0"},
        BadInput{{"--generate", "0x240"}, "--generate width: 0 is out of range (1 to 4096)"},
        BadInput{{"--timing", "6.7 320 336 368 424 240 244 247 263", "--generate", "320x240"},
                 "--timing and --generate both request the mode; give one"},
        BadInput{{"--generate", "320x240", "--24khz"},
                 "--generate takes the line rate from the monitor; drop --24khz"},
        BadInput{{"stray"}, "unexpected argument 'stray'"},
        BadInput{{"--", "--list"}, "unexpected argument '--list'"},
        BadInput{{"--svg", "/nonexistent-dir/x.svg"}, "--svg: cannot write '/nonexistent-dir/x.svg': No such file or directory"}));

// Fields are counted from 1, and a wrong count is reported by the first field missing or the first
// one too many: two fields give "field 3 is missing". Most other rows spoil one value of a range
// that is otherwise alike, so the field number in the message shows which check answered. The
// "arcade_99" row spells out the whole preset list in its order, so a change to that list in the
// message needs a change here.
INSTANTIATE_TEST_SUITE_P(
    MonitorRanges, SimBadInput,
    ::testing::Values(
        BadInput{{"--monitor", "arcade_99"},
                 "--monitor: unknown monitor preset 'arcade_99' (presets: generic_15, arcade_15, arcade_15ex, ntsc, pal, "
                 "arcade_25, arcade_31, arcade_15_25, arcade_15_31, arcade_15_25_31, m2929, d9800, d9400, d9200, k7000, "
                 "k7131, m3129, h9110, polo, pstar, ms2930, ms929, r666b, pc_31_120, pc_70_120; or a range of 14 "
                 "comma-separated fields)"},
        BadInput{{"--monitor", "auto"},
                 "--monitor: monitor range 'auto' is refused: it reads the monitor's EDID, and a 15 kHz monitor has "
                 "none; give a preset or a range"},
        // The second --monitor is checked like the first.
        BadInput{{"--monitor", "pal", "--monitor",
                  "15625-15750, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 100, 288, 448, 576"},
                 "--monitor: monitor range field 11 (ProgressiveLinesMin): 100 is below 128, the fewest lines a "
                 "progressive range takes (0, 0: none)"},
        BadInput{{"--monitor", "15625-15750, 49.50-65.00"},
                 "--monitor: monitor range has 2 fields, not 14: field 3 (HFrontPorch) is missing"},
        BadInput{{"--monitor", std::string(ARCADE_15) + ", 9"},
                 "--monitor: monitor range has 15 fields, not 14: '9' follows field 14 (InterlacedLinesMax)"},
        BadInput{{"--monitor", "15625, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
                 "--monitor: monitor range field 1 (HfreqMin-HfreqMax): '15625' is not MIN-MAX in Hz"},
        BadInput{{"--monitor", "16200-15625, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
                 "--monitor: monitor range field 1 (HfreqMin-HfreqMax): the minimum 16200 Hz is above the maximum 15625 Hz"},
        BadInput{{"--monitor", "15625-15750, 49.50-65.00, 2.000, abc, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
                 "--monitor: monitor range field 4 (HSyncPulse): 'abc' is not a number"},
        BadInput{{"--monitor", "15625-15750, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 2, 0, 192, 288, 448, 576"},
                 "--monitor: monitor range field 9 (HSyncPol): '2' is not 0 (negative) or 1 (positive)"},
        BadInput{{"--monitor", "15625-15750, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 288, 192, 448, 576"},
                 "--monitor: monitor range field 12 (ProgressiveLinesMax): 192 is below the minimum 288"},
        BadInput{{"--monitor", "15625-15750, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448.5, 576"},
                 "--monitor: monitor range field 13 (InterlacedLinesMin): '448.5' is not a whole number of lines"}));

// Covers "--name value" and "--name=value", with a negative number as one of the values.
TEST(SimOptions, LongOptionsTakeTheirValueEitherWay) {
  // The "-4" stands as a word of its own and starts with a dash, yet has to be taken as the value
  // of --center-x and not as a cluster of short options.
  const Outcome spaced = runSim({"--size", "320x240", "--center-x", "-4"});
  const Outcome joinedForm = runSim({"--size=320x240", "--center-x=-4"});
  EXPECT_EQ(spaced.status, 0);
  // Comparing the whole output shows that both spellings led to the same run, not just that both
  // were accepted.
  EXPECT_EQ(spaced.out, joinedForm.out);
  // Needed beside the comparison above, which would also hold if both forms dropped the shift.
  EXPECT_THAT(spaced.out, HasSubstr("sis6326: center_x -4\n"));
}

// Checks the help text against three sources: the names listed here, the table of shared options
// and the monitor presets. An option or preset that is added to either table but left out of the
// help therefore fails without any change to this test.
TEST(SimOptions, HelpAndVersion) {
  const Outcome help = runSim({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, StartsWith("Usage: lowscan-sim [OPTION]...\n"));
  // Each name is searched with two spaces before it and one after, as an entry of the list begins.
  // The space after it keeps "--modeline" from being found in "--modeline-label", and the spaces
  // before it rule out most mentions in running text.
  for (const char* option : {"--size", "--24khz", "--selector", "--mode", "--timing", "--generate", "--display", "--offset", "--center-x",
                             "--center-y", "--info-only", "--threshold-high", "--threshold-low", "--pci-burst-zero-wait",
                             "--dram-one-cycle-write", "--args", "--flip", "--list", "--modeline", "--modeline-label", "--monitor",
                             "--tolerance", "--svg", "--trace[=raw]", "--version"})
    EXPECT_THAT(help.out, HasSubstr(std::string("  ") + option + " ")) << option;
  // Each shared option as the table words it, lowmode's help alike; only
  // words of this program's own may follow.
  for (const lowscan::tool::OptionSpec& spec : lowscan::tool::sharedOptions()) {
    const std::string entry = lowscan::tool::optionHelp(spec);
    // The entry's last character is left off so that the program's own words may follow at that
    // point; with it, the entry would have to end exactly there.
    EXPECT_THAT(help.out, HasSubstr(entry.substr(0, entry.size() - 1))) << spec.name;
  }
  // The characters required on both sides make the match a whole name: "arcade_15" must not be
  // satisfied by "arcade_15ex" or "arcade_15_25". The names go into the regular expression
  // unescaped, which works as long as they hold only letters, digits and underscores.
  for (int i = 0; i < SiS6326_MonitorPresetCount(); ++i)
    EXPECT_THAT(help.out, ::testing::ContainsRegex(std::string("[ (]") + SiS6326_MonitorPresetName(i) + "[ )\n]"))
        << SiS6326_MonitorPresetName(i);
  const Outcome version = runSim({"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the program's name and the space after it are fixed, so a new version number does not
  // break the test.
  EXPECT_THAT(version.out, StartsWith("lowscan-sim "));
}

// Whatever the run, output that cannot be written makes the status 1 and is
// said on standard error; a bad command line writes nothing there and keeps 2.
TEST(SimOptions, AFailedWriteToStandardOutputExitsOne) {
  const struct {
    std::vector<std::string> args;
    // The expected exit status, which also selects the check made on standard error below.
    int status;
  } cases[] = {
      {{}, 1}, {{"--list"}, 1}, {{"--help"}, 1}, {{"--version"}, 1}, {{"--trace"}, 1},
      {{"--no-such-option"}, 2},
  };
  // The cases with status 1 cover a plain run, the mode list, the help, the version and a trace,
  // since each of them prints something different and all must notice the failure.
  for (const auto& c : cases) {
    // Names the command line in the message of any check that fails in this round of the loop.
    SCOPED_TRACE(joined(c.args));
    // Linux lets /dev/full be opened like any file but fails every write with ENOSPC. With
    // buffered output the error may come only at the flush, so a program that checks nothing at
    // its end would exit with 0 here.
    const Outcome o = runSim(c.args, "/dev/full");
    EXPECT_EQ(o.status, c.status);
    if (c.status == 1) {
      // Exact, so the failure is reported once and nothing else is said. The second half is the
      // system's own text for ENOSPC.
      EXPECT_EQ(o.err, "lowscan-sim: write error: No space left on device\n");
    } else {
      // Only the absence of the write error matters here, because the wording of such refusals is
      // already checked by the SimBadInput rows.
      EXPECT_THAT(o.err, Not(HasSubstr("write error")));
    }
  }
}

#endif

}  // namespace
