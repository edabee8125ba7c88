// Mode selection and the centring offsets: a table of requests with the row
// each must choose and the log it must write, and the offset arithmetic.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "lowscan/driver.h"
#include "modes/modes.h"
#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

using SelectTest = test::ChipTest;

// Checks that a requested size or frequency selector ends at one exact table row, and that a mode
// is centred by the right amount. Each request runs twice: through SelectMode, which reads the
// global settings and writes the log, and through chooseMode, which takes the same values in a
// HostSettings and must change neither log nor settings. Expected rows are pointers into the two
// mode lists, so a match means the same row, not just an equal one. The offset cases also set
// globals, then read CalcOffset's answer from xoffset and yoffset.
const ModeListEntry* Exact(int row) { return &SiS6326LIST[row]; }
const ModeListEntry* Auto(int row) { return &SiS6326AutoResolutionLIST[row]; }

// A width such as 640 or 1500 is a size. Widths such as 2415, 1501, 99 or -15 are selectors, and
// then columns and lines give the size to look for.
struct Request {
  const char* name;
  int width, height, use24, columns, lines;
  const ModeListEntry* expected;  // nullptr: none fits
  const char* log;                // after the two request lines
};

TEST_F(SelectTest, RequestsChooseTheirRowAndLogTheirWay) {
  // Selector digits are taken in pairs from the right, as the log order shows: 2415 logs 15KHz and
  // then 24KHz, 1524 the reverse, and in 1501 the pair 01 adds nothing. Where no exact row serves,
  // the automatic list can give a larger substitute: 336x250 gets 400x256.
  const Request cases[] = {
      {"initial settings", 640, 480, 0, 0, 0, Exact(6), ""},
      {"24 kHz row comes first", 400, 304, 1, 0, 0, Exact(4), ""},
      {"15 kHz only", 400, 304, 0, 0, 0, Exact(9), ""},
      {"use24KHz counts only as 1", 400, 304, 2, 0, 0, Exact(9), ""},
      {"24 kHz mode not allowed", 512, 384, 0, 0, 0, Auto(0),
       "sis6326: Unsupported 512x384 @ 0Hz mode\n"
       "sis6326: Using 224x240 @ 60.00Hz\n"},
      {"key is 292, not 296", 296, 240, 0, 0, 0, Auto(0),
       "sis6326: Unsupported 296x240 @ 0Hz mode\n"
       "sis6326: Using 224x240 @ 60.00Hz\n"},
      {"292 gives the 296 mode", 292, 240, 0, 0, 0, Exact(20), ""},
      {"size 100 is a size", 100, 100, 0, 0, 0, Auto(0),
       "sis6326: Unsupported 100x100 @ 0Hz mode\n"
       "sis6326: Using 224x240 @ 60.00Hz\n"},
      {"size 1500 is a size; the search is bounded by the visible area", 1500, 1500, 0, 640, 480,
       Auto(25),
       "sis6326: Unsupported 1500x1500 @ 0Hz mode\n"
       "sis6326: Using 640x480 @ 60.00Hz\n"},
      {"0 by 0 takes the visible area", 0, 0, 0, 320, 240, Exact(18), ""},
      {"0 by 5 is an empty selector", 0, 5, 1, 320, 240, nullptr,
       "sis6326: Unsupported 320x240 @ 0Hz mode\n"},
      {"selector 2415", 2415, 999, 0, 400, 304, Exact(4),
       "sis6326: use 15KHz\n"
       "sis6326: use 24KHz\n"},
      {"selector 1524", 1524, 0, 0, 400, 304, Exact(4),
       "sis6326: use 24KHz\n"
       "sis6326: use 15KHz\n"},
      {"selector 15 ignores use24KHz", 15, 0, 1, 400, 304, Exact(9), "sis6326: use 15KHz\n"},
      {"selector 1501 just past the sizes", 1501, 0, 0, 320, 240, Exact(18),
       "sis6326: use 15KHz\n"},
      {"a code twice is logged twice", 1515, 0, 0, 320, 240, Exact(18),
       "sis6326: use 15KHz\n"
       "sis6326: use 15KHz\n"},
      {"selector 99 knows no code", 99, 0, 0, 320, 240, nullptr,
       "sis6326: Unsupported 320x240 @ 0Hz mode\n"},
      {"selector 31", 31, 0, 0, 320, 240, nullptr,
       "sis6326: use 31KHz\n"
       "sis6326: Unsupported 320x240 @ 0Hz mode\n"},
      {"selector 35", 35, 0, 0, 320, 240, nullptr,
       "sis6326: use 35KHz\n"
       "sis6326: Unsupported 320x240 @ 0Hz mode\n"},
      {"selector 93", 93, 0, 0, 320, 240, nullptr,
       "sis6326: use over31KHz\n"
       "sis6326: Unsupported 320x240 @ 0Hz mode\n"},
      {"negative selector", -15, 0, 0, 320, 240, nullptr,
       "sis6326: Unsupported 320x240 @ 0Hz mode\n"},
      {"most negative selector", INT_MIN, 0, 0, 320, 240, nullptr,
       "sis6326: Unsupported 320x240 @ 0Hz mode\n"},
      {"visible area 200 by 200", 0, 0, 0, 200, 200, Auto(0),
       "sis6326: Unsupported 200x200 @ 0Hz mode\n"
       "sis6326: Using 224x240 @ 60.00Hz\n"},
      {"visible area 240 by 290", 0, 0, 0, 240, 290, Auto(20),
       "sis6326: Unsupported 240x290 @ 0Hz mode\n"
       "sis6326: Using 240x320 @ 50.00Hz\n"},
      {"visible area 240 by 290 with 24 kHz", 0, 0, 1, 240, 290, Auto(18),
       "sis6326: Unsupported 240x290 @ 0Hz mode\n"
       "sis6326: Using 240x304 @ 60.01Hz\n"},
      {"visible area 336 by 250", 0, 0, 0, 336, 250, Auto(15),
       "sis6326: Unsupported 336x250 @ 0Hz mode\n"
       "sis6326: Using 400x256 @ 57.00Hz\n"},
      {"wider than 640", 0, 0, 1, 641, 100, nullptr,
       "sis6326: Unsupported 641x100 @ 0Hz mode\n"},
      {"higher than 480", 0, 0, 1, 100, 481, nullptr,
       "sis6326: Unsupported 100x481 @ 0Hz mode\n"},
  };
  logOn();
  for (const Request& c : cases) {
    SCOPED_TRACE(c.name);
    _gfx_width = c.width;
    _gfx_height = c.height;
    use24KHz = c.use24;
    gfx_display_columns = c.columns;
    gfx_display_lines = c.lines;
    log.clear();
    EXPECT_EQ(SelectMode(), c.expected);
    // The request lines repeat the raw width and height even where something else decides the
    // size: for 2415 by 999 they show those numbers, not 400 and 304.
    EXPECT_EQ(logText(), "sis6326: _gfx_width.... " + std::to_string(c.width) +
                             "\nsis6326: _gfx_height... " + std::to_string(c.height) + "\n" +
                             c.log);

    // The query gives the same row and says which list it came from, with
    // no log and the settings in force left as they were.
    HostSettings inForce;  // in force while the query asks about others
    // No case asks for a width of 320, so asked settings left behind by the query would show when
    // the settings are compared below.
    inForce.gfxWidth = 320;
    inForce.gfxHeight = 240;
    HostSettings asked;
    asked.gfxWidth = c.width;
    asked.gfxHeight = c.height;
    asked.use24KHz = c.use24;
    asked.displayColumns = c.columns;
    asked.displayLines = c.lines;
    applySettings(inForce);
    log.clear();
    const ModeSelection s = chooseMode(asked);
    EXPECT_EQ(s.row, c.expected);
    const bool automatic = c.expected >= Auto(0) && c.expected < Auto(AUTO_RESOLUTION_LIST_ROWS);
    // The reason follows from the list that holds the expected row: Auto(20) must give Automatic,
    // Exact(9) must give Exact. Null is ruled out first, as it lies in neither.
    EXPECT_EQ(s.reason, !c.expected ? ModeSelection::Reason::NoMode
                        : automatic ? ModeSelection::Reason::Automatic
                                    : ModeSelection::Reason::Exact);
    EXPECT_EQ(logText(), "");
    // An empty log alone would not show that the query had switched logging off and failed to
    // restore it.
    EXPECT_EQ(errorlog, log.stream());
    EXPECT_EQ(currentSettings(), inForce);
  }
  EXPECT_EQ(trace(), "");  // selection touches no register
}

// Classes are bits, so the repeated pair in 1515 sets its bit once although the log names it
// twice. INT_MIN is listed because it has no positive counterpart in an int.
TEST_F(SelectTest, ASelectorNamesTheClassesOfItsDigitPairs) {
  const struct {
    int selector;
    int32_t classes;
  } cases[] = {
      {2415, FREQ_15KHZ | FREQ_24KHZ}, {1515, FREQ_15KHZ}, {3135, FREQ_31KHZ | FREQ_35KHZ},
      {93, FREQ_OVER_31KHZ},           {99, 0},            {-15, 0},
      {INT_MIN, 0},                    {0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(selectorClasses(c.selector), c.classes) << c.selector;
  // The query's classes: the selector's, or the size's with use24KHz.
  HostSettings h;
  h.gfxWidth = 2415;
  EXPECT_EQ(chooseMode(h).classes, FREQ_15KHZ | FREQ_24KHZ);
  EXPECT_TRUE(chooseMode(h).asked.selector);
  // 640 is a size, so its digits are not read as pairs; the classes now depend on use24KHz, which
  // adds 24 kHz once it is 1.
  h.gfxWidth = 640;
  EXPECT_EQ(chooseMode(h).classes, FREQ_15KHZ);
  h.use24KHz = 1;
  EXPECT_EQ(chooseMode(h).classes, FREQ_15KHZ | FREQ_24KHZ);
}

// Guards the row numbers: a row inserted or moved in either list would shift what the request
// table points to.
TEST_F(SelectTest, TheChosenRowsNameTheExpectedModes) {
  // The rows the table above relies on, by the mode they carry.
  EXPECT_EQ(Exact(4)->misc, &misc400x304h);
  EXPECT_EQ(Exact(9)->misc, &misc400x304);
  EXPECT_EQ(Exact(20)->misc, &misc296x240);
  EXPECT_EQ(Auto(0)->misc, &misc320x240);
  EXPECT_EQ(Auto(15)->misc, &misc400x256);
  EXPECT_EQ(Auto(18)->misc, &misc400x304h);
  EXPECT_EQ(Auto(20)->misc, &misc400x304);
  EXPECT_EQ(Auto(25)->misc, &misc640x480);
}

struct Offset {
  int width, height;      // the mode
  int columns, lines;     // the host's picture
  int hostX, hostY;       // gfx_xoffset, gfx_yoffset
  int32_t x, y;           // xoffset, yoffset
};

TEST_F(SelectTest, CalcOffsetCentresOnAGridAndDropsANegativeStart) {
  // A difference under 8 columns or 2 lines counts as 0. Larger ones count in steps of 8 columns
  // or 2 lines, rounded down, each worth 4 or 1: 13 columns make one step, so 4, while -9 makes
  // minus two, so -8. The host offset of 1000 keeps these results positive, out of reach of the
  // rule for negative starts.
  const Offset cases[] = {
      // Centring offsets, seen as 1000 minus the result.
      {640 + 13, 480 + 3, 640, 480, 1000, 1000, 1000 - 4, 1000 - 1},
      {640, 480, 0, 0, 1000, 1000, 1000 - 320, 1000 - 240},
      {640 - 9, 480 - 3, 640, 480, 1000, 1000, 1000 + 8, 1000 + 2},
      {640 - 16, 480 - 2, 640, 480, 1000, 1000, 1000 + 8, 1000 + 1},
      {640 + 7, 480 + 1, 640, 480, 1000, 1000, 1000, 1000},
      {640 - 7, 480 - 1, 640, 480, 1000, 1000, 1000, 1000},
      {640 + 8, 480 + 2, 640, 480, 1000, 1000, 1000 - 4, 1000 - 1},
      {640 + 15, 480, 640, 480, 1000, 1000, 1000 - 4, 1000},
      {640 - 8, 480, 640, 480, 1000, 1000, 1000 + 4, 1000},
      // The host's offset less the centring offset, unless that is negative.
      {320, 240, 312, 240, 10, 0, 6, 0},
      {320, 240, 312, 240, 2, 0, 2, 0},
      {320, 240, 336, 240, 0, 0, 8, 0},
      {640, 480, 0, 0, 0, 0, 0, 0},
      // Extreme settings: exact arithmetic, the stored offset wraps to 32 bits.
      {640, 480, INT_MIN, INT_MIN, 0, 0, 0, 0},
      {640, 480, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1073741503, 1073741583},
      {640, 480, INT_MAX, INT_MAX, INT_MAX, INT_MAX, -1073742145, -1073742065},
      {640, 480, INT_MAX, INT_MAX, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
  };
  for (const Offset& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " for " << c.columns << "x"
                                      << c.lines << " at " << c.hostX << "," << c.hostY);
    // A copy, so the sizes set here do not reach the shared mode.
    ModeMisc mode = misc640x480;
    mode.width = c.width;
    mode.height = c.height;
    gfx_display_columns = c.columns;
    gfx_display_lines = c.lines;
    gfx_xoffset = c.hostX;
    gfx_yoffset = c.hostY;
    CalcOffset(&mode);
    // The sign is judged before the cut to 32 bits. With INT_MAX columns the centring offset is
    // -1073741504; INT_MAX less that is 3221225151, which is positive, so it is kept and stored as
    // -1073742145.
    EXPECT_EQ(xoffset, c.x);
    EXPECT_EQ(yoffset, c.y);
  }
}

}  // namespace
}  // namespace lowscan
