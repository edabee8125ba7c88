// lowmode --resident on the simulated chip: the BIOS modes of [resident]
// judged against the monitor, recorded over the BIOS mode set, and written
// as the table LOWTSR.COM replays. The chip's own BIOS has the VESA modes;
// mode 13h comes from the stand-in of the resident tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "fixture/vga_bios.h"
#include "lowmode_run.h"
#include "mode/lowmode.h"
#include "resident/record.h"
#include "resident/table.h"
#include "support/chip_test.h"

namespace lowscan::tool {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::Outcome;

class ResidentTest : public test::LowmodeRun {
 protected:
  void SetUp() override {
    LowmodeRun::SetUp();
    setPlatform(&bios);
  }
  // lowmode --config DIR/lowscan.ini --resident WORDS...
  Outcome lowmode(std::vector<std::string> words) {
    words.insert(words.begin(), {"--config", ini(), "--resident"});
    return run(std::move(words));
  }
  void writeIni(const std::string& text) {
    std::string error;
    ASSERT_TRUE(writeFileAtomically(ini(), text, error)) << error;
  }
  std::string ini() const { return dir + "/lowscan.ini"; }
  std::string tablePath() const { return dir + "/LOWSCAN.TBL"; }
  bool readTable(ResidentTable& table) {
    std::string bytes, error;
    if (readWholeFile(tablePath(), bytes, error, 1u << 20) != ReadResult::Read) return false;
    EXPECT_TRUE(decodeResidentTable(bytes, table, error)) << error;
    return true;
  }
  // The BIOS mode in force on the chip, as VESA's 4F03h reports it.
  uint16_t vesaMode() {
    RealModeRegs r{};
    r.eax = 0x4F03;
    chip.realModeInterrupt(0x10, r);
    return uint16_t(r.ebx);
  }

  test::Mode13Bios bios{chip};
};

// What a table entry gives a second chip after the same BIOS mode set.
ModelTiming Replayed(const ResidentMode& mode) {
  SiS6326Model second;
  test::Mode13Bios bios(second);
  std::string error;
  EXPECT_TRUE(setBiosMode(bios, mode.biosMode, error)) << error;
  replay(mode, second);
  return second.timing();
}

TEST_F(ResidentTest, RecordsEachMappedModeAndPutsTheBiosModeBack) {
  writeIni("[monitor]\npreset = arcade_15\n\n[profile small]\nsize = 320x240\n\n"
           "[resident]\n13 = 384x256\n101h = small\n");
  const Outcome o = lowmode({});
  ASSERT_EQ(o.status, EXIT_SET) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_THAT(o.out, HasSubstr("lowmode: BIOS mode 13h ('384x256'): 384x256 recorded, "));
  EXPECT_THAT(o.out, HasSubstr("lowmode: BIOS mode 101h ('small'): 320x240 recorded, "));
  EXPECT_THAT(o.out, HasSubstr("lowmode: wrote 2 BIOS modes to " + tablePath() + ", checked against arcade_15;"));

  ResidentTable table;
  ASSERT_TRUE(readTable(table));
  EXPECT_EQ(table.monitor, "arcade_15");
  ASSERT_EQ(table.modes.size(), 2u);
  EXPECT_EQ(table.modes[0].biosMode, 0x13);
  EXPECT_EQ(table.modes[1].biosMode, 0x101);
  const ModelTiming t13 = Replayed(table.modes[0]), t101 = Replayed(table.modes[1]);
  EXPECT_EQ(t13.hDispEnd, 384);
  EXPECT_EQ(t13.vDispEnd, 256);
  EXPECT_EQ(t101.hDispEnd, 320);
  EXPECT_EQ(t101.vDispEnd, 240);
  EXPECT_EQ(vesaMode(), 0x101) << "the BIOS mode in force before (power-on: 101h) is set again";
}

TEST_F(ResidentTest, OnlyModesThatPassTheMonitorAreRecordedUnlessForced) {
  writeIni("[monitor]\npreset = arcade_15\n[resident]\n13 = 512x384\n101 = 320x240\n");
  Outcome o = lowmode({});
  EXPECT_EQ(o.status, EXIT_REFUSED);
  EXPECT_THAT(o.err, StartsWith("lowmode: BIOS mode 13h ('512x384'): refused: 512x384 does not fit arcade_15: "
                                "line rate "));
  EXPECT_THAT(o.err, HasSubstr("; not recorded\n"));
  ResidentTable table;
  ASSERT_TRUE(readTable(table));
  ASSERT_EQ(table.modes.size(), 1u);
  EXPECT_EQ(table.modes[0].biosMode, 0x101);

  o = lowmode({"--force"});
  EXPECT_EQ(o.status, EXIT_SET) << o.err;
  EXPECT_THAT(o.err, StartsWith("lowmode: warning: BIOS mode 13h ('512x384'): forced past arcade_15: "));
  ASSERT_TRUE(readTable(table));
  EXPECT_EQ(table.modes.size(), 2u);
}

// The example the DOS package carries maps mode 13h to its arcade profile.
TEST_F(ResidentTest, TheExampleFileRecordsItsMapping) {
  std::string text, error;
  ASSERT_EQ(readWholeFile(LOWSCAN_EXAMPLE_INI, text, error, 1u << 20), ReadResult::Read) << error;
  writeIni(text);
  const Outcome o = lowmode({});
  EXPECT_EQ(o.status, EXIT_SET) << o.err;
  EXPECT_THAT(o.out, HasSubstr("lowmode: BIOS mode 13h ('arcade'): 320x240 recorded"));
  ResidentTable table;
  ASSERT_TRUE(readTable(table));
  ASSERT_EQ(table.modes.size(), 1u);
  EXPECT_EQ(table.modes[0].biosMode, 0x13);
  EXPECT_EQ(table.monitor, "arcade_15");
}

TEST_F(ResidentTest, NothingIsWrittenWhenNoModeCanBeRecorded) {
  setPlatform(&chip);  // the chip's own BIOS, which has no mode 13h
  writeIni("[resident]\n13 = 320x240\n");
  const Outcome o = lowmode({});
  EXPECT_EQ(o.status, EXIT_REFUSED);
  EXPECT_EQ(o.err,
            "lowmode: BIOS mode 13h ('320x240'): the video BIOS did not set mode 13h; not recorded\n"
            "lowmode: --resident: no BIOS mode recorded; no table written\n");
  EXPECT_NE(access(tablePath().c_str(), F_OK), 0);
}

TEST_F(ResidentTest, ABadResidentSectionOrCommandLineIsRefusedBeforeAnyBiosCall) {
  struct Case {
    const char* ini;
    std::vector<std::string> words;
    const char* error;
  };
  const Case cases[] = {
      {"[resident]\n80 = 320x240\n", {}, "lowscan.ini:2: '80' is not a BIOS mode (hex: 0-7F, or 100-1FF for VESA)"},
      {"[resident]\n13 = 320x240\n13h = 400x304\n", {}, "lowscan.ini:3: BIOS mode 13h is mapped twice (first at line 2)"},
      {"[resident]\n13 = nosuch\n", {}, "lowscan.ini:2: 'nosuch' is neither a profile nor a catalogue mode: --mode: "},
      {"[monitor]\npreset = arcade_15\n", {}, "lowmode: --resident: no BIOS modes in [resident] of "},
      {"[resident]\n13 = 320x240\n", {"--size", "320x240"},
       "lowmode: --resident takes its modes from [resident] in lowscan.ini; --size does not go with it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    writeIni(c.ini);
    chip.clearTranscript();
    const Outcome o = lowmode(c.words);
    EXPECT_EQ(o.status, EXIT_BAD_INPUT);
    EXPECT_THAT(o.err, HasSubstr(c.error));
    EXPECT_TRUE(chip.transcript().empty());
    EXPECT_NE(access(tablePath().c_str(), F_OK), 0);
  }
}

}  // namespace
}  // namespace lowscan::tool
