// The settings record and the saved mode state record: every field reaches
// the driver's variable and comes back, and the resets leave nothing behind.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <numeric>

#include "lowscan/driver.h"
#include "modes/modes.h"
#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

// A record whose fields hold distinct non-initial values, however many fields
// it has: a field added to the record is covered without a change here.
template <class Record, class Field>
Record distinctRecord(Field first) {
  static_assert(sizeof(Record) % sizeof(Field) == 0);
  std::array<Field, sizeof(Record) / sizeof(Field)> values;
  std::iota(values.begin(), values.end(), first);
  return std::bit_cast<Record>(values);
}

class StateRecords : public ::testing::Test {
 protected:
  void TearDown() override { test::restoreInitialState(); }
};

TEST_F(StateRecords, SettingsGoInAndComeBackAndResetToTheirInitialValues) {
  const HostSettings set = distinctRecord<HostSettings, int>(1001);
  applySettings(set);
  EXPECT_EQ(currentSettings(), set);
  EXPECT_EQ(_gfx_width, 1001);  // the first field is the requested width

  FILE* const log = stderr;
  errorlog = log;
  applySettings(set);
  EXPECT_EQ(errorlog, log) << "applying a record leaves the log alone";

  resetDriver();
  EXPECT_EQ(currentSettings(), HostSettings{});
  EXPECT_EQ(errorlog, nullptr);
  EXPECT_EQ(_gfx_width, 640);
  EXPECT_EQ(_gfx_height, 480);
}

// A new run after one that set a mode and logged: the run's settings and log
// in force, and no mode of the last run left to flip or centre.
TEST_F(StateRecords, ResetStartsARunAsAFreshlyLoadedDriver) {
  applySettings(distinctRecord<HostSettings, int>(1001));
  restoreSavedModeState(distinctRecord<SavedModeState, int32_t>(7001));
  errorlog = stderr;

  HostSettings run;
  run.gfxWidth = 320;
  run.gfxHeight = 240;
  FILE* const log = stdout;
  resetDriver(run, log);
  EXPECT_EQ(currentSettings(), run);
  EXPECT_EQ(errorlog, log);
  EXPECT_EQ(savedModeState(), SavedModeState{});
  EXPECT_EQ(ModeSyncPositions.modeSet, 0);
}

TEST_F(StateRecords, SavedModeStateGoesInAndComesBackAndClears) {
  const SavedModeState saved = distinctRecord<SavedModeState, int32_t>(7001);
  restoreSavedModeState(saved);
  EXPECT_EQ(savedModeState(), saved);
  EXPECT_EQ(ScreenStartAddress, 7001);

  clearSavedModeState();
  EXPECT_EQ(savedModeState(), SavedModeState{});
  const int32_t all[] = {ScreenStartAddress, BytePerPixel, BytePerLine,
                         VSyncStartLine,     xoffset,      yoffset};
  for (int32_t v : all) EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace lowscan
