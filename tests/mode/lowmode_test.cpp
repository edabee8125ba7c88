// lowmode run in-process on the simulated chip, as the user at the cabinet
// runs it: its exit status, its lines, and the chip's registers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "chipstate/chip_state.h"
#include "files/atomic_file.h"
#include "options/options.h"
#include "lowscan/pci_bios.h"
#include "lowmode_run.h"
#include "mode/lowmode.h"
#include "modes/modes.h"
#include "picture/png.h"
#include "picture/vesa.h"
#include "resident/record.h"
#include "rehearse/run.h"
#include "support/chip_test.h"
#include "support/register_file.h"

namespace lowscan::tool {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::differences;
using test::Outcome;
using test::registerFile;

// A timing of one's own at 15.80 kHz: outside generic_15 (15625-15750 Hz),
// inside arcade_15 (15625-16200 Hz).
constexpr const char* OWN_TIMING = "6.7 320 336 368 424 240 244 247 263 -HSync -VSync";

class LowmodeTest : public test::LowmodeRun {
 protected:
  Outcome lowmode(std::vector<std::string> words) {
    FILE* in = keys.empty() ? nullptr : fmemopen(keys.data(), keys.size(), "r");
    Outcome o = run(std::move(words), in);
    if (in) fclose(in);
    return o;
  }
  std::string keys;  // what --adjust reads, when not empty
  void writeIni(const std::string& text) {
    std::string error;
    ASSERT_TRUE(makeParentDirectories(iniPath(), error)) << error;
    ASSERT_TRUE(writeFileAtomically(iniPath(), text, error)) << error;
  }
  std::string iniPath() const { return dir + "/.config/lowscan/lowscan.ini"; }
  static SiS6326Model::Config chipConfigLocked() {
    SiS6326Model::Config c = test::testConfig();
    c.lock = SiS6326Model::Lock::Locked;
    return c;
  }
  std::string statePath() const { return dir + "/.local/state/lowscan/lowmode.sta"; }
  bool stateSaved() const { return access(statePath().c_str(), F_OK) == 0; }
};

TEST_F(LowmodeTest, AMonitorRefusalTouchesNothingAndForceSets) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    const char* ini;
    const char* refusal;
  };
  const Case cases[] = {
      {"24 kHz mode on a 15 kHz monitor", {"--mode", "512x384", "--monitor", "arcade_15"}, "",
       "lowmode: refused: 512x384 does not fit arcade_15: line rate "},
      {"the monitor of lowscan.ini", {"--mode", "400x304h"}, "[monitor]\npreset = arcade_15\n",
       "lowmode: refused: 400x304h does not fit arcade_15: line rate "},
      {"a timing of one's own with no monitor known", {"--timing", OWN_TIMING}, "",
       "lowmode: refused: 320x240 does not fit generic_15 (no monitor given: the least a monitor takes): "
       "line rate 15802.30 Hz (range 15625.00-15750.00 Hz, +52.30 Hz (+0.332%)); nothing was written"},
      {"a 24 kHz mode with no monitor known", {"--mode", "512x384"}, "",
       "lowmode: refused: 512x384 is a 24 kHz class mode, and no monitor is given: without one only 15 kHz class "
       "modes are set; nothing was written"},
      {"--24khz with no monitor known", {"--size", "512x384", "--24khz"}, "",
       "lowmode: refused: 512x384 is a 24 kHz class mode, and no monitor is given: "},
      {"24 kHz through the widest tolerance", {"--mode", "368x288h", "--monitor", "arcade_15", "--tolerance", "5"}, "",
       "lowmode: refused: 368x288h does not fit arcade_15: line rate 24597.07 Hz "},
      {"a profile's monitor in place of the file's", {"--profile", "f"},
       "[monitor]\npreset = arcade_15_25\n[profile f]\nmonitor = arcade_15\nmode = 512x384\n",
       "lowmode: refused: 512x384 does not fit arcade_15: line rate "},
      {"each range of a multi-sync monitor", {"--mode", "640x480i", "--monitor", "arcade_25", "--monitor", "arcade_31"},
       "",
       "lowmode: refused: 640x480i does not fit arcade_25 + arcade_31: range 1 (24960.00 Hz): line rate 15780.79 Hz "
       "(range 24960.00 Hz, -9179.21 Hz (-36.776%)); active lines 480 interlaced (range 768-800, -288 lines); "
       "range 2 (31400.00-31500.00 Hz): line rate 15780.79 Hz (range 31400.00-31500.00 Hz, -15619.21 Hz "
       "(-49.743%)); active lines 480 interlaced (range none, +480 lines); nothing was written"},
      {"a smaller mode than asked", {"--size", "800x600"}, "",
       "lowmode: refused: asked for 800x600; no mode of that size, so the driver would set 320x240, which is "
       "smaller; nothing was written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeIni(c.ini);
    chip.clearTranscript();
    const test::RegisterFile before = registerFile(chip);
    const Outcome refused = lowmode(c.words);
    EXPECT_EQ(refused.status, EXIT_REFUSED);
    EXPECT_THAT(refused.firstError(), StartsWith(c.refusal));
    EXPECT_EQ(test::splitLines(refused.err).size(), 2u) << "one line and a hint: " << refused.err;
    EXPECT_TRUE(chip.transcript().empty()) << "not even a read reached the chip";
    EXPECT_EQ(differences(before, registerFile(chip)), "");
    EXPECT_FALSE(stateSaved());

    std::vector<std::string> forced = c.words;
    forced.push_back("--force");
    const Outcome set = lowmode(forced);
    EXPECT_EQ(set.status, EXIT_SET) << set.err;
    EXPECT_THAT(set.firstError(), StartsWith("lowmode: warning: forced"));
    EXPECT_THAT(set.out, HasSubstr(", forced\n"));
    EXPECT_NE(differences(before, registerFile(chip)), "");
    EXPECT_TRUE(stateSaved());
    EXPECT_EQ(lowmode({"--restore"}).status, EXIT_SET);
  }
}

TEST_F(LowmodeTest, InsideTheToleranceSetsWithOneWarning) {
  // The line rate is 0.332% over the range, below the 1% allowed, so the mode is set without
  // --force. The field rate reported follows from it: 15802.30 / 263 lines = 60.08 Hz.
  const Outcome o = lowmode({"--timing", OWN_TIMING, "--monitor", "generic_15", "--tolerance", "1"});
  EXPECT_EQ(o.status, EXIT_SET) << o.err;
  EXPECT_EQ(o.err,
            "lowmode: warning: outside generic_15 within the 1% tolerance: line rate 15802.30 Hz (range "
            "15625.00-15750.00 Hz, +52.30 Hz (+0.332%))\n");
  EXPECT_THAT(o.out, StartsWith("lowmode: set 320x240 (15 kHz class), progressive: lines 15.802 kHz, fields 60.08 Hz, "));
  EXPECT_THAT(o.out, HasSubstr("; generic_15: near, within the tolerance\n"));
  // 424 is the fourth horizontal number of OWN_TIMING, its total, now read back from the chip.
  EXPECT_EQ(chip.timing().hTotal, 424);
}

// As lowscan-sim says it: the mode is set, the polarity is the monitor's preference.
TEST_F(LowmodeTest, APolarityTheMonitorDoesNotPreferIsAWarning) {
  const Outcome o = lowmode({"--mode", "320x240", "--monitor", "m3129"});
  EXPECT_EQ(o.status, EXIT_SET) << o.err;
  EXPECT_EQ(o.err,
            "lowmode: warning: m3129: hsync polarity negative, the monitor prefers positive (a mode generated for it "
            "uses its polarity)\n"
            "lowmode: warning: m3129: vsync polarity negative, the monitor prefers positive (a mode generated for it "
            "uses its polarity)\n");
  EXPECT_THAT(o.out, HasSubstr("; m3129: fits\n"));
}

// The state file may be written by the first set only. Were the second to save again, --restore
// would bring back 400x256 instead of the registers in bios.
TEST_F(LowmodeTest, RestoreGivesBackTheRegistersOfTheModeBeforeTheFirstSet) {
  const test::RegisterFile bios = registerFile(chip);
  // Two sets in a row, the second with registers the first did not touch:
  // the mode to restore is still the one before the first.
  ASSERT_EQ(lowmode({"--mode", "400x256", "--monitor", "arcade_15"}).status, EXIT_SET);
  ASSERT_EQ(lowmode({"--timing", OWN_TIMING, "--monitor", "arcade_15", "--threshold-high", "--threshold-low",
                     "--pci-burst-zero-wait", "--dram-one-cycle-write"})
                .status,
            EXIT_SET);
  // Guards the comparison after the restore: had the two sets changed nothing, it would pass
  // without proving anything.
  ASSERT_NE(differences(bios, registerFile(chip)), "");
  const Outcome o = lowmode({"--restore"});
  EXPECT_EQ(o.status, EXIT_SET) << o.err;
  EXPECT_EQ(o.out, "lowmode: the mode saved in " + statePath() + " is back\n");
  EXPECT_EQ(differences(bios, registerFile(chip)), "");
  EXPECT_FALSE(stateSaved()) << "restored: the next set saves afresh";
}

// A card found in a state no earlier lowmode made (the state file gone):
// set, then restore, gives back every register as found. The set rehearses
// on the card's own registers, so it saves what it writes from there (from
// an interlaced mode a progressive one changes SR06 and the pitch too).
TEST_F(LowmodeTest, RestoreGivesBackTheCardAsFoundFromAnyStartingState) {
  struct Start {
    std::string what;
    std::function<void()> make;
    std::vector<std::string> set;
  };
  auto lowmodeLeft = [this](std::vector<std::string> words) {
    return [this, words] {
      ASSERT_EQ(lowmode(words).status, EXIT_SET);
      ASSERT_EQ(std::remove(statePath().c_str()), 0);
    };
  };
  std::vector<Start> starts;
  for (const CatalogueMode& m : catalogueModes()) {
    const bool interlaced = m.row->misc->interlace != 0;
    starts.push_back({"after " + m.name, lowmodeLeft({"--mode", m.name, "--force"}),
                      {"--mode", interlaced ? "320x240" : "640x480i"}});
  }
  starts.push_back({"after a VESA mode",
                    [this] {
                      std::string why;
                      ASSERT_TRUE(picture::setVesaMode(chip, "111", why)) << why;
                    },
                    {"--mode", "640x480i"}});
  starts.push_back({"after a generated mode", lowmodeLeft({"--generate", "384x224@59.6", "--offset", "16,8"}),
                    {"--mode", "640x480i", "--offset", "8,4"}});
  starts.push_back({"odd extended bits, clock register set 2",
                    [this] {
                      chip.setSeq(0x06, 0x22);  // interlaced already
                      chip.setSeq(0x0A, 0x35);  // pitch bits 11:8 and overflow bits
                      chip.setSeq(0x12, 0x4F);
                      chip.setSeq(0x27, 0xA3);
                      chip.setSeq(0x2F, 0x0B);
                      chip.setSeq(0x38, 0x02);
                      chip.setCrtc(0x13, 0x50);
                    },
                    {"--mode", "320x240", "--offset", "4,2"}});
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    rebuild(chipConfigLocked());
    start.make();
    const test::RegisterFile found = registerFile(chip);
    const Outcome set = lowmode(start.set);
    ASSERT_EQ(set.status, EXIT_SET) << set.err;
    ASSERT_NE(differences(found, registerFile(chip)), "");
    const Outcome back = lowmode({"--restore"});
    EXPECT_EQ(back.status, EXIT_SET) << back.err;
    EXPECT_EQ(differences(found, registerFile(chip)), "");
  }
}

// --vbe sets a VESA mode over the BIOS mode in force; --restore sets that
// BIOS mode again first, then the registers, so the card is back in the
// mode it was in (text mode 03h, or registers of another program's over
// it), not in the VESA mode.
TEST_F(LowmodeTest, RestoreAfterAVesaModeGoesBackToTheBiosModeBefore) {
  for (const bool tweaked : {false, true}) {
    SCOPED_TRACE(tweaked ? "mode 03h with registers of another program's" : "mode 03h");
    rebuild(chipConfigLocked());
    std::string why;
    ASSERT_TRUE(setBiosMode(chip, 0x03, why)) << why;
    if (tweaked) {
      chip.setCrtc(0x09, 0x47);  // 8-line characters
      chip.setGraphics(0x05, 0x40);
      chip.setAttr(0x10, 0x41);
      chip.setSeq(0x2F, 0x0B);
    }
    const test::RegisterFile found = registerFile(chip);
    ASSERT_EQ(lowmode({"--vbe", "101", "--mode", "320x240"}).status, EXIT_SET);
    std::string saved;
    ASSERT_EQ(readWholeFile(statePath(), saved, why, STATE_MAX_BYTES), ReadResult::Read);
    EXPECT_THAT(saved, HasSubstr("\nbios-mode 3\n"));
    uint16_t mode = 0;
    ASSERT_TRUE(currentBiosMode(chip, mode));
    ASSERT_EQ(mode, 0x101);

    const Outcome o = lowmode({"--restore"});
    EXPECT_EQ(o.status, EXIT_SET) << o.err;
    ASSERT_TRUE(currentBiosMode(chip, mode));
    EXPECT_EQ(mode, 0x03);
    EXPECT_EQ(differences(found, registerFile(chip)), "");
  }
}

// Sets one after the other over a mode of ours (the state file there):
// the host's start address and pitch from before the first stay the base.
TEST_F(LowmodeTest, RepeatedSetsDoNotMoveThePicture) {
  const std::vector<std::string> set = {"--mode", "640x480i", "--offset", "16,8"};
  const uint32_t start = chip.timing().startAddress + 16 + 8 * uint32_t(chip.timing().pitchBytes);
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(lowmode(set).status, EXIT_SET);
    clearSavedModeState();  // as a new process starts
    EXPECT_EQ(chip.timing().startAddress, start);
    EXPECT_EQ(chip.timing().pitchBytes, 1280);
  }
  ASSERT_EQ(lowmode({"--mode", "320x240", "--offset", "16,8"}).status, EXIT_SET);
  EXPECT_EQ(chip.timing().pitchBytes, 640);
}

TEST_F(LowmodeTest, RestoreWithoutAStateFileWritesNothing) {
  // Clears the traffic of the setup, so that an empty transcript means --restore made no port
  // access.
  chip.clearTranscript();
  const Outcome o = lowmode({"--restore"});
  EXPECT_EQ(o.status, EXIT_REFUSED);
  EXPECT_EQ(o.firstError(), "lowmode: no saved mode to restore (no " + statePath() + "); nothing was written");
  EXPECT_TRUE(chip.transcript().empty());
}

// The expected registers come from a run with all options spelled out. The profile run must match
// them: center-x -3 from the command line beats the profile's 8, while center-y 2 comes from the
// profile.
TEST_F(LowmodeTest, AProfileIsAppliedAndTheCommandLineOverridesIt) {
  writeIni("; cabinet\n[monitor]\npreset = arcade_15\n\n"
           "[profile pac]\nmode = 400x256\ncenter-x = 8\ncenter-y = 2\n");
  ASSERT_EQ(lowmode({"--mode", "400x256", "--center-x", "-3", "--center-y", "2"}).status, EXIT_SET);
  const test::RegisterFile explicitly = registerFile(chip);
  // Back to the starting mode, so that both runs set the chip from the same registers. Without it,
  // a register the profile run failed to write would still hold the right value.
  ASSERT_EQ(lowmode({"--restore"}).status, EXIT_SET);

  const Outcome o = lowmode({"--profile", "pac", "--center-x", "-3"});
  EXPECT_EQ(o.status, EXIT_SET) << o.err;
  EXPECT_THAT(o.out, HasSubstr("; arcade_15: fits\n"));
  EXPECT_EQ(differences(explicitly, registerFile(chip)), "");
  ASSERT_EQ(lowmode({"--restore"}).status, EXIT_SET);

  // A mode request on the command line replaces the profile's, its class included.
  ASSERT_EQ(lowmode({"--profile", "pac", "--mode", "320x240"}).status, EXIT_SET);
  // The width is that of the command line, not the 400 of the profile.
  EXPECT_EQ(chip.timing().hDispEnd, 320);
}

TEST_F(LowmodeTest, ASavedProfileSetsWhatItsOptionsSet) {
  writeIni("; mine\n[profile old]\nsize = 320x240\n");
  const Outcome saved = lowmode({"--mode", "400x304", "--center-x", "4", "--threshold-low", "--save", "pac"});
  EXPECT_EQ(saved.status, EXIT_SET) << saved.err;
  EXPECT_EQ(saved.out, "lowmode: saved profile 'pac' (3 options) in " + iniPath() + "\n");
  std::string text, error;
  ASSERT_EQ(readWholeFile(iniPath(), text, error, 1u << 20), ReadResult::Read);
  EXPECT_EQ(text, "; mine\n[profile old]\nsize = 320x240\n\n[profile pac]\nmode = 400x304\ncenter-x = 4\n"
                  "threshold-low = yes\n");
  EXPECT_TRUE(chip.transcript().empty()) << "saving sets nothing";

  const Outcome listed = lowmode({"--profiles"});
  EXPECT_EQ(listed.out, "profiles in " + iniPath() +
                            ":\n  old: --size '320x240'\n  pac: --mode '400x304' --center-x '4' --threshold-low\n");

  ASSERT_EQ(lowmode({"--mode", "400x304", "--center-x", "4", "--threshold-low"}).status, EXIT_SET);
  const test::RegisterFile direct = registerFile(chip);
  ASSERT_EQ(lowmode({"--restore"}).status, EXIT_SET);
  ASSERT_EQ(lowmode({"--profile", "pac"}).status, EXIT_SET);
  EXPECT_EQ(differences(direct, registerFile(chip)), "");
}

TEST_F(LowmodeTest, EachErrorIsOneLineWithAHintAndWritesNothing) {
  struct Case {
    std::vector<std::string> words;
    const char* ini;  // nullptr: no file
    int status;
    std::string error;
  };
  const std::string ini = dir + "/.config/lowscan/lowscan.ini";
  const Case cases[] = {
      {{"--sise", "320x240"}, nullptr, EXIT_BAD_INPUT, "lowmode: unknown or ambiguous option '--sise'"},
      {{"--s", "320x240"}, nullptr, EXIT_BAD_INPUT,
       "lowmode: unknown or ambiguous option '--s'"},
      {{"--size"}, nullptr, EXIT_BAD_INPUT, "lowmode: option '--size' needs a value"},
      {{"--force=yes"}, nullptr, EXIT_BAD_INPUT, "lowmode: option '--force' takes no value"},
      {{"-x"}, nullptr, EXIT_BAD_INPUT, "lowmode: unknown option '-x'"},
      {{"400x304"}, nullptr, EXIT_BAD_INPUT, "lowmode: unexpected argument '400x304'"},
      {{"--size", "320"}, nullptr, EXIT_BAD_INPUT, "lowmode: --size: expected WIDTHxHEIGHT, got '320'"},
      {{"--mode", "400x304", "--size", "320x240"}, nullptr, EXIT_BAD_INPUT,
       "lowmode: --mode and --size both request the mode; give one"},
      {{"--timing", "6.7 320"}, nullptr, EXIT_BAD_INPUT, "lowmode: --timing: "},
      {{"--monitor", "vga"}, nullptr, EXIT_BAD_INPUT, "lowmode: --monitor: "},
      {{"--tolerance", "2"}, nullptr, EXIT_BAD_INPUT,
       "lowmode: --tolerance needs --monitor (or a [monitor] in lowscan.ini)"},
      {{"--restore", "--force"}, nullptr, EXIT_BAD_INPUT, "lowmode: --restore takes no other options"},
      {{"--save", "a b"}, nullptr, EXIT_BAD_INPUT,
       "lowmode: --save: 'a b' is not a profile name (letters, digits, '_', '-', '.')"},
      {{"--profile", "pac"}, nullptr, EXIT_BAD_INPUT, "lowmode: no profile 'pac' in lowscan.ini"},
      {{"--config", dir + "/none.ini"}, nullptr, EXIT_BAD_INPUT,
       "lowmode: " + dir + "/none.ini: cannot read: No such file or directory"},
      {{}, "[profile pac]\nmode = 400x304\nsize 3\n", EXIT_BAD_INPUT,
       "lowmode: " + ini + ":3: expected 'key = value', got 'size 3'"},
      {{}, "[profile pac]\nforce = yes\n", EXIT_BAD_INPUT,
       "lowmode: " + ini + ":2: 'force' is not an option a profile can hold"},
      {{}, "[monitor]\npreset = vga\n", EXIT_BAD_INPUT, "lowmode: " + ini + ":2: --monitor: "},
      // A tolerance is a few per cent, never a way round the monitor.
      {{"--mode", "368x288h", "--monitor", "arcade_15", "--tolerance", "60"}, nullptr, EXIT_BAD_INPUT,
       "lowmode: --tolerance: 60 is out of range (0 to 5); to set a mode outside the monitor's range, give lowmode "
       "--force"},
      {{"--mode", "368x288h"}, "[monitor]\npreset = arcade_15\ntolerance = 100\n", EXIT_BAD_INPUT,
       "lowmode: " + ini + ":3: --tolerance: 100 is out of range (0 to 5); "},
      {{"--profile", "f"}, "[profile f]\nmonitor = arcade_15\ntolerance = 5.5\n", EXIT_BAD_INPUT,
       "lowmode: " + ini + ":3: --tolerance: 5.5 is out of range (0 to 5); "},
      {{"--selector", "93"}, nullptr, EXIT_REFUSED, "lowmode: no mode fits the request; nothing was written"},
      // good input the monitor cannot take: refused, not bad input
      {{"--generate", "256x256", "--monitor", "arcade_15"}, nullptr, EXIT_REFUSED,
       "lowmode: --generate: height 256 at 60.0000 Hz: needs a line rate of at least 16620.00 Hz"},
      {{"--generate", "320x200@70.086", "--monitor", "arcade_15", "--exact-refresh"}, nullptr, EXIT_REFUSED,
       "lowmode: --generate: refresh 70.0860 Hz: above the monitor's highest field rate 65.00 Hz; nothing was "
       "written"},
      {{"--list", "--size", "320x240"}, nullptr, EXIT_BAD_INPUT,
       "lowmode: --list sets every catalogue mode itself; --size does not go with it"},
      {{"--list", "--tolerance", "2"}, nullptr, EXIT_BAD_INPUT,
       "lowmode: --tolerance needs --monitor (or a [monitor] in lowscan.ini)"},
      {{"--check", "--pattern", "grid"}, nullptr, EXIT_BAD_INPUT,
       "lowmode: --check writes nothing; --pattern does not go with it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::remove(iniPath().c_str());
    if (c.ini) writeIni(c.ini);
    chip.clearTranscript();
    const Outcome o = lowmode(c.words);
    EXPECT_EQ(o.status, c.status);
    EXPECT_THAT(o.firstError(), StartsWith(c.error));
    EXPECT_EQ(test::splitLines(o.err).size(), 2u) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(chip.transcript().empty());
  }
}

// --check says what a set would do, with a set's exit status, and reaches
// neither the chip nor the state file; the set then does just that.
TEST_F(LowmodeTest, CheckJudgesAsTheSetWouldAndTouchesNoPort) {
  const std::vector<std::vector<std::string>> cases = {
      {"--size", "320x240", "--monitor", "arcade_15"},
      {"--mode", "512x384", "--monitor", "arcade_15"},
      {"--mode", "512x384", "--monitor", "arcade_15", "--force"},
      {"--mode", "512x384"},
      {"--size", "800x600"},
      {"--vbe", "640x480x16", "--timing", OWN_TIMING, "--monitor", "arcade_15"},
  };
  for (const std::vector<std::string>& words : cases) {
    SCOPED_TRACE(words[1]);
    std::vector<std::string> checking = words;
    checking.push_back("--check");
    chip.clearTranscript();
    const test::RegisterFile before = registerFile(chip);
    const Outcome check = lowmode(checking);
    EXPECT_TRUE(chip.transcript().empty()) << "not even a read reached the chip";
    EXPECT_EQ(differences(before, registerFile(chip)), "");
    EXPECT_FALSE(stateSaved());

    const Outcome set = lowmode(words);
    EXPECT_EQ(check.status, set.status);
    EXPECT_EQ(check.err, set.err);
    if (set.status == EXIT_SET) {
      const std::string setLine = test::splitLines(set.out)[0];
      ASSERT_THAT(setLine, StartsWith("lowmode: set "));
      EXPECT_EQ(test::splitLines(check.out).back(),
                "lowmode: would set " + setLine.substr(13) + "; nothing was written");
      EXPECT_EQ(lowmode({"--restore"}).status, EXIT_SET);
    }
    // With a monitor the check shows each limit, as lowscan-sim does.
    if (words.size() > 2 && words[2] == "--monitor") {
      EXPECT_THAT(check.out, HasSubstr("\n  limit  "));
    }
  }
}

// A generated mode's compromises are said by the set and by the check, as
// lowscan-sim says them: a refresh the monitor cannot take, lines cropped.
TEST_F(LowmodeTest, AGeneratedModeSaysWhatItGaveUp) {
  const struct {
    std::vector<std::string> words;
    const char* compromise;
  } cases[] = {
      {{"--generate", "320x200@70.086", "--monitor", "arcade_15"},
       "lowmode: compromise: refresh 65.0000 Hz instead of 70.0860 Hz: the monitor's highest field rate\n"},
      {{"--generate", "320x296@50", "--monitor", "arcade_15", "--fallback", "crop"},
       "lowmode: compromise: cropped to 288 lines: 296 are more than the progressive maximum 288 and fewer "
       "than the interlaced minimum 448; 4 lines lost above and 4 below\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[1]);
    std::vector<std::string> checking = c.words;
    checking.push_back("--check");
    EXPECT_THAT(lowmode(checking).out, HasSubstr(c.compromise));
    const Outcome set = lowmode(c.words);
    EXPECT_EQ(set.status, EXIT_SET);
    EXPECT_THAT(set.out, HasSubstr(c.compromise));
    EXPECT_EQ(lowmode({"--restore"}).status, EXIT_SET);
  }
}

// The catalogue as lowscan-sim tabulates it, with the monitor of lowscan.ini
// judging each mode, and every mode as a modeline.
TEST_F(LowmodeTest, ListShowsEveryModeWithTheMonitorsVerdictAndTouchesNoPort) {
  writeIni("[monitor]\npreset = arcade_15\n");
  chip.clearTranscript();
  const Outcome o = lowmode({"--list", "--modeline"});
  EXPECT_EQ(o.status, EXIT_SET) << o.err;
  EXPECT_TRUE(chip.transcript().empty());
  const std::vector<std::string> lines = test::splitLines(o.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines[0], StartsWith("mode       class   size"));
  EXPECT_THAT(lines[0], testing::EndsWith("arcade_15"));
  EXPECT_THAT(o.out, HasSubstr("\n640x480i   15 kHz  640x480  yes "));
  EXPECT_THAT(o.out, testing::ContainsRegex("\n400x304  .* out \\+1\\.8 % line rate"));
  int modelines = 0;
  for (const std::string& l : lines) modelines += l.rfind("Modeline \"", 0) == 0;
  EXPECT_EQ(modelines, 30);

  // A monitor no catalogue mode fits: exit 1, as lowscan-sim --list.
  const Outcome none = lowmode({"--list", "--monitor", "arcade_31"});
  EXPECT_EQ(none.status, EXIT_REFUSED);
  EXPECT_THAT(none.out, HasSubstr("arcade_31"));
}

TEST_F(LowmodeTest, NoChipOrNoRoomForTheStateFileSetsNothing) {
  SiS6326Model::Config none = test::testConfig();
  none.bios = SiS6326Model::Bios::NoDevice;
  rebuild(none);
  // Another card answers at the VGA ports: nothing reaches them, not even
  // the read of the lock, on any path.
  auto portAccesses = [this] {
    size_t n = 0;
    for (const ModelEvent& e : chip.transcript())
      n += e.kind == ModelEvent::Kind::In || e.kind == ModelEvent::Kind::Out;
    return n;
  };
  Outcome o = lowmode({});
  EXPECT_EQ(o.status, EXIT_REFUSED);
  EXPECT_EQ(o.err, "lowmode: no SiS 6326 found; nothing was set\n");
  EXPECT_FALSE(stateSaved());
  EXPECT_EQ(portAccesses(), 0u);
  o = lowmode({"--vbe", "101", "--mode", "320x240"});
  EXPECT_EQ(o.err, "lowmode: no SiS 6326 found; nothing was set\n");
  std::string error;
  ASSERT_TRUE(makeParentDirectories(statePath(), error));
  ASSERT_TRUE(writeFileAtomically(statePath(), "lowmode-state 1\nbios-mode 3\nsr 05 21\ncr 13 50\n", error));
  o = lowmode({"--restore"});
  EXPECT_EQ(o.err, "lowmode: no SiS 6326 found; nothing was written\n");
  EXPECT_EQ(portAccesses(), 0u);
  EXPECT_EQ(chip.transcript().size(), 6u) << "three detections by the PCI BIOS, two calls each:\n" << trace();
  ASSERT_EQ(std::remove(statePath().c_str()), 0);

  SiS6326Model::Config locked = test::testConfig();
  locked.lock = SiS6326Model::Lock::Locked;
  rebuild(locked);
  const test::RegisterFile before = registerFile(chip);
  writeIni("");
  // A directory where the state file would go: it is refused before the set.
  ASSERT_EQ(std::system(("mkdir -p '" + statePath() + "'").c_str()), 0);
  o = lowmode({});
  EXPECT_EQ(o.status, EXIT_BAD_INPUT);
  EXPECT_EQ(o.err, "lowmode: cannot read '" + statePath() + "': it is a directory, not a regular file; nothing was set\n");
  ASSERT_EQ(rmdir(statePath().c_str()), 0);
  EXPECT_FALSE(stateSaved());
  EXPECT_EQ(differences(before, registerFile(chip)), "") << "locked again, nothing set";
}

TEST_F(LowmodeTest, VerboseAddsTheDriversLogAndHelpComesAsDosAsksForIt) {
  const Outcome quiet = lowmode({"--mode", "320x240"});
  // Puts the chip back between the two runs, so that quiet and verbose set the same mode from the
  // same start.
  ASSERT_EQ(lowmode({"--restore"}).status, EXIT_SET);
  const Outcome verbose = lowmode({"--mode", "320x240", "--verbose"});
  EXPECT_EQ(test::splitLines(quiet.out).size(), 2u) << quiet.out;
  EXPECT_THAT(verbose.out, HasSubstr("sis6326: _gfx_width.... 320\n"));
  // The two lines of the quiet run must appear unbroken in the verbose output, so the log may
  // stand before or after them but not between.
  EXPECT_THAT(verbose.out, HasSubstr(quiet.out));

  const Outcome help = lowmode({"/?"});
  EXPECT_EQ(help.status, EXIT_SET);
  EXPECT_THAT(help.out, StartsWith("Usage: lowmode [OPTION]...\n"));
  EXPECT_EQ(lowmode({"--help"}).out, help.out);
}

TEST_F(LowmodeTest, HelpAndVersion) {
  const Outcome help = lowmode({"--help"});
  EXPECT_EQ(help.status, EXIT_SET);
  EXPECT_EQ(help.err, "");
  EXPECT_THAT(help.out, StartsWith("Usage: lowmode [OPTION]...\n"));
  for (const char* option : {"--force", "--restore", "--save", "--verbose", "--adjust", "--preview", "--resident",
                             "--chip", "--list", "--check", "--modeline"})
    EXPECT_THAT(help.out, HasSubstr(std::string("  ") + option + " ")) << option;
  // Each shared option as the table words it, lowscan-sim's help alike; only
  // words of lowmode's own may follow.
  for (const OptionSpec& spec : sharedOptions()) {
    const std::string entry = optionHelp(spec);
    EXPECT_THAT(help.out, HasSubstr(entry.substr(0, entry.size() - 1))) << spec.name;
  }
  for (int i = 0; i < SiS6326_MonitorPresetCount(); ++i)
    EXPECT_THAT(help.out, testing::ContainsRegex(std::string("[ (]") + SiS6326_MonitorPresetName(i) + "[ )\n]"))
        << SiS6326_MonitorPresetName(i);
  const Outcome version = lowmode({"--version"});
  EXPECT_EQ(version.status, EXIT_SET);
  EXPECT_THAT(version.out, StartsWith("lowmode "));
}

}  // namespace
}  // namespace lowscan::tool

namespace lowscan::tool {
namespace {

// --vbe sets the VESA mode through the platform's BIOS first, in the
// rehearsal and on the chip; --pattern then draws on the screen, where the
// chip's scan-out shows it (320x240: the picture 32 pixels and 14 lines
// after sync).
TEST_F(LowmodeTest, AVesaModeFirstAndThePatternOnTheScreen) {
  // 3C8 selects palette entry E0 for writing and three writes to 3C9 give its red, green and blue.
  // The entry is black now, so the white border below appears only if the pattern loads its own
  // palette.
  chip.outportb(0x3C8, 0xE0);  // a palette of some other program's
  for (int i = 0; i < 3; ++i) chip.outportb(0x3C9, 0);
  const Outcome grid = lowmode({"--size", "320x240", "--pattern", "grid"});
  ASSERT_EQ(grid.status, 0) << grid.err;
  EXPECT_EQ(chip.scanOut().at(32, 14), 0xFFFFFFu) << "the grid's border, 8 bits through the palette";
  // 63 is full brightness, since the palette registers hold 6 bits per colour.
  EXPECT_EQ(chip.dac(0xE0, 0), 63) << "the patterns' palette loaded";

  const Outcome o = lowmode({"--vbe", "640x480x16", "--mode", "320x240", "--pattern", "bars"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.out, HasSubstr("lowmode: pattern drawn into the host's picture (320 x 240)\n"));
  EXPECT_EQ(chip.seq(0x06) & 0x0A, 0x0A) << "16 bits per pixel";
  const ModelFrame f = chip.scanOut();
  // The bars are 40 pixels wide. The sixth starts at 40 * 5 = 200, and 20 more lands in its
  // middle: x = 32 + 200 + 20 = 252 in the scan-out, y = 14 + 100 = 114.
  EXPECT_EQ(f.at(32 + 40 * 5 + 20, 14 + 100), 0xFF0000u) << "the sixth bar";
  EXPECT_EQ(f.at(32 + 20, 14), 0xFFFFFFu) << "the first bar";
}

// The chip, except that the PCI BIOS does not find it once, right after a
// VESA mode set: a failure after the card has changed.
class LostAfterVesa final : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  int realModeInterrupt(int vector, RealModeRegs& regs) override {
    if (vector == pci_bios::VECTOR && uint16_t(regs.eax) == pci_bios::FIND_DEVICE && armed_) {
      armed_ = false;
      regs.eax = (regs.eax & 0xFFFF00FFu) | uint32_t(pci_bios::DEVICE_NOT_FOUND) << 8;
      return 0;
    }
    if (vector == 0x10 && uint16_t(regs.eax) == 0x4F02) armed_ = true;
    return ForwardingPlatform::realModeInterrupt(vector, regs);
  }

 private:
  bool armed_ = false;
};

// Every way out leaves the screen as lowmode found it: without the chip the
// VESA mode is never set, and a failure after it puts the mode saved back,
// the BIOS mode of before included, and leaves no state file behind.
TEST_F(LowmodeTest, AFailureLeavesTheScreenInTheBiosModeItWasIn) {
  for (const bool chipThere : {false, true}) {
    SCOPED_TRACE(chipThere ? "lost after the VESA mode set" : "no chip");
    SiS6326Model::Config config = test::testConfig();
    config.lock = SiS6326Model::Lock::Locked;
    if (!chipThere) config.bios = SiS6326Model::Bios::NoDevice;
    rebuild(config);
    std::string why;
    ASSERT_TRUE(setBiosMode(chip, 0x03, why)) << why;  // the DOS prompt
    const test::RegisterFile before = registerFile(chip);
    LostAfterVesa lost(chip);
    setPlatform(&lost);
    const Outcome o = lowmode({"--vbe", "101", "--pattern", "grid"});
    setPlatform(&chip);
    EXPECT_EQ(o.status, EXIT_REFUSED);
    EXPECT_EQ(o.firstError(), chipThere ? "lowmode: the SiS 6326 did not unlock after the VESA mode set; no low "
                                          "line-rate mode was set"
                                        : "lowmode: no SiS 6326 found; nothing was set");
    uint16_t mode = 0;
    ASSERT_TRUE(currentBiosMode(chip, mode));
    EXPECT_EQ(mode, 0x03);
    EXPECT_EQ(differences(before, registerFile(chip)), "");
    EXPECT_FALSE(stateSaved());
  }
}

TEST_F(LowmodeTest, APatternOrVesaModeThatDoesNotExistWritesNothing) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string error;
  } cases[] = {
      {{"--pattern", "plaid"}, 2, "lowmode: --pattern: 'plaid' is not a pattern (grid|bars|circles|solid)"},
      {{"--vbe", "1024x768x8"}, 2, "lowmode: --vbe: no VESA mode is 1024x768x8; nothing was written"},
      {{"--vbe", "10x"}, 2,
       "lowmode: --vbe: '10x' is neither a mode number nor WIDTHxHEIGHTxBITS; nothing was written"},
  };
  for (const Case& c : cases) {
    // Registers and state file are compared, not the transcript, so this test makes no claim about
    // reads. The snapshot is taken anew for each case.
    const test::RegisterFile before = registerFile(chip);
    const Outcome o = lowmode(c.words);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.firstError(), c.error);
    EXPECT_TRUE(differences(before, registerFile(chip)).empty());
    EXPECT_FALSE(stateSaved());
  }
}

}  // namespace
}  // namespace lowscan::tool

namespace lowscan::tool {
namespace {

constexpr const char* RIGHT = "\x1b[C";
constexpr const char* LEFT = "\x1b[D";
constexpr const char* UP = "\x1b[A";
constexpr const char* DOWN = "\x1b[B";

// A scripted session at the cabinet in 320x240, whose sync has 10 pixels of
// room earlier: right, right again (the driver applies 10 of the 16 pixels
// asked, and that is what the line shows), a third right that cannot move
// the sync and is refused with a beep, up, Enter. The picture follows the
// arrows; each step moves the sync alone (no mode set, no interrupt mask),
// and Enter saves the shifts applied.
TEST_F(LowmodeTest, AdjustMovesThePictureTheWayOfTheArrowAndSavesTheShiftsApplied) {
  const std::string preview = dir + "/preview.png";
  const Outcome uncentred = lowmode({"--size", "320x240", "--pattern", "grid"});
  ASSERT_EQ(uncentred.status, 0) << uncentred.err;
  const ModelTiming base = chip.timing();
  const int corner = [&] {  // the grid's top left corner, on the line the picture starts
    const ModelFrame f = chip.scanOut();
    for (int x = 0; x < f.width; ++x)
      if (f.at(x, 14) == 0xFFFFFFu) return x;
    return -1;
  }();
  ASSERT_GE(corner, 0);
  ASSERT_EQ(lowmode({"--restore"}).status, 0);

  keys = std::string(RIGHT) + RIGHT + RIGHT + UP + "\n";
  const uint64_t masks = chip.maskCount();
  const Outcome o = lowmode({"--size", "320x240", "--monitor", "arcade_15", "--pattern", "grid", "--adjust",
                             "--save", "cab", "--preview", preview});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(chip.maskCount(), masks + 2) << "one mode set (its two masked stretches); the steps only centre";
  const std::vector<std::string> lines = test::splitLines(o.out);
  const std::vector<std::string> steps(lines.end() - 6, lines.end());
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "lowmode: center_x 0, center_y 0: lines 15.781 kHz, fields 60.00 Hz; arcade_15: fits",
                       "lowmode: center_x -8, center_y 0: lines 15.781 kHz, fields 60.00 Hz; arcade_15: fits",
                       "lowmode: center_x -10, center_y 0: lines 15.781 kHz, fields 60.00 Hz; arcade_15: fits",
                       "\alowmode: refused: center_x -18, center_y 0: the sync cannot move further that way",
                       "lowmode: center_x -10, center_y 1: lines 15.781 kHz, fields 60.00 Hz; arcade_15: fits",
                       "lowmode: saved center-x -10, center-y 1 in profile 'cab' of " + iniPath()}));
  const ModelTiming t = chip.timing();
  EXPECT_EQ(t.hSyncStart, base.hSyncStart - 10);
  EXPECT_EQ(t.vSyncStart, base.vSyncStart + 1);
  // The picture, counted from the end of sync as the tube sweeps, starts a
  // character later (the sync end keeps whole characters) and a line sooner.
  const ModelFrame f = chip.scanOut();
  EXPECT_EQ(f.at(corner + 16, 13), 0xFFFFFFu) << "the grid's corner, right and up";
  EXPECT_NE(f.at(corner + 15, 13), 0xFFFFFFu);
  picture::Image shown;
  std::string why;
  if (picture::readPng(preview, shown, why, 1u << 22)) {
    EXPECT_EQ(shown.rgb, f.rgb) << "the last preview is what the tube shows";
  }

  // The pattern only showed the picture: the profile keeps the mode, the
  // monitor and the centring.
  std::string text;
  ASSERT_EQ(readWholeFile(iniPath(), text, why, 1u << 20), ReadResult::Read) << why;
  EXPECT_EQ(text, "[profile cab]\nsize = 320x240\ncenter-x = -10\ncenter-y = 1\nmonitor = arcade_15\n");

  // The profile sets the same registers again from the mode before.
  const test::RegisterFile adjusted = registerFile(chip);
  ASSERT_EQ(lowmode({"--restore"}).status, 0);
  keys.clear();
  ASSERT_EQ(lowmode({"--profile", "cab"}).status, 0);
  EXPECT_TRUE(differences(adjusted, registerFile(chip)).empty());
}

// The skew key steps SR12 bits 7-5 round 0..7, the rest of the chip as it
// was; the next arrow writes the skew its centring needs again.
TEST_F(LowmodeTest, TheSkewKeyStepsTheSkewAndAnArrowPutsItBack) {
  keys = std::string("sss") + LEFT + "ssssssss" + "\n";
  const Outcome o = lowmode({"--mode", "512x480i", "--pattern", "grid", "--adjust", "--save", "k"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> skews;
  for (const std::string& l : test::splitLines(o.out))
    if (l.rfind("lowmode: skew ", 0) == 0) skews.push_back(l.substr(14, 1));
  // 512x480i's own skew is 7; 8 pixels later keeps it.
  EXPECT_EQ(skews, (std::vector<std::string>{"0", "1", "2", "0", "1", "2", "3", "4", "5", "6", "7"}));
  EXPECT_THAT(o.out, HasSubstr("lowmode: skew 0 of 0-7: does the grid move by 1 pixel or by 8 (a character) at "
                               "each step? Arrows and Enter put the skew back\n"));
  EXPECT_EQ(chip.seq(0x12) >> 5, 7) << "Enter put the skew back";
  EXPECT_THAT(o.out, HasSubstr("lowmode: saved center-x 8, center-y 0 in profile 'k'"));
}

TEST_F(LowmodeTest, EscapeQOrTheEndOfTheKeysPutsTheChipBackAndSavesNothing) {
  for (const std::string& script :
       {std::string(RIGHT) + DOWN + "\x1b", std::string(LEFT), std::string(DOWN) + "s" + "q" + RIGHT}) {
    const test::RegisterFile before = registerFile(chip);
    keys = script;
    const Outcome o = lowmode({"--size", "320x240", "--adjust"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_THAT(o.out, HasSubstr("lowmode: adjusting ended without saving\n"));
    EXPECT_TRUE(differences(before, registerFile(chip)).empty()) << "every register as it was";
    EXPECT_FALSE(stateSaved());
    EXPECT_NE(access(iniPath().c_str(), F_OK), 0) << "no profile saved";
  }
}

}  // namespace
}  // namespace lowscan::tool

namespace lowscan::tool {
namespace {

// The pattern fills the mode's picture, whichever way the mode was asked for.
TEST_F(LowmodeTest, ThePatternIsDrawnAtTheModesSize) {
  const struct {
    std::vector<std::string> words;
    const char* drawn;
  } cases[] = {
      {{"--mode", "320x240"}, "(320 x 240)"},
      {{"--generate", "384x224@59.637405", "--monitor", "arcade_15"}, "(384 x 224)"},
      {{"--timing", OWN_TIMING, "--monitor", "arcade_15"}, "(320 x 240)"},
      {{"--generate", "512x448@60.0988", "--monitor", "arcade_15"}, "(512 x 448)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"--pattern", "grid"});
    const Outcome o = lowmode(words);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_THAT(o.out, HasSubstr(std::string("lowmode: pattern drawn into the host's picture ") + c.drawn));
    ASSERT_EQ(lowmode({"--restore"}).status, 0);
  }
}

}  // namespace
}  // namespace lowscan::tool

namespace lowscan::tool {
namespace {

// The shifts said and saved are those the driver applies, not those asked.
TEST_F(LowmodeTest, TheCentringReportedAndSavedIsTheOneApplied) {
  const Outcome set = lowmode({"--mode", "640x480i", "--center-x", "100", "--center-y", "-10"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_THAT(set.out, HasSubstr("\nlowmode: centring: center_x asked 100, applied 56 (all the blanking allows); "
                                 "center_y asked -10, applied -4 (all the blanking allows)\n"));
  const Outcome within = lowmode({"--mode", "640x480i", "--center-y", "2"});
  EXPECT_THAT(within.out, HasSubstr("\nlowmode: centring: center_y asked 2, applied 2\n"));

  const Outcome saved = lowmode({"--mode", "640x480i", "--center-x", "100", "--center-y", "3", "--save", "p"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_THAT(saved.out, HasSubstr("lowmode: --center-x 100 is saved as 56, the shift the driver applies to 640x480i\n"));
  std::string text, error;
  ASSERT_EQ(readWholeFile(iniPath(), text, error, 1u << 20), ReadResult::Read) << error;
  EXPECT_THAT(text, HasSubstr("center-x = 56\n"));
  EXPECT_THAT(text, HasSubstr("center-y = 3"));
}

}  // namespace
}  // namespace lowscan::tool
