// lowmode --resident on the simulated chip: the BIOS modes of [resident]
// judged against the monitor, recorded over the BIOS mode set, and written
// as the table LOWTSR.COM replays. The chip's own BIOS has modes 03h, 13h
// and the VESA modes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/atomic_file.h"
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
    setPlatform(&chip);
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
};

// What a table entry gives a second chip, locked as after a cold boot, after
// the same BIOS mode set.
ModelTiming Replayed(const ResidentMode& mode) {
  SiS6326Model second;
  std::string error;
  EXPECT_TRUE(setBiosMode(second, mode.biosMode, error)) << error;
  replay(mode, second);
  return second.timing();
}

// Recorded one after another on one chip, each entry still replays alone
// from a cold, locked chip to the 15 kHz mode it was recorded for (the
// extended registers unlocked by its own steps).
TEST_F(ResidentTest, RecordsEachMappedModeAloneAndPutsTheBiosModeBack) {
  writeIni("[monitor]\npreset = arcade_15\n\n[profile small]\nsize = 320x240\n\n"
           "[resident]\n13 = 384x256\n101h = small\n103 = 320x240\n");
  const Outcome o = lowmode({});
  ASSERT_EQ(o.status, EXIT_SET) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_THAT(o.out, HasSubstr("lowmode: BIOS mode 13h ('384x256'): 384x256 recorded, "));
  EXPECT_THAT(o.out, HasSubstr("lowmode: BIOS mode 101h ('small'): 320x240 recorded, "));
  EXPECT_THAT(o.out, HasSubstr("lowmode: wrote 3 BIOS modes to " + tablePath() +
                               " for the card 1039h:6326h revision C3h, checked against arcade_15;"));

  ResidentTable table;
  ASSERT_TRUE(readTable(table));
  EXPECT_EQ(table.monitor, "arcade_15");
  EXPECT_EQ(table.card, (CardIdentity{0x1039, 0x6326, 0xC3}));
  ASSERT_EQ(table.modes.size(), 3u);
  const struct {
    uint16_t biosMode;
    int width, height;
  } expected[] = {{0x13, 384, 256}, {0x101, 320, 240}, {0x103, 320, 240}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(table.modes[i].biosMode);
    EXPECT_EQ(table.modes[i].biosMode, expected[i].biosMode);
    const ModelTiming t = Replayed(table.modes[i]);
    EXPECT_EQ(t.hDispEnd, expected[i].width);
    EXPECT_EQ(t.vDispEnd, expected[i].height);
    EXPECT_GE(t.lineRateKHz, 15.625);
    EXPECT_LE(t.lineRateKHz, 16.2);
  }
  EXPECT_EQ(vesaMode(), 0x101) << "the BIOS mode in force before (power-on: 101h) is set again";
  EXPECT_FALSE(chip.extendedUnlocked()) << "locked as found";
}

// '3 = prompt': 80 x 25 text in 720 x 200 at 15.7 kHz, judged like any timing
// of the user's own (without a monitor: inside generic_15).
TEST_F(ResidentTest, ThePromptIsATextTimingAt15kHz) {
  for (const char* monitor : {"", "[monitor]\npreset = arcade_15\n"}) {
    SCOPED_TRACE(monitor);
    writeIni(std::string(monitor) + "[resident]\n3 = prompt\n");
    const Outcome o = lowmode({});
    ASSERT_EQ(o.status, EXIT_SET) << o.err;
    EXPECT_THAT(o.out, HasSubstr("lowmode: BIOS mode 3h ('prompt'): the 15 kHz prompt (720x200) recorded, "));
    ResidentTable table;
    ASSERT_TRUE(readTable(table));
    ASSERT_EQ(table.modes.size(), 1u);
    EXPECT_EQ(table.modes[0].kind, ResidentMode::Kind::Prompt);

    SiS6326Model second;
    std::string error;
    ASSERT_TRUE(setBiosMode(second, 0x03, error)) << error;
    replay(table.modes[0], second);
    const ModelTiming t = second.timing();
    EXPECT_EQ(second.crtc(0x09) & 0x1F, 7) << "8 lines a character";
    EXPECT_EQ(second.crtc(0x13), 0x28) << "80 columns of text, the pitch untouched";
    EXPECT_EQ(t.charWidth, 9);
    EXPECT_EQ(t.hDispEnd, 720);
    EXPECT_EQ(t.vDispEnd, 200);
    EXPECT_FALSE(t.interlaced);
    EXPECT_EQ(t.hTotal, 900);
    EXPECT_EQ(t.vTotal, 262);
    EXPECT_NEAR(t.lineRateKHz, 15.74, 0.01);  // the 28 MHz clock halved
    EXPECT_NEAR(t.fieldRateHz, 60.07, 0.03);
    EXPECT_TRUE(t.hSyncNegative && t.vSyncNegative);
  }
  // A monitor that does not take 15.73 kHz refuses it.
  writeIni("[monitor]\npreset = pal\n[resident]\n3 = prompt\n");
  const Outcome o = lowmode({});
  EXPECT_EQ(o.status, EXIT_REFUSED);
  EXPECT_THAT(o.err, HasSubstr("lowmode: BIOS mode 3h ('prompt'): refused: the 15 kHz prompt (720x200) does not fit pal: "));
}

TEST_F(ResidentTest, OnlyModesThatPassTheMonitorAreRecordedUnlessForced) {
  // 512x384 does not fit arcade_15 while 320x240 does. One refusal is enough for EXIT_REFUSED, but
  // the table is still written with the mode that passed.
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
  // The same table object is read into again: two entries, not three, show that the first contents
  // were replaced.
  EXPECT_EQ(table.modes.size(), 2u);
}

// The example the DOS package carries maps the prompt and mode 13h (its
// arcade profile), which the simulated chip's BIOS sets as every VGA BIOS does.
TEST_F(ResidentTest, TheExampleFileRecordsItsMapping) {
  std::string text, error;
  ASSERT_EQ(readWholeFile(LOWSCAN_EXAMPLE_INI, text, error, 1u << 20), ReadResult::Read) << error;
  writeIni(text);
  const Outcome o = lowmode({});
  EXPECT_EQ(o.status, EXIT_SET) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_THAT(o.out, HasSubstr("lowmode: BIOS mode 3h ('prompt'): the 15 kHz prompt (720x200) recorded"));
  EXPECT_THAT(o.out, HasSubstr("lowmode: BIOS mode 13h ('arcade'): 320x240 recorded"));
  ResidentTable table;
  ASSERT_TRUE(readTable(table));
  ASSERT_EQ(table.modes.size(), 2u);
  EXPECT_EQ(table.modes[0].kind, ResidentMode::Kind::Prompt);
  EXPECT_EQ(table.modes[1].biosMode, 0x13);
  EXPECT_EQ(table.monitor, "arcade_15");
}

TEST_F(ResidentTest, NothingIsWrittenWhenNoModeCanBeRecorded) {
  writeIni("[resident]\n12 = 320x240\n");  // the chip's BIOS has no mode 12h
  const Outcome o = lowmode({});
  EXPECT_EQ(o.status, EXIT_REFUSED);
  EXPECT_EQ(o.err,
            "lowmode: BIOS mode 12h ('320x240'): the video BIOS did not set mode 12h; not recorded\n"
            "lowmode: --resident: no BIOS mode recorded; no table written\n");
  EXPECT_NE(access(tablePath().c_str(), F_OK), 0);
  EXPECT_EQ(vesaMode(), 0x101) << "the BIOS mode in force before is set again";
}

// Without the chip nothing is set: the screen stays as found.
TEST_F(ResidentTest, WithoutTheChipNoBiosModeIsSet) {
  SiS6326Model::Config c = test::testConfig();
  c.bios = SiS6326Model::Bios::NoDevice;
  rebuild(c);
  setPlatform(&chip);
  writeIni("[resident]\n13 = 320x240\n");
  chip.clearTranscript();
  const Outcome o = lowmode({});
  EXPECT_EQ(o.status, EXIT_REFUSED);
  EXPECT_EQ(o.err, "lowmode: --resident: the PCI BIOS finds no SiS 6326; nothing was set, no table written\n");
  for (const ModelEvent& e : chip.transcript()) {
    EXPECT_NE(e.kind, ModelEvent::Kind::Out) << e.str();
    EXPECT_FALSE(e.kind == ModelEvent::Kind::Interrupt && e.vector == 0x10) << e.str();
  }
  EXPECT_EQ(vesaMode(), 0x101);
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
      // A lowscan mode over a text mode leaves the text's cell and pitch unreadable.
      {"[resident]\n3 = 640x480i\n", {},
       "lowscan.ini:2: BIOS mode 3h is a text mode: '640x480i' there would leave its text unreadable (only "
       "'3 = prompt', the 15 kHz text prompt, goes on a text mode)"},
      {"[resident]\n7 = 320x240\n", {}, "lowscan.ini:2: BIOS mode 7h is a text mode: "},
      {"[resident]\n13 = prompt\n", {}, "lowscan.ini:2: 'prompt' is the text prompt of BIOS mode 3h, not of 13h"},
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
