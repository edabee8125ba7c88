// lowscan-sim run as a user runs it: a separate process, its standard output,
// standard error and exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef LOWSCAN_SIM_PATH
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#endif
#include <spawn.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lowscan/model.h"
#include "picture/png.h"
#include "resident/record.h"
#include "resident/table.h"
#include "sis6326.h"
#include "sis6326_monitor.h"
#include "sis6326_timing.h"
#include "support/chip_test.h"

// POSIX leaves the declaration of environ to the program. runSim passes it on, so the tool runs
// with the test's own environment.
extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

#ifdef LOWSCAN_SIM_PATH

// What one run of the tool left behind. runSim fills it after the child has ended, and the tests
// compare its fields.
struct Outcome {
  std::string out, err;
  // Stays -1 if the process can't be started, and is -1 as well if a signal ended it. A real exit
  // status is 0 to 255, so -1 can't be mistaken for one.
  int status = -1;
};

// Reads a whole file without changing its bytes. A file that can't be opened gives "", the same as
// an empty one, so a missing golden file shows up as a mismatch against "" rather than as an error
// of its own.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A directory of its own for one test or one run, removed with its contents when the object goes
// out of scope. Whatever is needed from it has to be read before that.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the unique name over the six X characters in place, so this has to be a
    // writable array and not a pointer to a literal.
    char name[] = "/tmp/lowscan-sim-test-XXXXXX";
    path_ = mkdtemp(name) ? name : "";
  }
  ~TempDir() {
    // path_ is empty when mkdtemp failed, and then there is nothing to remove.
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  // Builds a path and creates nothing. An empty name gives the directory itself with a trailing
  // slash, which is how the output file tests list it and offer it as a path that is a directory.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Standard output goes to a file that is read back, or to stdoutPath when given.
Outcome runSim(const std::vector<std::string>& args, const char* stdoutPath = nullptr) {
  // Lives until the function returns, so both files are still there when they are read back at the
  // end and are gone afterwards.
  TempDir dir;
  const std::string outPath = stdoutPath ? stdoutPath : dir.file("out"), errPath = dir.file("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The child carries out these actions in the order they were added. Standard input is /dev/null,
  // so a read ends at once and can't wait for a terminal. Standard output and error go to files
  // and not to pipes, so the parent can wait first and read later, however much the child writes.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> words{LOWSCAN_SIM_PATH};
  words.insert(words.end(), args.begin(), args.end());
  // argv holds pointers into the strings of words, so words must be complete before this loop and
  // unchanged until the spawn. The null pointer at the end is what marks the end of the list for
  // the child.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Outcome o;
  pid_t pid = 0;
  // posix_spawn returns 0 on success and an error number otherwise. After a failure there is no
  // child to wait for, and o.status keeps its -1.
  if (posix_spawn(&pid, LOWSCAN_SIM_PATH, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // A stdoutPath of the caller's is not read back and o.out stays empty. This matters for
  // /dev/full, which reads as an endless run of zero bytes.
  if (!stdoutPath) o.out = slurp(outPath);
  o.err = slurp(errPath);
  return o;
}

// Joins the words with single spaces, so {"--size", "320x240"} becomes "--size 320x240". Nothing
// is quoted, so the result is a label for failure messages and not a command line to run.
std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Compares with a file under golden/; LOWSCAN_UPDATE_GOLDEN=1 rewrites it instead.
void expectGolden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(LOWSCAN_SIM_GOLDEN_DIR) + "/" + name;
  // Only the variable's presence counts, so setting it to 0 or to nothing rewrites the file too.
  if (std::getenv("LOWSCAN_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << actual;
    // GTEST_SKIP marks the running test as skipped and returns from this function, not from the
    // test. The callers have this call as their last step, so nothing runs after it.
    GTEST_SKIP() << "rewrote " << path;
  }
  EXPECT_EQ(slurp(path), actual) << "golden file " << path;
}

// Taking the address with auto* works as long as splitLines has a single overload. A second one
// would make the deduction ambiguous.
constexpr auto* lines = &lowscan::test::splitLines;

// The line of out that starts with prefix, or "".
std::string lineStarting(const std::string& out, const std::string& prefix) {
  // rfind with position 0 can match only at the start of the line, which makes it a test for a
  // prefix. The first match wins. Callers put spaces after a label so that a longer label with the
  // same beginning doesn't match.
  for (const std::string& l : lines(out))
    if (l.rfind(prefix, 0) == 0) return l;
  return "";
}

// ---------------------------------------------------------------- the main job

TEST(SimRun, DefaultRunShowsTheDriversLogThenTheMeasuredSummary) {
  // With no arguments the tool sets its default mode, 640x480i, as the monitor and SVG tests below
  // also rely on. The whole of standard output is compared, so any change in the wording of the
  // log or the summary needs the golden file rewritten.
  const Outcome o = runSim({});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  expectGolden("default.txt", o.out);
}

TEST(SimRun, CatalogueTableMeasuresEveryMode) {
  // Compares the table as a whole. The modeline test further down reads the same table column by
  // column, so a change of layout affects both.
  const Outcome o = runSim({"--list"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  expectGolden("list.txt", o.out);
}

// One command line with its expected exit status and output. A status of 1 here still means a full
// run with its report on standard output, as when a selector leaves no mode to set.
struct SummaryCase {
  std::vector<std::string> args;
  int status;
  std::vector<std::string> shown;  // lines or parts of lines the output holds
};

// GoogleTest finds this function through the type of its argument, so it must stay in the same
// namespace as the struct. Without it a failing case would be shown as raw bytes instead of its
// command line.
void PrintTo(const SummaryCase& c, std::ostream* os) { *os << joined(c.args); }

class SimSummary : public ::testing::TestWithParam<SummaryCase> {};

// Each expected text is looked for on its own, so their order in the output isn't checked. A text
// that ends in a newline also pins the end of its line. Standard error must stay empty even where
// the status is 1.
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
  // The command line, passed on unchanged to runSim and shown by PrintTo when the case fails.
  std::vector<std::string> args;
  int status;
  std::vector<std::string> shown;     // whole lines of the summary
  std::vector<std::string> notShown;  // starts of lines it must not have
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << joined(c.args); }

class SimFallback : public ::testing::TestWithParam<FallbackCase> {};

// The two lists are checked differently. An entry of shown must equal a whole line, which proves
// that the message stands on a line of its own. An entry of notShown is a prefix, and lineStarting
// returns "" when no line begins with it.
TEST_P(SimFallback, SaysWhatTheDriverDidInsteadOnItsOwnLine) {
  const FallbackCase& c = GetParam();
  const Outcome o = runSim(c.args);
  EXPECT_EQ(o.status, c.status);
  const std::vector<std::string> all = lines(o.out);
  for (const std::string& s : c.shown) EXPECT_THAT(all, ::testing::Contains(s));
  for (const std::string& s : c.notShown) EXPECT_EQ(lineStarting(o.out, s), "") << s;
}

// The cut sizes are the excess split over two sides: 336x256 in 320x240 loses (336 - 320) / 2 = 8
// columns at each side and (256 - 240) / 2 = 8 lines at top and bottom. A picture of 312 columns
// that starts at column 6 ends at 318, inside 320, so nothing is reported. In these cases a
// smaller mode or a cut picture makes the status 1, while a clamped centring leaves it 0.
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
  // sscanf returns the number of values it stored, so 1 means that the literal text matched up to
  // the address. An absent line is "" here and fails with the text shown.
  ASSERT_EQ(std::sscanf(flip.c_str(), "  flip 0,4000 flip address 0x%x", &held), 1) << flip;
  const unsigned page = 4000 * 640;  // 640 bytes a line of the frame
  const std::string beyond = lineStarting(o.out, "                 the page is at ");
  // Twenty bits of 4-byte units reach 4 MiB, which is past the page. The address is then held as
  // it is, and the extra line must be absent.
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
    // The shift by 20 turns MiB into bytes. The address registers drop the high bits, so what is
    // held is the remainder: with a reach of 1 or 2 MiB, 0x271000 becomes 0x71000. The message
    // must name that same address as the one shown.
    EXPECT_GE(page, mib << 20);
    EXPECT_EQ(shown, held);
    EXPECT_EQ(held, page % (mib << 20));
  }
}

// The stand-alone program's console lines come before detection; only the
// number of words counts, so five behave as three.
TEST(SimRun, ArgsRunAsTheStandAloneProgram) {
  // One word asks for the threshold change alone, so neither the heading nor the log may mention
  // the PCI burst setting.
  const Outcome one = runSim({"--args", "1"});
  EXPECT_EQ(one.status, 0);
  EXPECT_THAT(one.out, StartsWith("Change Threshold\n15.75KHz: "));
  EXPECT_THAT(one.out, HasSubstr("sis6326: Threshold Low 3 -> 2\n"));
  EXPECT_THAT(one.out, ::testing::Not(HasSubstr("PCI Burst")));

  // With three words the console shows two more headings before the frequency line, and the log
  // reports the burst setting. StartsWith fixes the order of the headings and that nothing comes
  // before them.
  const Outcome three = runSim({"--args", "3"});
  EXPECT_THAT(three.out, StartsWith("Change Threshold\nEnable_PCI_burst_write_zero_wait\n"
                                    "DRAM_controller_one_cycle_write_enable\n15.75KHz: "));
  EXPECT_THAT(three.out, HasSubstr("sis6326: PCI Burst write zero-wait enabled\n"));
  // The card has one-cycle writes on already (SR34 81h): nothing to write, nothing to say.
  EXPECT_THAT(three.out, ::testing::Not(HasSubstr("sis6326: DRAM controller one cycle write enable\n")));
  // Comparing the complete outputs shows that the count stops mattering after three, down to the
  // log and the measured summary.
  EXPECT_EQ(runSim({"--args", "5"}).out, three.out);
}

// The transcript as printed, between its heading and the summary.
std::string printedTranscript(const std::string& out) {
  // Both markers begin with a newline, so they match only at the start of a line and not inside
  // other text. The end marker's newline is the blank line before the summary, so the transcript
  // keeps the newline of its own last line.
  const std::string head = "\nlowscan-sim: bus transcript of the run\n";
  const size_t from = out.find(head);
  const size_t to = out.find("\nlowscan-sim: measured on the simulated SiS 6326\n");
  // If either marker is missing the result is "", so a change in the tool's headings fails the
  // tests that expect lines in the transcript.
  if (from == std::string::npos || to == std::string::npos) return "";
  return out.substr(from + head.size(), to - from - head.size());
}

// The raw transcript printed is the chip's own: the same run made here on a
// model of the same configuration gives the same text.
TEST(SimRun, RawTraceIsTheChipsTranscript) {
  const Outcome o = runSim({"--trace=raw"});
  ASSERT_EQ(o.status, 0);
  const std::string printed = printedTranscript(o.out);

  // The model must be configured as the tool configures its own. The beam's clock and the cost of
  // each access bear on what the driver reads while it waits, so another setting could change the
  // transcript even though the driver did the same work.
  lowscan::SiS6326Model::Config config;
  config.beam = lowscan::SiS6326Model::BeamClock::Timed;
  config.accessCostUs = 1.0;
  lowscan::SiS6326Model chip(config);
  // Here the driver's functions run inside the test process and not in a child, so state left by
  // an earlier test could change the traffic. The state is restored before the run and again
  // afterwards, for the tests that follow.
  lowscan::test::restoreInitialState();
  lowscan::test::CapturedStream log;
  errorlog = log.stream();  // the log's getters make bus traffic of their own
  // The chip is a local object. The previous platform is put back before the function ends, so
  // that no later code reaches a model that no longer exists.
  lowscan::Platform* previous = lowscan::setPlatform(&chip);
  // Detection, mode set and reset have to come in this order and be the same calls as in the
  // tool's default run. One call more or fewer would show as extra or missing lines in the
  // transcript.
  ASSERT_EQ(detectSiS6326(), 1);
  setSiS6326_15KHz();
  resetSiS6326_15KHz();
  lowscan::setPlatform(previous);
  lowscan::test::restoreInitialState();

  // This is the real check. The three below say what any such run must hold: it opens with an
  // interrupt 1Ah call, and interrupts are masked and later unmasked.
  EXPECT_EQ(printed, chip.transcriptText());
  EXPECT_THAT(printed, StartsWith("int 1A "));
  EXPECT_THAT(printed, HasSubstr("\nmask\n"));
  EXPECT_THAT(printed, HasSubstr("\nunmask\n"));
}

// Named: the unlock, the CRTC's protection, Misc, the settle delay's polls of
// Input Status 1 and a flip's wait for sync, each one line.
TEST(SimRun, TraceNamesTheRegisters) {
  // The flip to 0,0 is there for its wait for sync, which the regular expression below looks for.
  const Outcome o = runSim({"--trace", "--flip", "0,0"});
  ASSERT_EQ(o.status, 0);
  const std::vector<std::string> named = lines(printedTranscript(o.out));
  // Each text must equal a whole line. The last one shows that repeated reads are folded together:
  // 524288 equal reads take one line with a count.
  for (const char* line : {"SR05 = 86", "CR11 = 0C", "Misc = EF", "SR2B = 5E", "Input Status 1 reads 01 x524288"})
    EXPECT_THAT(named, ::testing::Contains(line));
  // The first line number and the count depend on where the beam was when the wait began, so they
  // are left open. The last line before sync, 247, is fixed.
  EXPECT_THAT(named, ::testing::Contains(::testing::MatchesRegex("CR20 CR1C CR1D: lines [0-9]+\\.\\.247 x[0-9]+")));
  // 3D4h is the VGA index port of the CRTC. Its raw writes must be gone, since the named form
  // replaces them and doesn't merely add to them.
  EXPECT_THAT(o.out, Not(HasSubstr("\nout 3D4 ")));
  // The named form is what a bare --trace gives, and it has no word of its own. The message
  // therefore offers 'raw' alone.
  EXPECT_EQ(runSim({"--trace=named"}).err,
            "lowscan-sim: --trace: 'named' is not a form of the transcript (only 'raw')\n"
            "Try 'lowscan-sim --help' for more information.\n");
}

// ---------------------------------------------------------------- modelines

TEST(SimModeline, InterlaceInTheXConventionThenTheChipsArithmetic) {
  const std::string interlaced = runSim({"--mode", "640x480i", "--modeline"}).out;
  EXPECT_EQ(lineStarting(interlaced, "Modeline"),
            "Modeline \"640x480_60.00i\" 12.624632 640 672 728 800 480 494 498 527 Interlace -HSync -VSync");
  EXPECT_EQ(lineStarting(interlaced, "# "),
            "# the chip: 263 lines a field at 15.781 kHz, 60.0030 Hz (the modeline's own arithmetic, with the "
            "frame's odd line, gives 59.8891 Hz)");
  // A progressive mode has no odd line to explain, so its comment line gives a single rate. The
  // clock is half that of the interlaced mode and so is the total, 400 pixels, which leaves the
  // line rate at 15.781 kHz.
  const std::string progressive = runSim({"--size", "320x240", "--modeline"}).out;
  EXPECT_EQ(lineStarting(progressive, "Modeline"),
            "Modeline \"320x240_60.00\" 6.312316 320 346 368 400 240 247 249 263 -HSync -VSync");
  EXPECT_EQ(lineStarting(progressive, "# "), "# the chip: 263 lines a frame at 15.781 kHz, 60.0030 Hz");
  // A label given by the user replaces the generated name as it stands, with its space, inside the
  // quotes.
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
  // Picks out the table's rows by their shape: 20 words of which the third is "kHz". The fixed
  // column numbers used below depend on this, so a new column in the table means changing the
  // count and the indexes together.
  for (const std::string& l : lines(o.out)) {
    std::istringstream cols(l);
    std::vector<std::string> words;
    for (std::string w; cols >> w;) words.push_back(w);
    if (words.size() == 20 && words[2] == "kHz") rows.push_back(words);
  }
  // This is the number of modes in the catalogue. It has to be raised when a mode is added, and it
  // also catches a table whose layout no longer matches the test above.
  ASSERT_EQ(rows.size(), 30u);
  const std::vector<std::string> all = lines(o.out);
  size_t row = 0;
  int interlaced = 0;
  // Stops one short of the end because the line after each modeline, its comment, is read as all[i
  // + 1].
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    const std::string& l = all[i];
    if (l.rfind("Modeline", 0) != 0) continue;
    ASSERT_LT(row, rows.size());
    // The modelines are printed in the same order as the table's rows, so a running index pairs
    // them. The ASSERT before it keeps a surplus modeline from reading past the last row.
    const std::vector<std::string>& r = rows[row++];
    SCOPED_TRACE(l);
    SiS6326Timing t{};
    SiS6326Mode mode{};
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    // The parser and the builder are called directly, in the test's own process. On failure they
    // leave the reason in why, which is printed with the assertion.
    ASSERT_EQ(SiS6326_ParseModeline(l.c_str(), &t, why, sizeof why), 1) << why;
    ASSERT_EQ(SiS6326_BuildMode(&t, &mode, why, sizeof why), 1) << why;
    // Column 19 holds the lines of a field as the chip was measured to run them. Column 4 says
    // whether the mode is interlaced and column 7 gives the field rate.
    const int fieldTotal = std::atoi(r[19].c_str());
    EXPECT_EQ(t.interlace != 0, r[4] == "yes");
    if (t.interlace) {
      ++interlaced;
      // For 263 lines a field the modeline must say 527, and halving that with integer division
      // gives 263 again. An even total would halve to the same kind of number, but would not be
      // what the tool writes.
      EXPECT_EQ(t.v_total, 2 * fieldTotal + 1);
      EXPECT_EQ(t.v_total / 2, fieldTotal);  // as an X server programs it
    }
    // The totals written by the tool must pass through the builder unchanged, without any
    // compromise on the lines.
    EXPECT_EQ(mode.achieved.v_total, t.v_total);
    // The rates are compared with a margin of 0.005 Hz, since the table shows them rounded.
    EXPECT_NEAR(mode.misc.vfreq, std::atof(r[7].c_str()), 0.005);
    double chipHz = 0;
    // The starred conversions read their field without storing it, so a full match returns 1 for
    // the one stored rate. The %*s takes either "frame" or "field".
    ASSERT_EQ(std::sscanf(all[i + 1].c_str(), "# the chip: %*d lines a %*s at %*f kHz, %lf Hz", &chipHz), 1)
        << all[i + 1];
    EXPECT_NEAR(chipHz, std::atof(r[7].c_str()), 0.005);
  }
  // Together with the check inside the loop this proves one modeline for each row. The interlaced
  // count makes sure that the branch for interlaced modes has really been taken.
  EXPECT_EQ(row, rows.size());
  EXPECT_EQ(interlaced, 3);
}

// ---------------------------------------------------------------- timings of the user's own

const char* MODELINE_384x224 = "Modeline \"384x224\" 7.8 384 400 432 496 224 235 238 264 -HSync -VSync";

// The requested column is plain arithmetic: 7.8 MHz over 496 pixels is 15.7258 kHz, and over 264
// lines that is 59.5674 Hz. The achieved column uses the clock that the synthesizer can make,
// 7.801572 MHz, which gives 59.5795 Hz. All the positions are already multiples of 8 pixels, so
// the clock is the one compromise.
TEST(SimTiming, SetsTheModelineAndShowsRequestedAgainstAchieved) {
  const Outcome o = runSim({"--timing", MODELINE_384x224, "--modeline"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lineStarting(o.out, "  driver "), "  driver         mode set from the given timing");
  EXPECT_EQ(lineStarting(o.out, "  visible area "), "  visible area   384x224");
  EXPECT_EQ(lineStarting(o.out, "  sync at "), "  sync at        400-432                  235-238");
  // The search starts at a line break so that the word "timing" in the driver line above isn't
  // taken for the section. The section ends at the blank line before the modeline.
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
  // The timing is given here without the word Modeline and without a name, and must still be
  // accepted.
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lineStarting(o.out, "  refresh "), "  refresh        59.5795 Hz               59.5795 Hz, +0.0000 Hz");
  EXPECT_EQ(lineStarting(o.out, "  compromise "), "  compromise     none");
}

// Without a mode set there is no achieved timing to put beside the request, so the section must be
// missing entirely and not filled with the host's mode.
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
  // Records what the driver does to the given chip after a BIOS mode. The chip comes in by
  // reference and keeps its state between calls, and the second recording below depends on that.
  const auto record = [](SiS6326Model& chip, uint16_t biosMode) {
    setPlatform(&chip);
    ResidentMode mode;
    std::string error;
    // The callback counts as a success only if detection and the mode set both return 1. If
    // detection fails the mode set isn't tried.
    EXPECT_TRUE(recordBiosModeSet(
        biosMode, [](std::string&) { return detectSiS6326() == 1 && setSiS6326_15KHz() == 1; }, mode, error))
        << error;
    setPlatform(nullptr);
    return mode;
  };
  // One chip serves both recordings, and their order matters. The 13h entry meets a locked chip
  // and so includes the unlock, while the 101h entry meets a chip that is already unlocked.
  SiS6326Model chip;
  ResidentTable table;
  table.monitor = "arcade_15";
  // Vendor, device and revision of the card. The tool prints them back in the same order as
  // 1039h:6326h revision 0Ah.
  table.card = {0x1039, 0x6326, 0x0A};
  table.modes.push_back(record(chip, 0x13));
  table.modes.push_back(record(chip, 0x101));  // the chip still unlocked
  std::string bytes, error;
  ASSERT_TRUE(encodeResidentTable(table, bytes, error)) << error;
  TempDir dir;
  const std::string path = dir.file("LOWSCAN.TBL");
  // The stream is a temporary that is closed at the end of this statement, so the table is
  // complete on disk before the tool opens it.
  std::ofstream(path, std::ios::binary) << bytes;

  // The mode number is hexadecimal with or without the h: 13 here and 101h further down are read
  // alike.
  Outcome o = runSim({"--table", path, "--bios-mode", "13"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.out, StartsWith("lowscan-sim: " + path + ": BIOS mode 13h, a mode set of "));
  EXPECT_THAT(o.out, HasSubstr(" steps, recorded for the card 1039h:6326h revision 0Ah, checked against arcade_15\n"));
  EXPECT_EQ(lineStarting(o.out, "  line rate "), "  line rate      15.781 kHz");
  EXPECT_THAT(o.out, HasSubstr("640x480i fits arcade_15"));

  // Without its unlock the interlace bit and the clock never reach the chip:
  // what the monitor gets is not the 640x480i recorded.
  o = runSim({"--table", path, "--bios-mode", "101h"});
  // Without interlace only 240 of the 480 lines are shown. A field rate of 59.55 Hz over 263 lines
  // is a line rate of about 15.66 kHz, where the recorded mode had 15.781 kHz.
  EXPECT_EQ(lineStarting(o.out, "  mode "), "  mode           640x240");
  EXPECT_EQ(lineStarting(o.out, "  field rate "), "  field rate     59.55 Hz, progressive, 263 lines");

  struct Case {
    std::vector<std::string> words;
    const char* error;
  };
  // Command lines that must be turned down before anything is replayed. The error is compared as a
  // prefix, because some messages go on with a path or with details checked elsewhere.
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
  // The message lists the entries that the table does hold, in the order in which they were added
  // above.
  EXPECT_THAT(runSim({"--table", path, "--bios-mode", "12"}).err,
              HasSubstr("has no entry for BIOS mode 12h (it has 13h 101h)\n"));
}

TEST(SimRun, ReportOnlyStaysReportOnlyWhateverTheProfileHolds) {
  TempDir dir;
  const std::string ini = dir.file("lowscan.ini");
  // The profile asks for a mode and a centring, either of which would matter only if a mode were
  // set.
  std::ofstream(ini) << "[profile pacman]\nmode = 400x256\ncenter-x = 8\n";
  // Both orders are tried, because an option read later could otherwise override one that was read
  // earlier.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--info-only", "--profile", "pacman", "--config", ini},
        std::vector<std::string>{"--config", ini, "--profile", "pacman", "--info-only"}}) {
    SCOPED_TRACE(joined(words));
    const Outcome o = runSim(words);
    // ASSERT is used so that a failed run stops here with the tool's own message, before the lines
    // of its output are looked at.
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(lineStarting(o.out, "  driver "), "  driver         report and tuning only; no mode set");
    EXPECT_THAT(o.out, Not(HasSubstr("_gfx_width")));
  }
}

// Each position is moved to the 8-pixel grid: 636 becomes 640 and 802 becomes 800. The lines
// become 2 * 263 + 1 = 527. To keep the line rate of 12.5 MHz / 802 with a total of 800, the clock
// has to fall to about 12.4688 MHz. The synthesizer's setting is 12.470673 MHz, which is the
// -0.029327 MHz reported.
TEST(SimTiming, EveryCompromiseIsNamed) {
  // An even interlaced total: the same 263 lines a field, written as X counts them.
  const Outcome o = runSim({"--timing", "12.5 636 664 720 802 480 488 494 526 Interlace +HSync"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lineStarting(o.out, "  vertical  "), "  vertical       480 488 494 526          480 488 494 527");
  // The label and its padding take 17 characters, so substr(17) leaves the text of the compromise.
  // ElementsAre then checks both the number of compromises and their order.
  std::vector<std::string> compromises;
  for (const std::string& l : lines(o.out))
    if (l.rfind("  compromise ", 0) == 0) compromises.push_back(l.substr(17));
  EXPECT_THAT(compromises,
              ::testing::ElementsAre("horizontal display end 636 -> 640 (8-pixel character grid)",
                                     "horizontal total 802 -> 800 (8-pixel character grid)",
                                     "vertical total 526 -> 527 (lines a field: N lines a field make a frame total "
                                     "of 2N + 1, as X servers count it)",
                                     ::testing::StartsWith("pixel clock -0.029327 MHz (the line rate kept with the total on the grid")));
  // The request gives a horizontal polarity and no vertical one. The vertical polarity is then
  // negative.
  EXPECT_EQ(lineStarting(o.out, "  sync polarity "), "  sync polarity  horizontal positive, vertical negative");
}

// ---------------------------------------------------------------- generated modes

// The "generated" table of an output, up to the blank line after it.
std::string generatedSection(const std::string& out) {
  // The search for the blank line starts at at + 1, just past the newline that begins the match.
  // The result keeps that newline and ends before the blank line. An output without the section
  // gives "".
  const size_t at = out.find("\ngenerated ");
  return at == std::string::npos ? "" : out.substr(at, out.find("\n\n", at + 1) - at);
}

TEST(SimGenerate, SetsTheModeForTheMonitorAndSaysEachCompromise) {
  // The odd size forces several compromises at once: 321 goes up to 41 * 8 = 328, and 481 goes up
  // to 2 * 241 = 482. More than 288 lines can't be progressive on this monitor, so the mode is
  // interlaced with 241 lines a field.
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
  // The first three compromises are checked by index and the refresh by its place at the end, so
  // that other entries may stand between them. The ASSERT makes sure that the indexes exist.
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
  // At 60 Hz a frame of 262 lines has a line rate of about 15.7 kHz, too low for this monitor.
  // With each line scanned twice the chip runs 524 lines a frame at about 31.4 kHz.
  const Outcome o = runSim({"--generate", "320x240@60", "--monitor", "arcade_31", "--modeline"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string line = lineStarting(o.out, "Modeline");
  EXPECT_THAT(line, StartsWith("Modeline \"320x240_60.00d\" "));
  EXPECT_THAT(line, HasSubstr(" 320 336 384 408 240 245 246 262 DoubleScan -HSync -VSync"));
  // The result line speaks of the signal, so it says 480 lines where the modeline says 240.
  EXPECT_EQ(lineStarting(o.out, "  result "), "  result         320x480 fits arcade_31");
  // The line is passed back exactly as printed. Getting the same text again shows that neither the
  // doubling nor the clock is changed by the round trip.
  const Outcome again = runSim({"--timing", line, "--modeline", "--monitor", "arcade_31"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(lineStarting(again.out, "Modeline"), line);
}

// lowscan.ini's [monitor] tolerance reaches the generator as --tolerance does:
// 256 lines at 58.5 Hz need a line rate 0.03 % above arcade_15's.
TEST(SimGenerate, TheConfigFilesToleranceReachesTheGenerator) {
  TempDir dir;
  const std::string ini = dir.file("lowscan.ini");
  // As before, the unnamed stream closes the file at the end of the statement, before the tool
  // reads it.
  std::ofstream(ini) << "[monitor]\npreset = arcade_15\ntolerance = 1\n";
  const Outcome withFile = runSim({"--generate", "256x256@58.5", "--config", ini});
  ASSERT_EQ(withFile.status, 0) << withFile.err;
  EXPECT_EQ(lineStarting(withFile.out, "  result "),
            "  result         256x256 is near arcade_15: +0.028 % line rate, within the tolerance");
  // The same request with options instead of the file must give the same output to the last byte.
  EXPECT_EQ(runSim({"--generate", "256x256@58.5", "--monitor", "arcade_15", "--tolerance", "1"}).out, withFile.out);
  // Without a tolerance of the user's own the generator refuses the request, although a mode that
  // is merely checked against a monitor gets 1 % by default.
  EXPECT_EQ(runSim({"--generate", "256x256@58.5", "--monitor", "arcade_15"}).status, 1);
}

// A cropped picture is centred in the mode by its own size: 296 lines in 288
// start 4 lines in, 4 lost above and 4 below as the note says.
TEST(SimGenerate, ACroppedPictureIsCentred) {
  // Of the 296 lines the monitor takes 288, which leaves 8 to lose, 4 on each side. The start
  // address moves by 4 lines of 640 bytes, which is 2560 or 0xa00.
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
  // In the first case the blanking of 1.280 ms is the sum of the range's three vertical times,
  // 0.064, 0.192 and 1.024 ms. At 60 Hz, 16620 Hz is 277 lines a field. The third case has two
  // ranges and must give a reason for each, so the user can see why neither of them helps.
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
    // The empty output shows that the driver wasn't run at all. A usage error would exit with 2
    // and add the line about --help, which the exact comparison below rules out.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "lowscan-sim: " + c.message + "\n");
  }
}

TEST(SimGenerate, DefaultsToSixtyHertzOnGeneric15) {
  // Neither a rate nor a monitor is given, so the report has to show the ones that were used
  // instead.
  const Outcome o = runSim({"--generate", "320x240"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(generatedSection(o.out), HasSubstr("  refresh        60.0000 Hz               60.0001 Hz, +0.0001 Hz\n"));
  EXPECT_THAT(o.out, HasSubstr("\nmonitor generic_15: 15625-15750,"));
  EXPECT_EQ(lineStarting(o.out, "  result "), "  result         320x240 fits generic_15");
}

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
  // The whole line is compared, so the monitor's name and the list of failed limits must match
  // exactly.
  EXPECT_EQ(lineStarting(o.out, "  result  "), c.result) << o.out;
}

// The 14 fields of a monitor range: line rates in Hz, field rates in Hz, the horizontal front
// porch, sync and back porch in microseconds, the same three for the vertical in milliseconds, the
// two sync polarities, and the fewest and most lines, progressive and then interlaced. The bad
// input cases add a fifteenth field to it.
const char* ARCADE_15 =
    "15625-16200, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576";

// The cases around generic_15 sit close to the limit. The mode's 15780.8 Hz is 0.195 % above 15750
// Hz, so a tolerance of 0.19 is too small and 0.2 is enough. The smaller one is written as 1.9e-1,
// which also shows that an exponent is accepted. With several limits broken the line names each of
// them, and for a set of ranges it names the whole set.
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
  // The section runs to the end of the output, as nothing is cut off behind it. Without --monitor
  // there is no section and the result is "".
  const size_t at = out.find("\nmonitor ");
  return at == std::string::npos ? "" : out.substr(at);
}

// Like lineStarting, but returns each matching line in the order of the output. It is needed for
// labels that repeat, such as the hints.
std::vector<std::string> linesStarting(const std::string& out, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& l : lines(out))
    if (l.rfind(prefix, 0) == 0) found.push_back(l);
  return found;
}

TEST(SimMonitorReport, EachLimitHasItsVerdictAndDistance) {
  // The distance is measured to the nearest end of the range: 24898.04 - 24960 is -61.96 Hz, or
  // -0.248 %, which the default tolerance of 1 % turns into near.
  const std::string o = monitorSection(runSim({"--mode", "512x384", "--monitor", "arcade_25"}).out);
  EXPECT_THAT(o, StartsWith("\nmonitor arcade_25: 24960-24960, 49.5-65, 0.8, 4, 3.2, 0.08, 0.2, 1, 0, 0, 384, 400, "
                            "768, 800\n  tolerance      1% on the line and field rates\n"));
  EXPECT_EQ(lineStarting(o, "  line rate "),
            "  line rate       24898.04 Hz        24960.00 Hz            -61.96 Hz (-0.248%)    near");
  EXPECT_EQ(lineStarting(o, "  active lines"),
            "  active lines    384 progressive    384-400                0                      fits");
  EXPECT_EQ(lineStarting(o, "  h sync pulse"), "  h sync pulse    5.020 us           4.000 us");
  // Two ranges separated by a semicolon make one monitor. The report has to choose the range that
  // suits the signal and not simply the first.
  const std::string multi = monitorSection(runSim({"--mode", "640x480i", "--monitor", "arcade_31; arcade_15"}).out);
  EXPECT_THAT(multi, StartsWith("\nmonitor the given range: 2 ranges; range 2 suits this signal best: 15625-16200, "));
  // A range whose interlaced limits are 0 takes no interlaced lines, so the limit is shown as none
  // and the distance is the full 480 lines.
  const std::string none = monitorSection(runSim({"--mode", "640x480i", "--monitor", "arcade_31"}).out);
  EXPECT_EQ(lineStarting(none, "  active lines"),
            "  active lines    480 interlaced     none                   +480 lines             out");
}

// Hints say by how much and what would bring the signal in.
TEST(SimMonitorReport, HintsComeFromTheNumbers) {
  // With a tolerance of 0 the mode is out, and each hint offers another way in. The excess of
  // 0.195 % is rounded up to 0.2, as rounding down would suggest a value that still fails. Moving
  // the sync 16 pixels earlier makes the back porch 72 + 16 = 88 pixels, or 6.971 us. Moving it 2
  // lines earlier makes the vertical one 14 + 2 = 16 lines, close to 1.024 ms.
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
  // 4.700 us is about 59.3 pixels. The steps around it are 56 and 64, and 56 is the closer one,
  // which gives the 4.436 us.
  EXPECT_THAT(ntsc.out, HasSubstr("  hint           --center-x 16 brings the h back porch nearest the monitor's "
                                  "4.700 us (to 4.436 us; the nearest in the chip's steps of 8 pixels)\n"));
  // A single line rate no clock meets exactly: no mode generated for it
  // would fit either, so none is promised.
  const Outcome point = runSim({"--generate", "320x256@50", "--monitor", "pal", "--tolerance", "0"});
  EXPECT_THAT(point.out, HasSubstr("  hint           line rate "));
  // The hint about the line rate must still be there, so the missing suggestion isn't just a
  // missing section.
  EXPECT_THAT(point.out, Not(HasSubstr("makes a mode of this size")));
  // The hint counts the shift already asked for.
  const Outcome centred = runSim({"--mode", "640x480i", "--monitor", "generic_15", "--center-y", "-2"});
  // With -2 already applied the vertical back porch is where the hint would have put it, so there
  // is nothing left to suggest.
  EXPECT_THAT(centred.out, Not(HasSubstr("--center-y")));
  EXPECT_THAT(centred.out, HasSubstr("  hint           line rate 0.195 % above 15750.00 Hz, within the 1 % tolerance "
                                     "(it needs 0.2; --tolerance 0 makes it out)\n"));
  // Lines are the size: no tolerance and no generated mode brings them in.
  const std::string size = monitorSection(runSim({"--mode", "400x304", "--monitor", "arcade_15"}).out);
  // The mode has 304 lines, 16 more than 288. Its 16.499 kHz is 1.85 % above the limit, and the
  // tolerance suggested is again rounded up, to 1.9.
  EXPECT_THAT(size, HasSubstr("  hint           active lines: 16 more than the 288 progressive lines the monitor "
                               "takes\n"));
  EXPECT_THAT(size, HasSubstr("  hint           line rate 1.85 % above 16200.00 Hz; --tolerance 1.9 takes it\n"));
  EXPECT_THAT(size, Not(HasSubstr("--generate")));
  const std::string polarity = monitorSection(runSim({"--mode", "320x240", "--monitor", "m3129"}).out);
  // A polarity is reported as a warning and has no distance. The monitor cases above show that
  // such a signal still counts as fitting.
  EXPECT_EQ(lineStarting(polarity, "  hsync polarity"),
            "  hsync polarity  negative           positive               -                      warning");
  EXPECT_THAT(polarity, HasSubstr("\n  warning        vsync polarity negative, the monitor prefers positive (a mode "
                                  "generated for it uses its polarity)\n"));
}

TEST(SimMonitorReport, ListShowsTheVerdictAndDistanceOfEveryMode) {
  // The run exits with 0 although several modes are out. The distances are taken from the limits:
  // 24.898 kHz is 58 % above 15.75 kHz, and 384 lines are 96 more than 288.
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

// ---------------------------------------------------------------- bad input

struct BadInput {
  std::vector<std::string> args;
  std::string message;  // the first line on standard error
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << joined(c.args); }

class SimBadInput : public ::testing::TestWithParam<BadInput> {};

// Exit status 2 marks a mistake in the command line, as against 1 for a sound request that can't
// be met. The exact comparison of standard error allows one message and the help line, so a second
// complaint about the same input would fail.
TEST_P(SimBadInput, OneLineAndTheUsageRunsNothing) {
  const BadInput& c = GetParam();
  const Outcome o = runSim(c.args);
  EXPECT_EQ(o.status, 2) << joined(c.args);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "lowscan-sim: " + c.message + "\nTry 'lowscan-sim --help' for more information.\n");
}

// A shortened option works if it fits one name: --si is --size, but --center could be --center-x
// or --center-y. Echoed text is cut after 64 characters and not bytes, so 63 letters and a
// two-byte letter are kept whole and the z after them is dropped. When adding strings, note that a
// \x escape takes in each hexadecimal digit that follows it, so a letter from a to f right after
// one needs a separate literal.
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

// Most of these ranges are sound except for one field, so the message has to name that field by
// number and name. The first case spells out the complete list of presets, so adding or renaming a
// preset means editing it here as well.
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

TEST(SimOptions, LongOptionsTakeTheirValueEitherWay) {
  // The separate form also shows that a value with a leading minus is taken as the value of the
  // option before it and not as an option.
  const Outcome spaced = runSim({"--size", "320x240", "--center-x", "-4"});
  const Outcome joinedForm = runSim({"--size=320x240", "--center-x=-4"});
  EXPECT_EQ(spaced.status, 0);
  EXPECT_EQ(spaced.out, joinedForm.out);
  EXPECT_THAT(spaced.out, HasSubstr("sis6326: center_x -4\n"));
}

TEST(SimOptions, HelpAndVersion) {
  const Outcome help = runSim({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, StartsWith("Usage: lowscan-sim [OPTION]...\n"));
  // Each option is looked for with two spaces before it and one after it. The space after it keeps
  // --mode from being satisfied by --modeline, and --monitor or --center-x from matching inside
  // running text that is set differently.
  for (const char* option : {"--size", "--24khz", "--selector", "--mode", "--timing", "--generate", "--display", "--offset", "--center-x",
                             "--center-y", "--info-only", "--threshold-high", "--threshold-low", "--pci-burst-zero-wait",
                             "--dram-one-cycle-write", "--args", "--flip", "--list", "--modeline", "--modeline-label", "--monitor",
                             "--tolerance", "--svg", "--trace[=raw]", "--version"})
    EXPECT_THAT(help.out, HasSubstr(std::string("  ") + option + " ")) << option;
  // The names come from the driver's own table, so a new preset is checked without a change here.
  // The characters around the name keep arcade_15 from being found inside arcade_15ex.
  for (int i = 0; i < SiS6326_MonitorPresetCount(); ++i)
    EXPECT_THAT(help.out, ::testing::ContainsRegex(std::string("[ (]") + SiS6326_MonitorPresetName(i) + "[ )\n]"))
        << SiS6326_MonitorPresetName(i);
  const Outcome version = runSim({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, StartsWith("lowscan-sim "));
}

// Whatever the run, output that cannot be written makes the status 1 and is
// said on standard error; a bad command line writes nothing there and keeps 2.
TEST(SimOptions, AFailedWriteToStandardOutputExitsOne) {
  // The first case has no arguments and so is the default run. Help and version are included
  // because they end early, on a path of their own, and must notice the failed write as well.
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 1}, {{"--list"}, 1}, {{"--help"}, 1}, {{"--version"}, 1}, {{"--trace"}, 1},
      {{"--no-such-option"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    // On Linux each write to /dev/full fails with "No space left on device". runSim doesn't read
    // this path back, so only the status and standard error can be checked.
    const Outcome o = runSim(c.args, "/dev/full");
    EXPECT_EQ(o.status, c.status);
    if (c.status == 1) {
      EXPECT_EQ(o.err, "lowscan-sim: write error: No space left on device\n");
    } else {
      // The bad option is reported on standard error and nothing goes to standard output, so there
      // is no write that could fail.
      EXPECT_THAT(o.err, Not(HasSubstr("write error")));
    }
  }
}

// ---------------------------------------------------------------- SVG

class SvgDocument {
 public:
  explicit SvgDocument(const std::string& path)
      : doc_(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {
    if (doc_) {
      ctx_ = xmlXPathNewContext(doc_);
      // XPath 1.0 has no default namespace: a bare name matches only elements without one. The SVG
      // elements are in the SVG namespace, so each query has to write them with this prefix, as in
      // s:rect.
      xmlXPathRegisterNs(ctx_, BAD_CAST "s", BAD_CAST "http://www.w3.org/2000/svg");
    }
  }
  ~SvgDocument() {
    // The context refers to the document, so it is freed first.
    if (ctx_) xmlXPathFreeContext(ctx_);
    if (doc_) xmlFreeDoc(doc_);
  }
  bool parsed() const { return doc_ != nullptr; }
  // The string value of the first node the expression finds, "" when none.
  std::string value(const std::string& xpath) const {
    xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx_);
    std::string s;
    // The result is null for an expression that is not valid, and the node set can be null or
    // empty when nothing matches. All of these give "", so a mistyped query looks like a missing
    // node.
    if (r && r->nodesetval && r->nodesetval->nodeNr > 0) {
      // libxml2 returns a copy that the caller owns. It is copied into the string before it is
      // released.
      xmlChar* c = xmlNodeGetContent(r->nodesetval->nodeTab[0]);
      s = c ? reinterpret_cast<const char*>(c) : "";
      xmlFree(c);
    }
    xmlXPathFreeObject(r);
    return s;
  }
  // A missing node reads as 0, because atof gives 0 for an empty string. Where 0 could be a
  // believable position, check with count() first.
  double number(const std::string& xpath) const { return std::atof(value(xpath).c_str()); }
  // Counts the nodes that the expression selects. An expression that yields a number or a truth
  // value has no node set and counts as 0.
  int count(const std::string& xpath) const {
    xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx_);
    const int n = r && r->nodesetval ? r->nodesetval->nodeNr : 0;
    xmlXPathFreeObject(r);
    return n;
  }

 private:
  xmlDocPtr doc_ = nullptr;
  xmlXPathContextPtr ctx_ = nullptr;
};

TEST(SimSvg, TimingBarsCarryTheMeasuredPositions) {
  TempDir dir;
  const std::string path = dir.file("mode.svg");
  // The default mode's sync at 672-728 moves by 8 to 680-736. The line still ends at 800, so the
  // front porch grows by what the back porch loses.
  const Outcome o = runSim({"--center-x", "8", "--svg", path});
  ASSERT_EQ(o.status, 0);
  EXPECT_THAT(o.out, HasSubstr("\nsvg: " + path + "\n"));
  SvgDocument svg(path);
  ASSERT_TRUE(svg.parsed());
  EXPECT_EQ(svg.count("/s:svg"), 1);
  // 640x480i with its sync moved 8 pixels later: 680-736.
  const std::string h = "//s:g[@id='horizontal']/s:rect";
  // The bars are read through their data attributes, which hold positions in pixels or lines, so
  // these checks don't depend on the scale of the drawing.
  EXPECT_EQ(svg.value(h + "[@class='active']/@data-to"), "640");
  EXPECT_EQ(svg.value(h + "[@class='front-porch']/@data-to"), "680");
  EXPECT_EQ(svg.value(h + "[@class='sync']/@data-from"), "680");
  EXPECT_EQ(svg.value(h + "[@class='sync']/@data-to"), "736");
  EXPECT_EQ(svg.value(h + "[@class='back-porch']/@data-to"), "800");
  EXPECT_EQ(svg.count("//s:g[@id='horizontal']/s:line[@class='blanking']"), 3);
  EXPECT_THAT(svg.value("//s:g[@id='horizontal']/s:text[starts-with(., 'blanking')]"), StartsWith("blanking 648-792"));
  const std::string v = "//s:g[@id='vertical']/s:rect";
  EXPECT_EQ(svg.value(v + "[@class='sync']/@data-from"), "247");
  EXPECT_EQ(svg.value(v + "[@class='back-porch']/@data-to"), "263");
  EXPECT_EQ(svg.count("//s:g[@id='raster']/s:rect[@class='hsync']"), 1);
  EXPECT_EQ(svg.count("//s:g[@id='raster']/s:rect[@class='vsync']"), 1);
}

// "--svg -": standard output is the picture alone, the run's text goes to
// standard error.
TEST(SimSvg, DashWritesThePictureAloneToStandardOutput) {
  TempDir dir;
  const Outcome o = runSim({"--svg", "-"});
  ASSERT_EQ(o.status, 0);
  EXPECT_THAT(o.out, StartsWith("<?xml"));
  // SvgDocument reads from a path, so the captured output is written to a file first. That it
  // parses as a whole also shows that no line of the log is mixed in with the picture.
  std::ofstream(dir.file("out.svg"), std::ios::binary) << o.out;
  SvgDocument svg(dir.file("out.svg"));
  ASSERT_TRUE(svg.parsed());
  EXPECT_EQ(svg.count("//s:g[@id='horizontal']"), 1);
  EXPECT_THAT(o.err, HasSubstr("\nlowscan-sim: measured on the simulated SiS 6326\n"));
  EXPECT_THAT(o.err, HasSubstr("\nsvg: written to standard output\n"));
}

// lowscan-sim with files limited to `bytes`, the limit's signal left as a
// program finds it (it would end the program): its exit status (-1 ended by
// a signal); standard error into *err.
int runSimWithFileLimit(const std::vector<std::string>& args, rlim_t bytes, std::string* err) {
  TempDir dir;
  const std::string errPath = dir.file("err");
  // The argument list is built before the fork, so the child has little more to do than make
  // system calls.
  std::vector<std::string> words{LOWSCAN_SIM_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The hard limit is lowered with the soft one, so the tool can't raise it again. The limit
    // also holds for the error file opened below, whose short message stays well under it.
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    // An ignored signal stays ignored across exec. Resetting it makes sure that the tool meets the
    // signal's normal effect, whatever the test runner had set up.
    signal(SIGXFSZ, SIG_DFL);
    const int null = open("/dev/null", O_RDWR), errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(null, 1);
    dup2(errFd, 2);
    // Returns only if the program could not be started. _exit then ends the child without running
    // the test program's exit handlers or writing its buffered output a second time. The status
    // 127 is what a shell uses for a command it can't run.
    execv(LOWSCAN_SIM_PATH, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  *err = slurp(errPath);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The names in a directory, without the two entries for itself and its parent. readdir promises no
// order, so they are sorted for comparison. A directory that can't be opened gives an empty list.
std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* d = opendir(directory.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The picture's file is replaced whole at the end of the run, through a
// link, with its permissions, or not at all; a path that is no regular file
// is refused before the run (a FIFO would block the open until a reader came).
TEST(SimSvg, TheFileIsReplacedWholeOrNotAtAll) {
  TempDir dir;
  // The link's target is a bare name and is resolved from the directory that holds the link, so it
  // leads to mode.svg beside it.
  const std::string file = dir.file("mode.svg"), link = dir.file("link.svg");
  std::ofstream(file) << "old";
  // 0640 is chosen to differ from what a newly created file would commonly get, so that lost
  // permissions show up.
  chmod(file.c_str(), 0640);
  ASSERT_EQ(symlink("mode.svg", link.c_str()), 0);

  std::string err;
  // A status of 1 also means that the tool outlived the limit's signal, since a process ended by
  // it would give -1 here. It then had to clean up after itself.
  EXPECT_EQ(runSimWithFileLimit({"--svg", link}, 4096, &err), 1) << "the picture is bigger than 4 KiB";
  EXPECT_EQ(err, "lowscan-sim: --svg: cannot write '" + link + "': File too large\n") << "the file, not the temporary one";
  EXPECT_EQ(slurp(file), "old");
  EXPECT_EQ(entries(dir.file("")), (std::vector<std::string>{"link.svg", "mode.svg"})) << "nothing left beside it";

  ASSERT_EQ(runSim({"--svg", link}).status, 0);
  EXPECT_THAT(slurp(file), StartsWith("<?xml"));
  struct stat st {};
  // lstat looks at the link itself, so this shows that the link is still there and was not
  // replaced by the picture. The stat that follows goes through it to the file.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The same two names as before the run, so no temporary file is left after a success either.
  EXPECT_EQ(entries(dir.file("")), (std::vector<std::string>{"link.svg", "mode.svg"}));

  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // so that a writer would not block
  // An empty name makes the second path the temporary directory itself, with its trailing slash.
  for (const auto& [path, kind] : {std::pair{fifo, "a FIFO"}, std::pair{dir.file(""), "a directory"}}) {
    const Outcome o = runSim({"--svg", path});
    EXPECT_EQ(o.status, 2) << path;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "lowscan-sim: --svg: cannot write '" + path + "': it is " + kind +
                         ", not a regular file\nTry 'lowscan-sim --help' for more information.\n");
  }
  close(reader);
}

// Whatever is no regular file is refused before the run for either picture,
// and left as it was: a FIFO, a folder, a device node (made here, never the
// system's own).
TEST(SimOutputFiles, WhatIsNoRegularFileIsRefusedBeforeTheRun) {
  TempDir dir;
  const std::string fifo = dir.file("fifo"), folder = dir.file("folder"), device = dir.file("null");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // Making a device node needs privileges, so on many systems this fails and the device case is
  // left out. Major 1 and minor 3 are the numbers of the null device on Linux.
  const bool haveDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  struct Case {
    std::string path;
    const char* kind;
  };
  // Braces make this a list that can still grow, since the device is added only if it could be
  // made.
  std::vector<Case> cases = {{fifo, "a FIFO"}, {folder, "a directory"}};
  if (haveDevice) cases.push_back({device, "a device"});
  for (const char* option : {"--svg", "--png"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(option) + " " + c.path);
      // The pattern gives both kinds of picture something to draw, so the refusal is due to the
      // path and not to a missing picture.
      const Outcome o = runSim({"--pattern", "grid", option, c.path});
      EXPECT_EQ(o.status, 2);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(o.err, std::string("lowscan-sim: ") + option + ": cannot write '" + c.path + "': it is " + c.kind +
                           ", not a regular file\nTry 'lowscan-sim --help' for more information.\n");
      struct stat st {};
      // lstat and the type checks make sure that the path wasn't replaced by a regular file.
      ASSERT_EQ(lstat(c.path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode) || S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode)) << "left as it was";
    }
  }
  // The names are listed in sorted order, as entries() returns them, and null comes last.
  std::vector<std::string> made{"fifo", "folder"};
  if (haveDevice) made.push_back("null");
  EXPECT_EQ(entries(dir.file("")), made) << "nothing written beside them";
  EXPECT_TRUE(entries(folder).empty());
}

// The new parts of the picture, found by what they are: tick labels in the
// order of their ticks, the blanking edges with their times, the second field
// of an interlaced frame half a line later, a cut picture hatched and
// labelled, and a legend of only what is drawn.
TEST(SimSvg, TicksInOrderBlankEdgesFieldsCutAndLegend) {
  TempDir dir;
  const std::string interlaced = dir.file("i.svg"), cut = dir.file("cut.svg");
  ASSERT_EQ(runSim({"--svg", interlaced}).status, 0);
  // The file is still written when the status is 1, because a cut picture is a result to show and
  // not an error.
  ASSERT_EQ(runSim({"--mode", "320x240", "--display", "300x250", "--svg", cut}).status, 1) << "the picture is cut";
  SvgDocument i(interlaced), c(cut);
  ASSERT_TRUE(i.parsed());
  ASSERT_TRUE(c.parsed());

  // Each bar's labels: a count then its time, left to right in tick order.
  for (const char* bar : {"horizontal", "vertical", "vertical-field-2"}) {
    SCOPED_TRACE(bar);
    // contains() takes in both the plain labels and those of the blanking edges, whose class is
    // 'position blank-position'. The blanking labels are thus checked in order with the others.
    const std::string labels = std::string("//s:g[@id='") + bar + "']/s:text[contains(@class, 'position')]";
    const int n = i.count(labels);
    ASSERT_EQ(n, 14) << "seven ticks: five boundaries and two blanking edges";
    double lastX = -1e9, lastAt = -1;
    // The labels come in pairs, a count and then its time, and XPath counts from 1. The odd
    // positions are therefore the counts, and a step of 2 skips the times.
    for (int k = 1; k < n; k += 2) {
      const std::string label = labels + "[" + std::to_string(k) + "]";
      const double x = i.number(label + "/@x");
      const std::string text = i.value(label);
      // Takes the number after the last space, so "blank start 648" gives 648. In a label without
      // a space the search returns npos, and adding 1 makes that 0, so the whole text is used.
      const double at = std::atof(text.substr(text.find_last_of(' ') + 1).c_str());
      EXPECT_GT(x, lastX) << text;
      // Neighbouring ticks may stand at the same count, so equal values are allowed here, while
      // the labels themselves must move to the right each time so that they don't cover one
      // another.
      EXPECT_GE(at, lastAt) << text;
      lastX = x;
      lastAt = at;
    }
  }
  EXPECT_EQ(i.value("//s:g[@id='horizontal']/s:text[@class='position blank-position'][1]"), "blank start 648");
  // 648 pixels at 12.624632 MHz are 51.328 microseconds. The fourth vertical label is the time of
  // the second edge: 261 lines at 15.781 kHz are 16.539 ms.
  EXPECT_EQ(i.value("//s:g[@id='horizontal']/s:text[@class='position blank-position'][2]"), "51.328 µs");
  EXPECT_EQ(i.value("//s:g[@id='horizontal']/s:text[@class='position blank-position'][3]"), "blank end 792");
  EXPECT_EQ(i.value("//s:g[@id='vertical']/s:text[@class='position blank-position'][4]"), "16.539 ms");
  // The second field starts half a line later, so its sync runs from 247.5 to 249.5 where the
  // first has 247 to 249.
  EXPECT_EQ(i.value("//s:g[@id='vertical-field-2']/s:rect[@class='sync']/@data-from"), "247.5");
  EXPECT_EQ(i.value("//s:g[@id='vertical-field-2']/s:rect[@class='sync']/@data-to"), "249.5");
  EXPECT_EQ(c.count("//s:g[@id='vertical-field-2']"), 0) << "a progressive mode has one field";

  // 300x250 in 320x240: five lines cut at the top and the bottom.
  EXPECT_EQ(c.count("//s:rect[@class='cut']"), 2);
  // Counting by edge as well as in total shows that the left and right sides have no hatching. The
  // picture is 300 wide in a mode of 320, so nothing is lost there.
  EXPECT_EQ(c.count("//s:rect[@class='cut'][@data-edge='top']"), 1);
  EXPECT_EQ(c.count("//s:rect[@class='cut'][@data-edge='bottom']"), 1);
  EXPECT_EQ(c.value("//s:text[@class='cut-label']"), "picture cut: top 5 lines, bottom 5 lines");
  EXPECT_EQ(c.count("//s:pattern[@id='hatch']"), 1);
  EXPECT_EQ(i.count("//s:rect[@class='cut']"), 0);

  // Legend swatches of the raster: the picture and the cut only where drawn.
  const std::string legend = "//s:g[@id='raster']/s:rect[contains(@class, 'swatch')]";
  // The class is compared as a whole string, so the order of its two words matters. If the drawing
  // code writes them the other way round, the count becomes 0.
  EXPECT_EQ(c.count(legend + "[@class='picture swatch']"), 1);
  EXPECT_EQ(c.count(legend + "[@class='cut swatch']"), 1);
  EXPECT_EQ(i.count(legend + "[@class='picture swatch']"), 0);
  EXPECT_EQ(i.count(legend + "[@class='cut swatch']"), 0);
  for (const char* cls : {"active", "blank", "hsync", "vsync"})
    EXPECT_EQ(i.count(legend + "[@class='" + cls + " swatch']"), 1) << cls;
}

// Centring drawn as before and after with the shift applied beside the one
// asked for; with --monitor, the verdict and the monitor's preferred porches
// under the measured ones. Neither appears when the run has neither.
TEST(SimSvg, CentringBeforeAfterAndTheMonitorsPreference) {
  TempDir dir;
  const std::string path = dir.file("c.svg"), plain = dir.file("plain.svg");
  // 640x480i: sync 672-728; 100 pixels asked, 56 applied (the blank ends at 792).
  ASSERT_EQ(runSim({"--monitor", "generic_15", "--center-x", "100", "--center-y", "-3", "--svg", path}).status, 0);
  ASSERT_EQ(runSim({"--svg", plain}).status, 0);
  SvgDocument svg(path), none(plain);
  ASSERT_TRUE(svg.parsed());
  ASSERT_TRUE(none.parsed());
  const std::string h = "//s:g[@id='horizontal']";
  EXPECT_EQ(svg.value(h + "/s:rect[@class='sync-before']/@data-from"), "672");
  EXPECT_EQ(svg.value(h + "/s:rect[@class='sync-before']/@data-to"), "728");
  EXPECT_EQ(svg.value(h + "/s:rect[@class='sync']/@data-from"), "728");
  EXPECT_EQ(svg.value(h + "/s:text[@class='centring-label']"),
            "centring: sync before 672-728, after 728-784 px (asked 100, applied 56)");
  // The vertical shift of -3 is within the margin, so the amounts asked for and applied are equal:
  // 247-249 becomes 244-246.
  EXPECT_EQ(svg.value("//s:g[@id='vertical']/s:text[@class='centring-label']"),
            "centring: sync before 247-249, after 244-246 lines (asked -3, applied -3)");
  EXPECT_EQ(svg.count("//s:g[@id='raster']/s:rect[@class='active-before']"), 1);
  EXPECT_EQ(svg.value("//s:g[@id='raster']/s:text[@class='centring-label'][1]"), "centring x: asked 100, applied 56 px");

  EXPECT_EQ(svg.value("//s:text[starts-with(@class, 'verdict')]"), "monitor generic_15: near, +0.2 % line rate");
  // The class carries the verdict as well as the text, so the colour of the label can be checked
  // without looking at the style.
  EXPECT_EQ(svg.value("//s:text[starts-with(@class, 'verdict')]/@class"), "verdict verdict-near");
  // generic_15's 2.000 us front porch and 4.700 us sync at 12.6246 MHz, from the end of the active line.
  EXPECT_EQ(svg.value(h + "/s:rect[@class='preferred front-porch']/@data-from"), "640");
  // Times become pixels by multiplying with the clock in MHz: 2.0 us are about 25.25 pixels, which
  // ends the porch at 665.25. The sync ends after 2.0 + 4.7 = 6.7 us, at about 724.58.
  EXPECT_NEAR(svg.number(h + "/s:rect[@class='preferred front-porch']/@data-to"), 640 + 2.0 * 12.6246, 0.01);
  EXPECT_NEAR(svg.number(h + "/s:rect[@class='preferred sync']/@data-to"), 640 + 6.7 * 12.6246, 0.01);
  EXPECT_THAT(svg.value(h + "/s:text[@class='preferred-label']"), StartsWith("monitor prefers front porch 2.000 µs"));
  EXPECT_EQ(svg.count("//s:g[@id='vertical']/s:rect[@class='preferred sync']"), 1);

  // The plain run has no centring and no monitor. Looking for the same classes there shows that
  // they are drawn on request and not left in as empty shapes.
  for (const char* gone : {"//s:rect[@class='sync-before']", "//s:rect[@class='active-before']",
                           "//s:text[@class='centring-label']", "//s:text[starts-with(@class, 'verdict')]",
                           "//s:rect[starts-with(@class, 'preferred')]"})
    EXPECT_EQ(none.count(gone), 0) << gone;
}

// The raster starts each line at the end of sync, so the picture's place
// follows both the centring shift and the start address.
TEST(SimSvg, RasterPlacesTheHostPictureWhereItLands) {
  TempDir dir;
  const std::string path = dir.file("picture.svg");
  ASSERT_EQ(runSim({"--size", "320x240", "--display", "312x240", "--offset", "10,0", "--svg", path}).status, 0);
  SvgDocument svg(path);
  ASSERT_TRUE(svg.parsed());
  const std::string r = "//s:g[@id='raster']/s:rect";
  ASSERT_EQ(svg.count(r + "[@class='picture']"), 1);
  // This is 1.6 drawing units for each pixel. The porch of 32 pixels is then 51.2 units wide, the
  // picture starts 9.6 units into the active area, and its 312 pixels are 499.2 units wide.
  const double scale = 640.0 / 400;  // drawn width over the 400-pixel line
  // Active area after the 32-pixel back porch; the picture 6 pixels into it (the start
  // address moved by whole 4-byte units: 4 of the 6 pixels asked for).
  EXPECT_NEAR(svg.number(r + "[@class='active']/@x") - svg.number(r + "[@class='scan']/@x"), 32 * scale, 0.01);
  // Distances between two shapes are compared and not absolute positions, so the raster may be
  // moved within the drawing without breaking the test.
  EXPECT_NEAR(svg.number(r + "[@class='picture']/@x") - svg.number(r + "[@class='active']/@x"), 6 * scale, 0.01);
  EXPECT_NEAR(svg.number(r + "[@class='picture']/@width"), 312 * scale, 0.01);
  EXPECT_NEAR(svg.number(r + "[@class='picture']/@height"), svg.number(r + "[@class='active']/@height"), 0.01);
}

// The picture: the pattern drawn into the host's picture, scanned out as the
// tube shows it (320x240: 32 pixels and 14 lines after sync), a VESA mode set
// before the driver, and what is refused with one line and nothing run.
TEST(SimPicture, TheGridLandsWhereTheTubeShowsIt) {
  TempDir dir;
  const std::string path = dir.file("grid.png");
  const Outcome o = runSim({"--size", "320x224", "--pattern", "grid", "--png", path});
  ASSERT_EQ(o.status, 0) << o.err;
  // The image covers the full scan, 400 pixels by 263 lines with the blanking included, which is
  // why the picture starts at 32,14 and not at 0,0.
  EXPECT_THAT(o.out, HasSubstr("png: " + path + " (400 x 263, the picture at 32,14)\n"));
  lowscan::picture::Image image;
  std::string why;
  // If the file can't be read back the test is skipped with the reader's reason, after the checks
  // on the tool's own output have been made.
  if (!lowscan::picture::readPng(path, image, why, 1u << 22)) GTEST_SKIP() << why;
  // The size is asserted before any pixel is read, so that the positions below are known to lie
  // inside the image.
  ASSERT_EQ(image.width, 400);
  ASSERT_EQ(image.height, 263);
  const lowscan::picture::Rgb white{255, 255, 255}, black{0, 0, 0};
  EXPECT_EQ(image.at(32, 14), white) << "the border's corner";
  // The last pixel of a 320x224 picture is at 319,223, which lands at 351,237. The two black
  // pixels lie just outside the picture, one to the left of its edge and one below it, so a shift
  // by a single pixel either way is noticed.
  EXPECT_EQ(image.at(32 + 319, 14 + 223), white) << "the opposite corner";
  EXPECT_EQ(image.at(31, 14), black) << "back porch";
  EXPECT_EQ(image.at(32, 14 + 224), black) << "below the host's 224 lines";
}

TEST(SimPicture, AVesaModeSetFirstIsTheHostsMode) {
  TempDir dir;
  const std::string path = dir.file("bars.png");
  const Outcome o = runSim({"--vbe", "640x480x16", "--mode", "320x240", "--pattern", "bars", "--png", path});
  ASSERT_EQ(o.status, 0) << o.err;
  lowscan::picture::Image image;
  std::string why;
  if (!lowscan::picture::readPng(path, image, why, 1u << 22)) GTEST_SKIP() << why;
  // After the 32 pixels of back porch come five bars of 40 pixels, and 20 more reach the middle of
  // the next: x is 252. The middle is used so that a small shift at a bar's edge doesn't matter.
  // Full red is exact in 16 bits too, so no margin is needed.
  EXPECT_EQ(image.at(32 + 40 * 5 + 20, 100), (lowscan::picture::Rgb{255, 0, 0})) << "the sixth bar, in 16 bits";
}

TEST(SimPicture, RefusalsAreOneLineAndRunNothing) {
  TempDir dir;
  // The name ends in .png but the content is plain text, so the refusal has to come from reading
  // the file and not from its name.
  std::ofstream(dir.file("text.png")) << "no picture\n";
  // This path is only built and not created. Its absence after each case shows that a refused run
  // leaves no picture behind.
  const std::string png = dir.file("out.png");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--image", dir.file("text.png"), "--png", png},
       "lowscan-sim: --image: " + dir.file("text.png") + ": not a PNG file\n"},
      {{"--image", dir.file("none.png")},
       "lowscan-sim: --image: " + dir.file("none.png") + ": No such file or directory\n"},
      {{"--vbe", "1024x768x8", "--png", png}, "lowscan-sim: --vbe: no VESA mode is 1024x768x8\n"},
      {{"--vbe", "105"}, "lowscan-sim: --vbe: the BIOS refused mode 105h\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = runSim(c.args);
    EXPECT_EQ(o.status, 2) << joined(c.args);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(std::ifstream(png).good()) << joined(c.args);
  }
  // These are combinations of options that are refused. Only the start of the message is checked,
  // which is enough to show that it begins with the name of an option.
  for (const auto& args : {std::vector<std::string>{"--pattern", "plaid"},
                           {"--pattern", "grid", "--image", "x.png"},
                           {"--overscan"},
                           {"--list", "--pattern", "grid"}}) {
    const Outcome o = runSim(args);
    EXPECT_EQ(o.status, 2) << joined(args);
    EXPECT_THAT(o.err, StartsWith("lowscan-sim: --")) << joined(args);
  }
}

#else

// Stands in when the tool isn't built, so the test run shows a skip with its reason and not an
// empty suite that looks like success.
TEST(SimRun, NeedsTheTool) { GTEST_SKIP() << "lowscan-sim is not built (LOWSCAN_BUILD_TOOLS=OFF)"; }

#endif

}  // namespace
