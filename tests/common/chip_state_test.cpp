// The registers a mode set changes: learnt from a rehearsal, saved from the
// chip, kept in the state file and written back exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/chip_state.h"
#include "entry/settings.h"
#include "lowscan/platform.h"
#include "modes/modes.h"
#include "sis6326.h"
#include "support/chip_test.h"
#include "support/register_file.h"

namespace lowscan::tool {
namespace {

using File = RegisterRef::File;

// Works with two model chips: the fixture's own chip, whose registers are compared, and a
// short-lived one inside rehearse that takes the trial mode set.
class ChipStateTest : public test::ChipTest {
 protected:
  // What a mode set with these settings writes, rehearsed on a chip of its own.
  std::vector<RegisterRef> rehearse(const HostSettings& host) {
    // Nothing the rehearsal writes can reach the fixture's chip, because the driver talks to
    // scratch until setPlatform puts the earlier platform back. That has to happen before the
    // return, as scratch dies with this function.
    SiS6326Model scratch(test::testConfig());
    Platform* previous = setPlatform(&scratch);
    applySettings(host);
    // Called on both sides of the rehearsal, so that what it clears is neither carried in from an
    // earlier mode set nor left over for the next one on the fixture's chip.
    clearSavedModeState();
    // Has to be read before the mode set, which may write SR38: registersWritten needs the
    // starting set to file the clock writes that come before the first SR38 write.
    const uint8_t set = scratch.seq(0x38) & 3;
    if (detectSiS6326() == 1) setSiS6326_15KHz();
    setPlatform(previous);
    clearSavedModeState();
    return registersWritten(scratch.transcript(), set);
  }
};

TEST_F(ChipStateTest, TheRehearsalFindsEachWrittenRegisterOnceInOrder) {
  const std::vector<ModelEvent> bus = {
      {ModelEvent::Kind::Out, 0x3C4, 0x05}, {ModelEvent::Kind::Out, 0x3C5, 0x86},  // unlock: not saved
      {ModelEvent::Kind::Out, 0x3D4, 0x11}, {ModelEvent::Kind::In, 0x3D5, 0x8C},
      {ModelEvent::Kind::Out, 0x3D5, 0x0C}, {ModelEvent::Kind::Out, 0x3C2, 0xEF},
      {ModelEvent::Kind::Out, 0x3C4, 0x2A}, {ModelEvent::Kind::Out, 0x3C5, 0x11},  // in set 1
      {ModelEvent::Kind::Out, 0x3C4, 0x38}, {ModelEvent::Kind::Out, 0x3C5, 0x00},
      {ModelEvent::Kind::Out, 0x3C4, 0x2A}, {ModelEvent::Kind::Out, 0x3C5, 0xD1},  // in set 0
      {ModelEvent::Kind::Out, 0x3D4, 0x11}, {ModelEvent::Kind::Out, 0x3D5, 0x8C},  // again
  };
  // Each register stands where it was first written, so the second CR11 write adds nothing. SR2A
  // appears twice because SR38 changes between its writes: the first belongs to set 1, the second
  // to set 0.
  const std::vector<RegisterRef> expected = {{File::Crtc, 0x11, 0},
                                             {File::Misc, 0, 0},
                                             {File::Clock, 0x2A, 1},
                                             {File::Sequencer, 0x38, 0},
                                             {File::Clock, 0x2A, 0}};
  EXPECT_EQ(registersWritten(bus, 1), expected);
}

// Each mode kind the driver sets, from a locked chip in a clock register set
// other than the one the mode set programs.
TEST_F(ChipStateTest, WritingTheSavedRegistersBackGivesTheChipBackExactly) {
  HostSettings interlaced, at24, tuned;
  at24.gfxWidth = 512;
  at24.gfxHeight = 384;
  at24.use24KHz = 1;
  tuned.gfxWidth = 400;
  tuned.gfxHeight = 304;
  // Switches on four options that the other two settings leave at their defaults, so that
  // registers written only for them are covered too.
  tuned.thresholdHigh = tuned.thresholdLow = tuned.pciBurstZeroWait = tuned.dramOneCycleWrite = 1;
  for (const HostSettings& host : {interlaced, at24, tuned}) {
    SiS6326Model::Config locked = test::testConfig();
    locked.lock = SiS6326Model::Lock::Locked;
    rebuild(locked);
    chip.setSeq(0x38, 0x02);
    const std::vector<RegisterRef> refs = rehearse(host);
    const test::RegisterFile before = test::registerFile(chip);

    // Taken before detection and handed to readRegisters, because once the save is done SR05 reads
    // A1 and the locked state can no longer be seen on the chip.
    const bool wasLocked = extendedRegistersLocked();
    ASSERT_EQ(detectSiS6326(), 1);
    const std::vector<SavedRegister> saved = readRegisters(refs, wasLocked);
    EXPECT_EQ(test::differences(before, test::registerFile(chip)), "SR05 21 -> A1, unlocked")
        << "saving writes nothing but the unlock";
    std::vector<SavedRegister> reread;
    FileError e;
    // The registers written back below are the ones parsed from the text, so a loss in the file
    // format would also show up on the chip.
    ASSERT_TRUE(parseState(stateText(saved), "lowmode.sta", reread, e)) << e.str();
    ASSERT_EQ(reread, saved);

    applySettings(host);
    ASSERT_EQ(setSiS6326_15KHz(), 1);
    // This value comes from outside the mode set, so the last comparison holds only if SR2F is
    // among the saved registers.
    chip.setSeq(0x2F, 0xD4);  // flipping on, as a host running the mode would leave it
    // Without a visible change here, the empty difference after writing back would prove nothing.
    ASSERT_NE(test::differences(before, test::registerFile(chip)), "");
    writeRegisters(reread);
    EXPECT_EQ(test::differences(before, test::registerFile(chip)), "") << host.gfxWidth;
    EXPECT_TRUE(wasLocked);
  }
}

TEST(StateFile, RefusesWhatItDidNotWrite) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Errors carry a line number once there is a line to blame; a file that is empty or holds only
  // comments has none. SR2A is refused as a plain sr line because it exists once per set and needs
  // the clock form, whose set number 4 lies beyond the two bits of SR38.
  const Case cases[] = {
      {"", "lowmode.sta: not a lowmode state file (empty)"},
      {"; only a comment\n", "lowmode.sta: not a lowmode state file (empty)"},
      {"[profile a]\n", "lowmode.sta:1: not a lowmode state file"},
      {"lowmode-state 2\n", "lowmode.sta:1: state file version 2 is not known"},
      {"lowmode-state 1\nsr 01\n", "lowmode.sta:2: not a saved register: 'sr 01'"},
      {"lowmode-state 1\ncr 11 8G\n", "lowmode.sta:2: not a saved register: 'cr 11 8G'"},
      {"lowmode-state 1\nsr 2A 11\n", "lowmode.sta:2: not a saved register: 'sr 2A 11'"},
      {"lowmode-state 1\nclock 4 2A 11\n", "lowmode.sta:2: not a saved register: 'clock 4 2A 11'"},
      {"lowmode-state 1\nclock 0 01 11\n", "lowmode.sta:2: not a saved register: 'clock 0 01 11'"},
      {"lowmode-state 1\nmisc E3 00\n", "lowmode.sta:2: not a saved register: 'misc E3 00'"},
  };
  for (const Case& c : cases) {
    std::vector<SavedRegister> saved;
    FileError e;
    EXPECT_FALSE(parseState(c.text, "lowmode.sta", saved, e)) << c.text;
    EXPECT_EQ(e.str(), c.error);
    EXPECT_TRUE(saved.empty());
  }
}

}  // namespace
}  // namespace lowscan::tool
