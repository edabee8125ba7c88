// Monitor ranges: the parser shared by presets and given ranges, and the fit
// check of a scan against a range.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "sis6326_monitor.h"

namespace {

// Follows a monitor description from text to verdict. Text, either a preset name or 14
// comma-separated fields, is parsed into a range; one or more ranges make up a monitor; and a scan
// is then checked against a single range or against the best one of a monitor. The parsing tests
// compare whole structures or whole messages, so a change of wording or of one field shows up. The
// fit tests build their ranges with the same parser through parsed and loaded, so a parser fault
// can make them fail too.
constexpr const char* ARCADE_15 =
    "15625-16200, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576";

// For texts that give exactly one range; a preset such as arcade_15_25 is refused here. A failed
// parse is recorded with its reason, but the test goes on with whatever the range then holds.
SiS6326MonitorRange parsed(const char* text) {
  SiS6326MonitorRange r{};
  char why[SIS6326_MONITOR_ERROR_SIZE] = "";
  EXPECT_EQ(SiS6326_ParseMonitorRange(text, &r, why, sizeof why), 1) << why;
  return r;
}

TEST(MonitorRange, EveryFieldLandsInItsPlace) {
  // The numbers all differ from one another, so two swapped fields cannot pass unnoticed; that is
  // why the horizontal polarity is 1 and the vertical 0. The stray spaces and the closing tab
  // check that blanks around a field are ignored.
  const SiS6326MonitorRange r =
      parsed(" 15625-16200 ,49.5-65, 2.1, 4.7, 8, 0.064, 0.192, 1.024, 1, 0, 192, 288, 448, 576\t");
  EXPECT_DOUBLE_EQ(r.hfreq_min_hz, 15625);
  EXPECT_DOUBLE_EQ(r.hfreq_max_hz, 16200);
  EXPECT_DOUBLE_EQ(r.vfreq_min_hz, 49.5);
  EXPECT_DOUBLE_EQ(r.vfreq_max_hz, 65);
  EXPECT_DOUBLE_EQ(r.hfront_porch_us, 2.1);
  EXPECT_DOUBLE_EQ(r.hsync_pulse_us, 4.7);
  EXPECT_DOUBLE_EQ(r.hback_porch_us, 8);
  EXPECT_DOUBLE_EQ(r.vfront_porch_ms, 0.064);
  EXPECT_DOUBLE_EQ(r.vsync_pulse_ms, 0.192);
  EXPECT_DOUBLE_EQ(r.vback_porch_ms, 1.024);
  EXPECT_EQ(r.hsync_positive, 1);
  EXPECT_EQ(r.vsync_positive, 0);
  EXPECT_EQ(r.progressive_lines_min, 192);
  EXPECT_EQ(r.progressive_lines_max, 288);
  EXPECT_EQ(r.interlaced_lines_min, 448);
  EXPECT_EQ(r.interlaced_lines_max, 576);
}

// Adding appends to what the monitor already holds, so it must start out empty. Clearing it also
// gives the unused range slots the same content in every monitor, which the memcmp comparisons in
// these tests depend on.
SiS6326Monitor loaded(const std::string& text) {
  SiS6326Monitor m{};
  char why[SIS6326_MONITOR_ERROR_SIZE] = "";
  EXPECT_EQ(SiS6326_AddMonitorRanges(&m, text.c_str(), why, sizeof why), 1) << text << ": " << why;
  return m;
}

// Every published preset loads, in any case, and each of its ranges keeps the
// rules a loaded range is checked against.
TEST(MonitorPreset, EveryPresetLoadsAndKeepsTheRules) {
  const int count = SiS6326_MonitorPresetCount();
  // A new preset changes this count and also the list of names in the message expected for
  // arcade_99. The test stops here on a mismatch, since the loop and the check one past the end
  // rely on the number.
  ASSERT_EQ(count, 25);
  for (int i = 0; i < count; ++i) {
    const char* name = SiS6326_MonitorPresetName(i);
    ASSERT_NE(name, nullptr);
    // Finding a name must lead back to its own index, so two presets under one name would make
    // this fail for one of them.
    EXPECT_EQ(SiS6326_FindMonitorPreset(name), i);
    const SiS6326Monitor m = loaded(name);
    ASSERT_GE(m.count, 1) << name;
    for (int r = 0; r < m.count; ++r) {
      char why[SIS6326_MONITOR_ERROR_SIZE] = "";
      // One of these rules ties the fields together: the most lines, plus the vertical blanking,
      // at the lowest field rate must stay within the top line rate. For arcade_15 the blanking is
      // 0.064 + 0.192 + 1.024 = 1.280 ms, or 20.736 lines at 16200 Hz, and (288 + 20.736) x 49.5
      // Hz is about 15282 Hz, which is below 16200 Hz.
      EXPECT_EQ(SiS6326_CheckMonitorRangeRules(&m.range[r], why, sizeof why), 1) << name << " " << r << ": " << why;
    }
    std::string upper = name;
    // The cast matters because toupper takes only unsigned char values or EOF; a negative char
    // would be undefined behaviour.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    const SiS6326Monitor byUpper = loaded(upper);
    EXPECT_EQ(std::memcmp(&byUpper, &m, sizeof m), 0) << upper;
  }
  const struct {
    const char* name;
    int ranges;
    double firstMaxHz, lastMaxHz;
  } multi[] = {{"arcade_15_25_31", 3, 16200, 31500}, {"d9400", 6, 18000, 38000}, {"pstar", 4, 15800, 31600},
               {"pc_70_120", 2, 70000, 70000}, {"Arcade_15", 1, 16200, 16200}};
  // Checking the first and the last range shows that a preset's ranges keep their order as well as
  // their number.
  for (const auto& c : multi) {
    const SiS6326Monitor m = loaded(c.name);
    ASSERT_EQ(m.count, c.ranges) << c.name;
    EXPECT_DOUBLE_EQ(m.range[0].hfreq_max_hz, c.firstMaxHz) << c.name;
    EXPECT_DOUBLE_EQ(m.range[m.count - 1].hfreq_max_hz, c.lastMaxHz) << c.name;
  }
  // The count itself is the first index past the end and gives null, as does a negative index.
  EXPECT_EQ(SiS6326_MonitorPresetName(count), nullptr);
  EXPECT_EQ(SiS6326_MonitorPresetRange(-1), nullptr);
  // Blanks and case do not matter in a name, but a mere beginning such as "arcade" does not match.
  EXPECT_EQ(SiS6326_FindMonitorPreset(" PAL "), SiS6326_FindMonitorPreset("pal"));
  EXPECT_EQ(SiS6326_FindMonitorPreset("arcade"), -1);
}

// The forms a range may take, each giving the ranges of the plain form.
TEST(MonitorRange, ConfigurationLinesListsAndExponents) {
  const std::string arcade25 =
      "24960-24960, 49.50-65.00, 0.800, 4.000, 3.200, 0.080, 0.200, 1.000, 0, 0, 384, 400, 768, 800";
  const SiS6326Monitor plain = loaded("arcade_15; arcade_25");
  ASSERT_EQ(plain.count, 2);
  // The forms mix crt_range names in either case, a space or a tab after them, a preset that holds
  // both ranges, and exponents. The comparison is byte for byte, so 6.4e-2 has to parse to the
  // very double that 0.064 gives, and 1.92e2 has to count as a whole number of lines.
  for (const std::string& form :
       {std::string("crt_range0 ") + ARCADE_15 + ";CRT_RANGE1\t" + arcade25, std::string("arcade_15_25"),
        std::string(ARCADE_15) + " ; " + arcade25,
        std::string("1.5625e4-1.62E+4, 4.95e1-65, 2e0, 4.7, 8, 6.4e-2, 0.192, 1.024, 0, 0, 1.92e2, 288, 448, 576;") +
            "arcade_25"}) {
    const SiS6326Monitor m = loaded(form);
    EXPECT_EQ(std::memcmp(&m, &plain, sizeof m), 0) << form;
  }
  // Each call adds to what the monitor holds.
  SiS6326Monitor m = loaded("arcade_15");
  ASSERT_EQ(SiS6326_AddMonitorRanges(&m, "arcade_25", nullptr, 0), 1);
  EXPECT_EQ(std::memcmp(&m, &plain, sizeof m), 0);
}

// The reason is the complete message, compared as it stands. The text is a std::string because
// many cases are put together by arcadeWith.
struct Refusal {
  std::string text;
  const char* reason;
};

// GoogleTest finds this function by the argument's type and uses it to show the parameter; without
// it a failure would print the raw bytes of the structure.
void PrintTo(const Refusal& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class MonitorRangeRefusal : public ::testing::TestWithParam<Refusal> {};

// A refused text leaves the monitor as it was and says what is wrong.
TEST_P(MonitorRangeRefusal, NamesTheFieldOrRuleAndLeavesTheMonitorAlone) {
  // Starting from a monitor that holds a range tells "left alone" apart from "emptied". It also
  // shows that a refusal is all or nothing: in "pal; " followed by a bad range, the first part is
  // valid and still must not be added.
  SiS6326Monitor m = loaded("pal");
  const SiS6326Monitor before = m;
  char why[SIS6326_MONITOR_ERROR_SIZE] = "";
  EXPECT_EQ(SiS6326_AddMonitorRanges(&m, GetParam().text.c_str(), why, sizeof why), 0);
  EXPECT_STREQ(why, GetParam().reason);
  EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
}

// ARCADE_15 with field (counted from 1) replaced.
std::string arcadeWith(int field, const std::string& value) {
  std::string out, rest = ARCADE_15;
  for (int i = 1; !rest.empty(); ++i) {
    // Each turn cuts the text up to the next comma. At the last field find returns npos, so substr
    // takes all that is left and rest becomes empty, which ends the loop.
    const size_t comma = rest.find(',');
    // The comma goes in front of every field but the first. For field 2 and "49.50-" the result
    // begins "15625-16200, 49.50-, 2.000", with the other fields and their blanks as they were.
    out += (i > 1 ? "," : "") + (i == field ? " " + value : rest.substr(0, comma));
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  return out;
}

// A message says "2 of 2" only when the text holds more than one range. With too many fields the
// first surplus one is quoted, so ", 1, 2" names '1'. A number too large for a double, 1e999, is
// refused as no number at all.
INSTANTIATE_TEST_SUITE_P(
    Syntax, MonitorRangeRefusal,
    ::testing::Values(
        Refusal{"arcade_99", "unknown monitor preset 'arcade_99' (presets: generic_15, arcade_15, arcade_15ex, ntsc, "
                             "pal, arcade_25, arcade_31, arcade_15_25, arcade_15_31, arcade_15_25_31, m2929, d9800, "
                             "d9400, d9200, k7000, k7131, m3129, h9110, polo, pstar, ms2930, ms929, r666b, "
                             "pc_31_120, pc_70_120; or a range of 14 comma-separated fields)"},
        Refusal{"Auto", "monitor range 'auto' is refused: it reads the monitor's EDID, and a 15 kHz monitor has "
                        "none; give a preset or a range"},
        Refusal{"", "monitor range is empty: nothing between two ';' or at an end"},
        Refusal{"pal;", "monitor range 2 of 2 is empty: nothing between two ';' or at an end"},
        Refusal{"15625", "monitor range has 1 fields, not 14: field 2 (VfreqMin-VfreqMax) is missing"},
        Refusal{std::string(ARCADE_15) + ", 1, 2", "monitor range has 16 fields, not 14: '1' follows field 14 "
                                                   "(InterlacedLinesMax)"},
        Refusal{arcadeWith(2, "49.50-"), "monitor range field 2 (VfreqMin-VfreqMax): '49.50-' is not MIN-MAX in Hz"},
        Refusal{arcadeWith(3, "0x10"), "monitor range field 3 (HFrontPorch): '0x10' is not a number"},
        Refusal{arcadeWith(8, "1e999"), "monitor range field 8 (VBackPorch): '1e999' is not a number"},
        Refusal{arcadeWith(13, "448.5"),
                "monitor range field 13 (InterlacedLinesMin): '448.5' is not a whole number of lines"},
        Refusal{"pal; " + arcadeWith(4, "abc"), "monitor range 2 of 2, field 4 (HSyncPulse): 'abc' is not a number"},
        Refusal{"d9800; d9200", "a monitor has at most 10 ranges (crt_range0 to crt_range9)"}));

// One case for each rule a loaded range keeps.
INSTANTIATE_TEST_SUITE_P(
    Rules, MonitorRangeRefusal,
    ::testing::Values(
        // The exponent's sign is no MIN-MAX dash: 0.0015 to 1 Hz parses, and is far too low.
        Refusal{arcadeWith(1, "1.5e-3-1"), "monitor range field 1 (HfreqMin-HfreqMax): 0.0015 Hz is below 14000 Hz, "
                                           "the lowest line rate a monitor takes"},
        Refusal{arcadeWith(1, "15625-1e9"), "monitor range field 1 (HfreqMin-HfreqMax): 1000000000 Hz is above "
                                            "540672 Hz, the highest line rate a monitor takes"},
        Refusal{arcadeWith(1, "16200-15625"),
                "monitor range field 1 (HfreqMin-HfreqMax): the minimum 16200 Hz is above the maximum 15625 Hz"},
        Refusal{arcadeWith(2, "30-65"), "monitor range field 2 (VfreqMin-VfreqMax): 30 Hz is below 40 Hz, the lowest "
                                        "field rate a monitor takes"},
        Refusal{arcadeWith(4, "0"), "monitor range field 4 (HSyncPulse): 0 us: a porch or pulse must be longer than 0"},
        Refusal{arcadeWith(7, "-0.192"),
                "monitor range field 7 (VSyncPulse): -0.192 ms: a porch or pulse must be longer than 0"},
        Refusal{arcadeWith(5, "70"), "monitor range field 5 (HBackPorch): 70 us is longer than one line (61.728 us "
                                     "at 16200 Hz)"},
        Refusal{arcadeWith(8, "16"), "monitor range field 8 (VBackPorch): 16 ms is longer than one frame (15.385 ms "
                                     "at 65 Hz)"},
        Refusal{arcadeWith(10, "2"), "monitor range field 10 (VSyncPol): '2' is not 0 (negative) or 1 (positive)"},
        Refusal{arcadeWith(11, "300"), "monitor range field 12 (ProgressiveLinesMax): 288 is below the minimum 300"},
        Refusal{arcadeWith(11, "100"), "monitor range field 11 (ProgressiveLinesMin): 100 is below 128, the fewest "
                                       "lines a progressive range takes (0, 0: none)"},
        Refusal{arcadeWith(13, "0"), "monitor range field 14 (InterlacedLinesMax): 576 must be 0 when the interlaced "
                                     "minimum is 0 (0, 0: no interlaced modes)"},
        Refusal{arcadeWith(13, "200"), "monitor range field 13 (InterlacedLinesMin): 200 is below 256, the fewest "
                                       "lines an interlaced range takes (0, 0: none)"},
        Refusal{arcadeWith(13, "280"),
                "monitor range field 13 (InterlacedLinesMin): 280 is below the progressive maximum 288"},
        Refusal{arcadeWith(14, "400"), "monitor range field 14 (InterlacedLinesMax): 400 is below the minimum 448"},
        Refusal{arcadeWith(12, "320"), "monitor range field 12 (ProgressiveLinesMax): 320 lines cannot be reached: "
                                       "(320 + 16200 Hz x 1.280 ms) x 49.5 Hz = 16866 Hz, above the top line rate "
                                       "16200 Hz"},
        Refusal{arcadeWith(14, "700"), "monitor range field 14 (InterlacedLinesMax): 700 lines (half of them a field) "
                                       "cannot be reached: (350 + 16200 Hz x 1.280 ms) x 49.5 Hz = 18351 Hz, above "
                                       "the top line rate 16200 Hz"}));

// A host that fills a range itself gets the same rules.
TEST(MonitorRange, RulesApplyToARangeFilledByHand) {
  SiS6326MonitorRange r = parsed("ntsc");
  char why[SIS6326_MONITOR_ERROR_SIZE] = "";
  EXPECT_EQ(SiS6326_CheckMonitorRangeRules(&r, why, sizeof why), 1) << why;
  // The message quotes no text this time, because the rule check sees only the number; the
  // parser's own message for a polarity of '2' shows the field as it was written.
  r.hsync_positive = -1;
  EXPECT_EQ(SiS6326_CheckMonitorRangeRules(&r, why, sizeof why), 0);
  EXPECT_STREQ(why, "monitor range field 9 (HSyncPol): -1 is not 0 (negative) or 1 (positive)");
  // Parsed afresh so that the polarity of -1 is gone and the NaN is the only thing left to refuse.
  // Ordinary comparisons with a NaN are false, so a test that only looks for "too low" or "too
  // high" would let it through.
  r = parsed("ntsc");
  r.vfreq_max_hz = std::nan("");
  EXPECT_EQ(SiS6326_CheckMonitorRangeRules(&r, nullptr, 0), 0);
  // A preset of several ranges is not one range.
  EXPECT_EQ(SiS6326_ParseMonitorRange("arcade_15_25", &r, why, sizeof why), 0);
  EXPECT_STREQ(why, "'arcade_15_25' gives 2 monitor ranges, not one");
}

TEST(MonitorRange, ALongReasonIsCutToTheBufferAndNoBufferIsAllowed) {
  // The buffer has 16 bytes but the call is told 12, which leaves room for 11 characters and the
  // terminator. The x at index 12, the first byte past the stated size, must survive.
  SiS6326MonitorRange r{};
  char small[16];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(SiS6326_ParseMonitorRange("arcade_99", &r, small, 12), 0);
  EXPECT_STREQ(small, "unknown mon");
  EXPECT_EQ(small[12], 'x');
  EXPECT_EQ(SiS6326_ParseMonitorRange("15625-15750, x", &r, nullptr, 0), 0);
  // A null text is refused like any other bad text.
  EXPECT_EQ(SiS6326_ParseMonitorRange(nullptr, &r, small, sizeof small), 0);
}

// ---------------------------------------------------------------- fit check

struct FitCase {
  // The distance is signed: 157.5 means above the upper bound, -156.25 below the lower one. The
  // two verdicts can differ, as a wrong polarity gives WARNING for its limit while the whole check
  // still gives FITS.
  const char* what;
  SiS6326Scan scan;
  double tolerancePercent;
  int limit;  // the limit whose result is checked
  double distance;
  int verdict;       // the limit's
  int checkVerdict;  // the whole check's
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.what; }

class MonitorFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(MonitorFit, EachLimitHasItsVerdictAndDistance) {
  const FitCase& c = GetParam();
  const SiS6326MonitorRange generic = parsed("generic_15");
  SiS6326MonitorFit fit;
  // A scan that is only near still counts as fitting; OUT is the one verdict that makes the check
  // return 0.
  const int fits = c.checkVerdict != SIS6326_VERDICT_OUT;
  EXPECT_EQ(SiS6326_CheckMonitorRange(&generic, &c.scan, c.tolerancePercent, &fit), fits);
  EXPECT_EQ(fit.fits, fits);
  EXPECT_EQ(fit.verdict, c.checkVerdict);
  const SiS6326LimitResult& l = fit.limit[c.limit];
  // A small margin is needed because values such as 15907.6 have no exact double, so the
  // difference from 15750 is not exactly 157.6.
  EXPECT_NEAR(l.distance, c.distance, 1e-9);
  EXPECT_EQ(l.verdict, c.verdict);
  // A warning leaves the limit ok, and tolerated is set for NEAR alone, so a caller can tell a
  // scan that needed the tolerance from one that did not.
  EXPECT_EQ(l.ok, c.verdict != SIS6326_VERDICT_OUT);
  EXPECT_EQ(l.tolerated, c.verdict == SIS6326_VERDICT_NEAR);
  // The count covers all limits of the check, so a case may break at most one polarity, and only
  // when that is the limit it names.
  EXPECT_EQ(fit.warnings, c.verdict == SIS6326_VERDICT_WARNING ? 1 : 0);
}

constexpr int FITS = SIS6326_VERDICT_FITS, NEAR = SIS6326_VERDICT_NEAR, OUT = SIS6326_VERDICT_OUT,
              WARNING = SIS6326_VERDICT_WARNING;

// generic_15 takes 15625-15750 Hz: 1 % of the top is 157.5 Hz, of the bottom 156.25 Hz.
INSTANTIATE_TEST_SUITE_P(
    Generic15, MonitorFit,
    ::testing::Values(
        FitCase{"inside", {15700, 60, 240, 0, 0, 0}, 1, SIS6326_LIMIT_LINE_RATE, 0, FITS, FITS},
        FitCase{"at the top line rate", {15750, 60, 240, 0, 0, 0}, 0, SIS6326_LIMIT_LINE_RATE, 0, FITS, FITS},
        FitCase{"at the edge of the tolerance above", {15907.5, 60, 240, 0, 0, 0}, 1, SIS6326_LIMIT_LINE_RATE, 157.5,
                NEAR, NEAR},
        FitCase{"just past it", {15907.6, 60, 240, 0, 0, 0}, 1, SIS6326_LIMIT_LINE_RATE, 157.6, OUT, OUT},
        FitCase{"at the edge of the tolerance below", {15468.75, 60, 240, 0, 0, 0}, 1, SIS6326_LIMIT_LINE_RATE,
                -156.25, NEAR, NEAR},
        FitCase{"just below it", {15468.7, 60, 240, 0, 0, 0}, 1, SIS6326_LIMIT_LINE_RATE, -156.3, OUT, OUT},
        FitCase{"strict", {15750.01, 60, 240, 0, 0, 0}, 0, SIS6326_LIMIT_LINE_RATE, 0.01, OUT, OUT},
        FitCase{"field rate near", {15700, 65.6, 240, 0, 0, 0}, 1, SIS6326_LIMIT_FIELD_RATE, 0.6, NEAR, NEAR},
        FitCase{"field rate out", {15700, 70, 240, 0, 0, 0}, 1, SIS6326_LIMIT_FIELD_RATE, 5, OUT, OUT},
        // Lines take no tolerance, however large.
        FitCase{"progressive lines over", {15700, 60, 289, 0, 0, 0}, 50, SIS6326_LIMIT_ACTIVE_LINES, 1, OUT, OUT},
        // 480 lines are too many for a progressive frame, fine interlaced.
        FitCase{"interlaced pair", {15700, 60, 480, 1, 0, 0}, 0, SIS6326_LIMIT_ACTIVE_LINES, 0, FITS, FITS},
        FitCase{"interlaced too few", {15700, 60, 400, 1, 0, 0}, 0, SIS6326_LIMIT_ACTIVE_LINES, -48, OUT, OUT},
        // A polarity other than the monitor's is only a warning.
        FitCase{"positive hsync", {15700, 60, 240, 0, 1, 0}, 0, SIS6326_LIMIT_HSYNC_POLARITY, 1, WARNING, FITS},
        FitCase{"positive vsync, line rate near", {15760, 60, 240, 0, 0, 1}, 1, SIS6326_LIMIT_VSYNC_POLARITY, 1,
                WARNING, NEAR}));

TEST(MonitorFit, APointRangeTakesItsRateOnlyWithinTheTolerance) {
  // The pal range has one line rate, 15625 Hz, as both minimum and maximum. The scan is 15 Hz
  // above it: out with no tolerance, but within 0.1 %, which is 15.625 Hz.
  const SiS6326MonitorRange pal = parsed("pal");
  SiS6326Scan scan{15640, 50, 288, 0, 0, 0};
  SiS6326MonitorFit fit;
  EXPECT_EQ(SiS6326_CheckMonitorRange(&pal, &scan, 0, &fit), 0);
  EXPECT_DOUBLE_EQ(fit.limit[SIS6326_LIMIT_LINE_RATE].bound, 15625);
  EXPECT_EQ(SiS6326_CheckMonitorRange(&pal, &scan, 0.1, &fit), 1);
  // Exactly on the point no tolerance is needed. The null shows that a caller who wants only the
  // answer need not pass a result structure.
  scan.line_rate_hz = 15625;
  EXPECT_EQ(SiS6326_CheckMonitorRange(&pal, &scan, 0, nullptr), 1);
}

// A line pair of 0, 0 takes no mode of that kind.
TEST(MonitorFit, NoInterlacedModesOnAZeroPair) {
  const SiS6326MonitorRange r = parsed("arcade_31");
  const SiS6326Scan scan{31450, 60, 480, 1, 0, 0};
  SiS6326MonitorFit fit;
  EXPECT_EQ(SiS6326_CheckMonitorRange(&r, &scan, 1, &fit), 0);
  EXPECT_EQ(fit.limit[SIS6326_LIMIT_ACTIVE_LINES].verdict, OUT);
  // The maximum of 0 shows that the interlaced pair was the one applied, not the progressive
  // lines, and that the tolerance of 1 % did not widen it.
  EXPECT_DOUBLE_EQ(fit.limit[SIS6326_LIMIT_ACTIVE_LINES].max, 0);
}

// A multi-sync monitor is checked against its best range: one that fits, else
// the nearest.
TEST(MonitorFit, AMonitorOfSeveralRangesTakesTheBest) {
  const SiS6326Monitor m = loaded("arcade_15_25_31");
  struct {
    SiS6326Scan scan;
    int verdict, range;
  } cases[] = {
      {{15780, 60, 480, 1, 0, 0}, FITS, 0},
      {{24960, 60, 384, 0, 0, 0}, FITS, 1},
      {{31469, 59.94, 480, 0, 0, 0}, FITS, 2},
      {{24898, 60, 384, 0, 0, 0}, NEAR, 1},  // 0.25 % below the 25 kHz point
      {{20000, 60, 384, 0, 0, 0}, OUT, 1},   // nearer 24960 than 16200, as a share
  };
  for (const auto& c : cases) {
    SiS6326MonitorFit fit;
    EXPECT_EQ(SiS6326_CheckMonitor(&m, &c.scan, 1, &fit), c.verdict != OUT) << c.scan.line_rate_hz;
    EXPECT_EQ(fit.verdict, c.verdict) << c.scan.line_rate_hz;
    // The nearest range is judged by relative distance. 20000 Hz is 3800 Hz above 16200, about
    // 23.5 %, and 4960 Hz below 24960, about 19.9 %, so range 1 wins although range 0 is closer in
    // Hz.
    EXPECT_EQ(fit.range, c.range) << c.scan.line_rate_hz;
  }
  const SiS6326Monitor none{};
  SiS6326MonitorFit fit;
  EXPECT_EQ(SiS6326_CheckMonitor(&none, &cases[0].scan, 1, &fit), 0);
  // With no ranges there is no best one, and -1 cannot be mistaken for an index.
  EXPECT_EQ(fit.range, -1);
}

// The other side of the C API: whatever a host hands over, a scan, a range or
// a tolerance that is not sound never fits. Labels, not the values, name the
// cases: not every printf prints a NaN.
TEST(MonitorFit, HostileValuesAreOut) {
  const SiS6326MonitorRange arcade = parsed("arcade_15");
  const SiS6326Scan good{15780, 60, 240, 0, 0, 0};
  struct Case {
    const char* what;
    // Each case changes only what it is about, in copies made for that case; the references let
    // one signature serve scan, range and tolerance.
    void (*spoil)(SiS6326Scan&, SiS6326MonitorRange&, double&);
  };
  const Case cases[] = {
      {"NaN line rate", [](SiS6326Scan& s, SiS6326MonitorRange&, double&) { s.line_rate_hz = std::nan(""); }},
      {"NaN field rate", [](SiS6326Scan& s, SiS6326MonitorRange&, double&) { s.field_rate_hz = std::nan(""); }},
      {"infinite line rate", [](SiS6326Scan& s, SiS6326MonitorRange&, double&) { s.line_rate_hz = INFINITY; }},
      {"-infinite field rate", [](SiS6326Scan& s, SiS6326MonitorRange&, double&) { s.field_rate_hz = -INFINITY; }},
      {"negative line rate", [](SiS6326Scan& s, SiS6326MonitorRange&, double&) { s.line_rate_hz = -15780; }},
      {"huge line rate", [](SiS6326Scan& s, SiS6326MonitorRange&, double&) { s.line_rate_hz = 1e308; }},
      {"negative lines", [](SiS6326Scan& s, SiS6326MonitorRange&, double&) { s.active_lines = -240; }},
      {"no lines on a zero pair", [](SiS6326Scan& s, SiS6326MonitorRange& r, double&) {
         // Zero lines lie within 0 to 0 for a plain comparison, so a pair that means "none" has to
         // be refused before the numbers are compared.
         s.active_lines = 0;
         r.progressive_lines_min = r.progressive_lines_max = 0;
       }},
      {"NaN range minimum", [](SiS6326Scan&, SiS6326MonitorRange& r, double&) { r.hfreq_min_hz = std::nan(""); }},
      {"NaN range maximum", [](SiS6326Scan&, SiS6326MonitorRange& r, double&) { r.vfreq_max_hz = std::nan(""); }},
      {"infinite range maximum", [](SiS6326Scan&, SiS6326MonitorRange& r, double&) { r.hfreq_max_hz = INFINITY; }},
      {"-infinite range minimum", [](SiS6326Scan&, SiS6326MonitorRange& r, double&) { r.vfreq_min_hz = -INFINITY; }},
      {"huge range maximum", [](SiS6326Scan&, SiS6326MonitorRange& r, double&) { r.hfreq_max_hz = 1e300; }},
      {"NaN porch", [](SiS6326Scan&, SiS6326MonitorRange& r, double&) { r.hsync_pulse_us = std::nan(""); }},
      // 24.6 kHz on a 15 kHz monitor: a tolerance cannot widen the range
      // beyond 5 %, nor a NaN one widen it at all.
      {"tolerance 60", [](SiS6326Scan& s, SiS6326MonitorRange&, double& t) {
         // A full 60 % above 16200 Hz would reach 25920 Hz and take this scan; held to 5 %, the
         // limit is 17010 Hz.
         s.line_rate_hz = 24597;
         t = 60;
       }},
      {"infinite tolerance", [](SiS6326Scan& s, SiS6326MonitorRange&, double& t) {
         s.line_rate_hz = 31469;
         t = INFINITY;
       }},
      {"tolerance just past 5 %", [](SiS6326Scan& s, SiS6326MonitorRange&, double& t) {
         // This is 17011.62 Hz, which a tolerance of 5.02 % would take, as it reaches 17013.24 Hz,
         // but which lies just past the 5 % limit of 17010 Hz.
         s.line_rate_hz = 16200 * 1.0501;
         t = 5.02;
       }},
      {"NaN tolerance", [](SiS6326Scan& s, SiS6326MonitorRange&, double& t) {
         // Only 1 Hz over the top, so a NaN tolerance that added anything noticeable would let the
         // scan in.
         s.line_rate_hz = 16201;
         t = std::nan("");
       }},
      {"negative tolerance", [](SiS6326Scan& s, SiS6326MonitorRange&, double& t) {
         s.line_rate_hz = 16201;
         t = -10;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SiS6326Scan scan = good;
    SiS6326MonitorRange range = arcade;
    double tolerance = 1;
    c.spoil(scan, range, tolerance);
    SiS6326MonitorFit fit;
    EXPECT_EQ(SiS6326_CheckMonitorRange(&range, &scan, tolerance, &fit), 0);
    EXPECT_EQ(fit.verdict, OUT);
    EXPECT_EQ(fit.fits, 0);
    SiS6326Monitor monitor{};
    monitor.count = 2;
    monitor.range[0] = range;
    // With two ranges the search for the best one has to compare two results spoiled in the same
    // way, and the verdict must still be OUT.
    monitor.range[1] = range;
    EXPECT_EQ(SiS6326_CheckMonitor(&monitor, &scan, tolerance, &fit), 0);
    EXPECT_EQ(fit.verdict, OUT);
  }
  // The same tolerances within 5 % still take what is near.
  const SiS6326Scan near{16200 * 1.049, 60, 240, 0, 0, 0};
  EXPECT_EQ(SiS6326_CheckMonitorRange(&arcade, &near, 5, nullptr), 1);
  // A tolerance above 5 % is cut down rather than refused: 16993.8 Hz is within 17010 Hz, so 60
  // takes this scan just as 5 does.
  EXPECT_EQ(SiS6326_CheckMonitorRange(&arcade, &near, 60, nullptr), 1);
}

}  // namespace
