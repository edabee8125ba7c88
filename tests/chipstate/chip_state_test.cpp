// The registers a mode set changes: learnt from a rehearsal, saved from the
// chip, kept in the state file and written back exactly.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "chipstate/chip_state.h"
#include "lowscan/driver.h"
#include "lowscan/platform.h"
#include "modes/modes.h"
#include "sis6326.h"
#include "support/chip_test.h"
#include "support/register_file.h"

namespace lowscan::tool {
namespace {

using File = RegisterRef::File;

// Two chips are in play in these tests: the fixture's chip, which is saved and restored, and a
// scratch one inside rehearse, which takes the trial mode set so that the first is not touched by
// it.
class ChipStateTest : public test::ChipTest {
 protected:
  // What a mode set with these settings writes, rehearsed on a chip of its own.
  std::vector<RegisterRef> rehearse(const HostSettings& host) {
    SiS6326Model scratch(test::testConfig());
    // From here until the previous platform is put back, the driver talks to scratch. It must be
    // put back before the return, since scratch dies there and the driver would keep a pointer to
    // it.
    Platform* previous = setPlatform(&scratch);
    resetDriver(host, errorlog);
    // Read before the driver runs: the transcript shows only later changes of SR38, so
    // registersWritten has to be told which clock register set (0-3) the writes start in.
    const uint8_t set = scratch.seq(0x38) & 3;
    // If detection fails no mode is set, and the list holds only what detection itself wrote.
    if (detectSiS6326() == 1) setSiS6326_15KHz();
    setPlatform(previous);
    clearSavedModeState();
    return registersWritten(scratch.transcript(), set);
  }
};

TEST_F(ChipStateTest, TheRehearsalFindsEachWrittenRegisterOnceInOrder) {
  // A write takes two events, the index to 3C4 or 3D4 and then the value to the port after it. The
  // In event is a read and counts for nothing; CR11 is listed because of the 0C written after it.
  const std::vector<ModelEvent> bus = {
      {ModelEvent::Kind::Out, 0x3C4, 0x05}, {ModelEvent::Kind::Out, 0x3C5, 0x86},  // unlock: not saved
      {ModelEvent::Kind::Out, 0x3D4, 0x11}, {ModelEvent::Kind::In, 0x3D5, 0x8C},
      {ModelEvent::Kind::Out, 0x3D5, 0x0C}, {ModelEvent::Kind::Out, 0x3C2, 0xEF},
      {ModelEvent::Kind::Out, 0x3C4, 0x2A}, {ModelEvent::Kind::Out, 0x3C5, 0x11},  // in set 1
      {ModelEvent::Kind::Out, 0x3C4, 0x38}, {ModelEvent::Kind::Out, 0x3C5, 0x00},
      {ModelEvent::Kind::Out, 0x3C4, 0x2A}, {ModelEvent::Kind::Out, 0x3C5, 0xD1},  // in set 0
      {ModelEvent::Kind::Out, 0x3D4, 0x11}, {ModelEvent::Kind::Out, 0x3D5, 0x8C},  // again
  };
  // The order is that of the first writes, so the second CR11 write adds nothing. SR2A stands
  // twice because the set is part of a clock register's identity: the first write falls in set 1,
  // then SR38=00 selects set 0 and the next write is another register.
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
  tuned.thresholdHigh = tuned.thresholdLow = tuned.pciBurstZeroWait = tuned.dramOneCycleWrite = 1;
  for (const HostSettings& host : {interlaced, at24, tuned}) {
    SiS6326Model::Config locked = test::testConfig();
    locked.lock = SiS6326Model::Lock::Locked;
    rebuild(locked);
    // Selects clock register set 2, so the restore must also bring the selection back, not just
    // the clock values.
    chip.setSeq(0x38, 0x02);
    // Rehearsing resets the driver, so it comes before the detection on the real chip.
    const std::vector<RegisterRef> refs = rehearse(host);
    const test::RegisterFile before = test::registerFile(chip);

    // Must be asked before detection, which unlocks the chip: afterwards SR05 reads A1, and the 21
    // it was found with could no longer be told.
    const bool wasLocked = extendedRegistersLocked();
    ASSERT_EQ(detectSiS6326(), 1);
    const std::vector<SavedRegister> saved = readRegisters(refs, wasLocked);
    EXPECT_EQ(test::differences(before, test::registerFile(chip)), "SR05 21 -> A1, unlocked")
        << "saving writes nothing but the unlock";
    // The restore below uses the reread registers rather than the saved ones, so a value lost in
    // the file's text would show on the chip too.
    ChipState written, reread;
    written.registers = saved;
    FileError e;
    ASSERT_TRUE(parseState(stateText(written), "lowmode.sta", reread, e)) << e.str();
    ASSERT_EQ(reread.registers, saved);

    applySettings(host);
    ASSERT_EQ(setSiS6326_15KHz(), 1);
    chip.setSeq(0x2F, 0xD4);  // flipping on, as a host running the mode would leave it
    // Without a difference here, the empty one after the restore would prove nothing.
    ASSERT_NE(test::differences(before, test::registerFile(chip)), "");
    // Leaves only the restore's own writes for the order check below.
    chip.clearTranscript();
    writeRegisters(reread.registers);
    EXPECT_EQ(test::differences(before, test::registerFile(chip)), "") << host.gfxWidth;
    EXPECT_TRUE(wasLocked);
    // SR2F goes back once, as saved, after every other register but the lock.
    std::vector<std::string> seqWrites;
    // Follows the index last written to 3C4, which names the register a 3C5 write goes to.
    uint8_t index = 0;
    for (const ModelEvent& ev : chip.transcript()) {
      if (ev.kind != ModelEvent::Kind::Out) continue;
      if (ev.port == 0x3C4) index = ev.value;
      char write[16];
      std::snprintf(write, sizeof write, "SR%02X=%02X", index, ev.value);
      // SR05 is left out because the lock is written after SR2F and would otherwise be the last
      // entry.
      if (ev.port == 0x3C5 && index != 0x05) seqWrites.push_back(write);
    }
    ASSERT_FALSE(seqWrites.empty());
    EXPECT_EQ(seqWrites.back(), "SR2F=00") << "SR2F as found, last";
    EXPECT_EQ(std::count_if(seqWrites.begin(), seqWrites.end(),
                            [](const std::string& w) { return w.rfind("SR2F=", 0) == 0; }),
              1);
  }
}

// What lowmode writes it reads back whole: the BIOS mode, every kind of
// register, the layout.
TEST(StateFile, ReadsBackWhatItWrote) {
  // Indexes sit at the ends of their ranges (CR3F, SR3F, GR08, AR14, clock set 3). SR05 has to be
  // among them, as a file without it is refused.
  ChipState state;
  state.biosMode = 0x103;
  state.registers = {{{File::Sequencer, 0x05, 0}, 0x21}, {{File::Misc, 0, 0}, 0xE3},
                     {{File::Clock, 0x2A, 3}, 0x6C}, {{File::Crtc, 0x3F, 0}, 0x00},
                     {{File::Sequencer, 0x3F, 0}, 0xFF}, {{File::Graphics, 0x08, 0}, 0xFF},
                     {{File::Attribute, 0x14, 0}, 0x0C}};
  // Two values are the ends of a 32-bit int; the lowest is written as a difference because
  // 2147483648 does not fit an int.
  state.layout = SavedModeState{0x3FFFFC, 3, 32760, 2047, -2147483647 - 1, 2147483647, 9232};
  ChipState reread;
  FileError e;
  ASSERT_TRUE(parseState(stateText(state), "lowmode.sta", reread, e)) << e.str();
  EXPECT_EQ(reread, state);
}

// Read as strictly as a chip dump: the header, registers the chip has, each
// once, the lock as found; anything else refused with the line and why.
TEST(StateFile, RefusesWhatItDidNotWrite) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "lowmode.sta: not a lowmode state file (empty)"},
      {"; only a comment\n", "lowmode.sta: not a lowmode state file (empty)"},
      {"[profile a]\n", "lowmode.sta:1: not a lowmode state file"},
      {"lowmode-state 2\n", "lowmode.sta:1: state file version 2 is not known"},
      {"lowmode-state 1\nmisc E3\n", "lowmode.sta: the lock as found (sr 05) is missing"},
      {"lowmode-state 1\nsr 05 86\n", "lowmode.sta:2: the lock (SR05) reads 21 (locked) or A1 (unlocked), not 86"},
      {"lowmode-state 1\nsr 01\n", "lowmode.sta:2: 'sr 01': sr takes an index and a value, two hex digits each"},
      {"lowmode-state 1\ncr 11 8G\n", "lowmode.sta:2: 'cr 11 8G': cr takes an index and a value, two hex digits each"},
      {"lowmode-state 1\nsr FF 12\n", "lowmode.sta:2: SRFF is not a register of the chip (SR00-SR3F)"},
      {"lowmode-state 1\ncr 40 00\n", "lowmode.sta:2: CR40 is not a register of the chip (CR00-CR3F)"},
      {"lowmode-state 1\ngr 09 00\n", "lowmode.sta:2: GR09 is not a register of the chip (GR00-GR08)"},
      {"lowmode-state 1\nar 15 00\n", "lowmode.sta:2: AR15 is not a register of the chip (AR00-AR14)"},
      {"lowmode-state 1\ncr 1C 00\n", "lowmode.sta:2: CR1C is a counter the beam moves: it is never saved"},
      {"lowmode-state 1\nsr 2A 11\n", "lowmode.sta:2: SR2A is a clock register: a 'clock SET 2A VALUE' line"},
      {"lowmode-state 1\nclock 4 2A 11\n", "lowmode.sta:2: 'clock 4 2A 11': clock takes a set 0-3, an index and a value"},
      {"lowmode-state 1\nclock 0 01 11\n", "lowmode.sta:2: SR01 is not a clock register (SR13, SR2A, SR2B)"},
      {"lowmode-state 1\nmisc E3 00\n", "lowmode.sta:2: 'misc E3 00': misc takes one hex byte"},
      {"lowmode-state 1\nsr 05 21\ncr 11 8C\ncr 11 0C\n",
       "lowmode.sta:4: CR11 is given twice (first on line 3)"},
      {"lowmode-state 1\nmisc E3\n; again\nmisc E3\n", "lowmode.sta:4: Misc Output is given twice (first on line 2)"},
      {"lowmode-state 1\nclock 1 13 00\nclock 1 13 00\n",
       "lowmode.sta:3: SR13 of clock register set 1 is given twice (first on line 2)"},
      {"lowmode-state 1\nbios-mode 80\n", "lowmode.sta:2: 'bios-mode 80': a BIOS mode is hex, 0-7F or 100-1FF"},
      {"lowmode-state 1\nbios-mode 3\nbios-mode 3\n",
       "lowmode.sta:3: the BIOS mode is given twice (first on line 2)"},
      {"lowmode-state 1\nlayout start 0 pixel 4 pitch 640 sync 247 offset 0 0 shown 0\n",
       "lowmode.sta:2: 'layout start 0 pixel 4 pitch 640 sync 247 offset 0 0 shown 0': a layout is 'start N "
       "pixel 1-3 pitch N sync N offset X Y shown N' with values the registers hold"},
      {"lowmode-state 1\nlayout start 0 pixel 1 pitch 644 sync 247 offset 0 0 shown 0\n",
       "lowmode.sta:2: 'layout start 0 pixel 1 pitch 644 sync 247 offset 0 0 shown 0': a layout is 'start N "
       "pixel 1-3 pitch N sync N offset X Y shown N' with values the registers hold"},
      {"lowmode-state 1\nsr 05 21\nend\n", "lowmode.sta:3: unknown line 'end'"},
  };
  for (const Case& c : cases) {
    ChipState state;
    FileError e;
    EXPECT_FALSE(parseState(c.text, "lowmode.sta", state, e)) << c.text;
    EXPECT_EQ(e.str(), c.error);
    // A refused file leaves nothing behind, even when good lines came before the bad one, as "sr
    // 05 21" does before "end".
    EXPECT_EQ(state, ChipState{});
  }
}

}  // namespace
}  // namespace lowscan::tool
