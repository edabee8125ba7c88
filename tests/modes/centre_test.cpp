// Centring the mode in force again (SiS6326_SetCentre) against the centring
// of a whole mode set: the same registers from any earlier shift, only the
// sync registers written, nothing without a mode; and, for the modes a game
// gets, a step applied with the sign asked or not at all.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "lowscan/platform.h"
#include "modes/modes.h"
#include "sis6326.h"
#include "sis6326_monitor.h"
#include "sis6326_timing.h"
#include "support/chip_test.h"
#include "support/register_file.h"

namespace lowscan {
namespace {

struct NamedMode {
  std::string name;
  SiS6326Mode mode;
};

SiS6326Mode FromCatalogue(const ModeListEntry& row) {
  SiS6326Mode m{};
  for (int i = 0; i < CRTC_TABLE_ENTRIES; ++i) m.crtc[i] = row.scr[i];
  m.misc = *row.misc;
  return m;
}

struct Game {
  int width, height;
  double refresh;
};

// Sizes and refresh rates of well-known arcade and console games.
constexpr Game GAMES[] = {
    {384, 224, 59.637405}, {320, 224, 59.185606}, {400, 254, 54.706840}, {256, 224, 60.098800},
    {288, 224, 60.606061}, {256, 239, 50.007},    {320, 240, 59.94},     {512, 448, 60.0988},
    {640, 480, 59.94},     {304, 224, 60},        {336, 240, 60},        {352, 240, 60},
    {256, 240, 60},        {240, 256, 60},        {248, 240, 57.5},      {280, 240, 60},
    {296, 240, 60},        {392, 224, 60},        {448, 224, 59.185},
};

// The modes generated for the games on two 15 kHz monitors; a request the
// generator refuses is left out (its refusals are tested with the generator).
std::vector<NamedMode> GeneratedModes() {
  std::vector<NamedMode> modes;
  for (const char* monitor : {"arcade_15", "generic_15"}) {
    SiS6326MonitorRange range{};
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    EXPECT_EQ(SiS6326_ParseMonitorRange(monitor, &range, why, sizeof why), 1) << why;
    for (const Game& g : GAMES) {
      SiS6326Generated generated{};
      if (!SiS6326_GenerateMode(g.width, g.height, g.refresh, &range, 0, &generated, why, sizeof why)) continue;
      char name[64];
      std::snprintf(name, sizeof name, "%dx%d@%g on %s", g.width, g.height, g.refresh, monitor);
      modes.push_back({name, generated.mode});
    }
  }
  EXPECT_GT(modes.size(), 30u);
  return modes;
}

std::vector<NamedMode> CatalogueModes() {
  std::vector<NamedMode> modes;
  for (const ModeListEntry* row = SiS6326LIST; row->width != 0; ++row)
    modes.push_back({std::to_string(row->misc->width) + "x" + std::to_string(row->misc->height) + " " +
                         std::to_string(row->misc->hfreq) + " kHz",
                     FromCatalogue(*row)});
  return modes;
}

// The registers that data writes reached, each once, in order of name; a
// write to any other port is named by its port.
std::string WrittenRegisters(const std::vector<ModelEvent>& events) {
  int crtcIndex = -1, seqIndex = -1;
  std::set<std::string> written;
  char name[16];
  for (const ModelEvent& e : events) {
    if (e.kind != ModelEvent::Kind::Out) continue;
    if (e.port == 0x3D4) crtcIndex = e.value;
    else if (e.port == 0x3C4) seqIndex = e.value;
    else if (e.port == 0x3D5) std::snprintf(name, sizeof name, "CR%02X", crtcIndex), written.insert(name);
    else if (e.port == 0x3C5) std::snprintf(name, sizeof name, "SR%02X", seqIndex), written.insert(name);
    else std::snprintf(name, sizeof name, "port %03X", e.port), written.insert(name);
  }
  std::string text;
  for (const std::string& n : written) text += (text.empty() ? "" : " ") + n;
  return text;
}

class CentreTest : public test::ChipTest {
 protected:
  // The mode set on a fresh chip of its own, with these shifts: the registers
  // it leaves and the sync line it saves.
  struct Outcome {
    test::RegisterFile registers;
    int32_t syncLine = 0;
  };
  Outcome SetWithCentring(const SiS6326Mode& m, int x, int y) {
    SiS6326Model fresh(test::testConfig());
    setPlatform(&fresh);
    center_x = x;
    center_y = y;
    EXPECT_EQ(SiS6326_SetMode(&m), 1);
    Outcome o{test::registerFile(fresh), VSyncStartLine};
    setPlatform(&chip);
    return o;
  }
};

// After a mode set with any shift, each SetCentre leaves the chip as a mode
// set with its shifts would, limits and log lines included; the registers
// it writes are the sync positions alone, and it never masks interrupts.
TEST_F(CentreTest, LeavesTheRegistersOfAModeSetWithTheSameShifts) {
  struct Shift {
    int x, y;
  };
  const Shift steps[] = {{8, 1}, {-8, -1}, {0, 0}, {3, -2}, {16, 5}, {INT_MAX, INT_MIN}, {-1000, 1000}, {0, 1}};
  std::vector<NamedMode> modes = CatalogueModes();
  for (NamedMode& m : GeneratedModes()) modes.push_back(m);
  for (const NamedMode& m : modes) {
    SCOPED_TRACE(m.name);
    std::vector<Outcome> expected;
    for (const Shift& s : steps) expected.push_back(SetWithCentring(m.mode, s.x, s.y));
    // From a mode set that centred both axes, and from one that centred none.
    for (const Shift start : {Shift{-16, 3}, Shift{0, 0}}) {
      SCOPED_TRACE("set with " + std::to_string(start.x) + "," + std::to_string(start.y));
      chip.powerOn();
      chip.setSeq(0x05, 0x86);
      center_x = start.x;
      center_y = start.y;
      ASSERT_EQ(SiS6326_SetMode(&m.mode), 1);
      const uint64_t masks = chip.maskCount();
      for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("then " + std::to_string(steps[i].x) + "," + std::to_string(steps[i].y));
        chip.clearTranscript();
        ASSERT_EQ(SiS6326_SetCentre(steps[i].x, steps[i].y), 1);
        EXPECT_EQ(test::differences(expected[i].registers, test::registerFile(chip)), "");
        EXPECT_EQ(VSyncStartLine, expected[i].syncLine);
        EXPECT_EQ(WrittenRegisters(chip.transcript()), "CR04 CR05 CR07 CR10 CR11 SR12");
      }
      EXPECT_EQ(chip.maskCount(), masks);
    }
  }
}

// The log shows each shift applied, as the mode set's centring logs it.
TEST_F(CentreTest, LogsTheShiftsApplied) {
  // 640x480i: 56 pixels of room later, 4 lines earlier
  const SiS6326Mode m = FromCatalogue({640, 480, &misc640x480, scr640x480, FREQ_15KHZ});
  ASSERT_EQ(SiS6326_SetMode(&m), 1);
  logOn();
  ASSERT_EQ(SiS6326_SetCentre(100, -10), 1);
  EXPECT_EQ(logText(), "sis6326: misc->hskew.. 0\nsis6326: center_x 56\nsis6326: center_y -4\n");
}

TEST_F(CentreTest, WithoutAModeSetNothingIsWritten) {
  EXPECT_EQ(SiS6326_SetCentre(8, 1), 0);
  EXPECT_EQ(chip.portAccesses(), 0u);
  // A report-only call sets no mode either.
  info_only = 1;
  const SiS6326Mode m = FromCatalogue({640, 480, &misc640x480, scr640x480, FREQ_15KHZ});
  ASSERT_EQ(SiS6326_SetMode(&m), 1);
  const uint64_t accesses = chip.portAccesses();
  EXPECT_EQ(SiS6326_SetCentre(8, 1), 0);
  EXPECT_EQ(chip.portAccesses(), accesses);
}

// A step at the cabinet, a character or a line either way, moves the sync the
// way asked or, where the blanking leaves no room, not at all: never the
// other way (SetCentre makes what a mode set with the step makes, above).
TEST_F(CentreTest, AGameModeMovesTheWayAskedOrNotAtAll) {
  struct Step {
    int x, y;
  };
  for (const NamedMode& m : GeneratedModes()) {
    SCOPED_TRACE(m.name);
    chip.powerOn();
    chip.setSeq(0x05, 0x86);
    center_x = center_y = 0;
    ASSERT_EQ(SiS6326_SetMode(&m.mode), 1);
    const ModelTiming base = chip.timing();
    for (const Step s : {Step{8, 0}, Step{-8, 0}, Step{0, 1}, Step{0, -1}}) {
      SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
      ASSERT_EQ(SiS6326_SetCentre(s.x, s.y), 1);
      const ModelTiming t = chip.timing();
      const int movedX = t.hSyncStart - base.hSyncStart, movedY = t.vSyncStart - base.vSyncStart;
      EXPECT_TRUE(movedX == 0 || (movedX > 0) == (s.x > 0)) << "moved " << movedX;
      EXPECT_TRUE(movedY == 0 || (movedY > 0) == (s.y > 0)) << "moved " << movedY;
      EXPECT_TRUE(s.x != 0 || movedX == 0);
      EXPECT_TRUE(s.y != 0 || movedY == 0);
    }
  }
}

}  // namespace
}  // namespace lowscan
