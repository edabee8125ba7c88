// lowmode and the files at the cabinet: profiles saved into what the file
// already holds, the simulated card kept between runs, the commands that need
// no chip, and the files it reads refused from the other side (FIFOs, sizes,
// hostile bytes).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "files/atomic_file.h"
#include "lowmode_run.h"
#include "options/locations.h"
#include "probe/dump.h"
#include "probe/probe.h"
#include "rehearse/echo.h"
#include "support/register_file.h"

namespace lowscan::tool {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::differences;
using test::Outcome;
using test::registerFile;

class CabinetTest : public test::LowmodeRun {
 protected:
  std::string iniPath() const { return dir + "/.config/lowscan/lowscan.ini"; }
  void writeFile(const std::string& path, const std::string& text) {
    std::string error;
    ASSERT_TRUE(makeParentDirectories(path, error)) << error;
    ASSERT_TRUE(writeFileAtomically(path, text, error)) << error;
  }
  std::string slurp(const std::string& path) const {
    std::string text, error;
    return readWholeFile(path, text, error, 1u << 20) == ReadResult::Read ? text : "<" + error + ">";
  }
};

// --save merges into the profile the file holds: what is not given stays,
// a given option replaces its key in place, the monitor and tolerance are
// saved too, a name in another case is the same profile, and every other
// line keeps its bytes and its own line end.
TEST_F(CabinetTest, SaveMergesIntoTheProfileAndKeepsEveryOtherLine) {
  writeFile(iniPath(), "; mine\r\n[profile Pacman]\r\nmode = 400x304\r\ncenter-x = 4\r\n; a note\n[other]\nk = v\n");
  struct Step {
    std::vector<std::string> words;
    const char* saved;
    std::string file;
  } steps[] = {
      {{"--center-y", "2", "--save", "pacman"}, "3 options",
       "; mine\r\n[profile Pacman]\r\nmode = 400x304\r\ncenter-x = 4\r\ncenter-y = 2\r\n; a note\n[other]\nk = v\n"},
      {{"--mode", "320x240", "--monitor", "arcade_15", "--monitor", "arcade_25", "--tolerance", "2", "--save",
        "PACMAN"},
       "5 options",
       "; mine\r\n[profile Pacman]\r\nmode = 320x240\r\ncenter-x = 4\r\ncenter-y = 2\r\n"
       "monitor = arcade_15; arcade_25\r\ntolerance = 2\r\n; a note\n[other]\nk = v\n"},
      {{"--size", "320x240", "--save", "pacMan"}, "5 options",
       "; mine\r\n[profile Pacman]\r\ncenter-x = 4\r\ncenter-y = 2\r\nmonitor = arcade_15; arcade_25\r\n"
       "tolerance = 2\r\nsize = 320x240\r\n; a note\n[other]\nk = v\n"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.words.back());
    const Outcome o = run(s.words);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "lowmode: saved profile '" + s.words.back() + "' (" + s.saved + ") in " + iniPath() + "\n");
    EXPECT_EQ(slurp(iniPath()), s.file);
  }
  chip.clearTranscript();
  const Outcome set = run({"--profile", "PACMAN"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_THAT(set.out, HasSubstr("; the given range: fits\n")) << "the profile's monitor";
  EXPECT_EQ(chip.timing().hDispEnd, 320);
}

// A file named by --config or $LOWSCAN_INI is made by a save, as the one at
// the default place is (another command still needs it to exist).
TEST_F(CabinetTest, SaveMakesANamedFile) {
  const std::string named = dir + "/new/NEW.INI", variable = dir + "/VAR.INI";
  ASSERT_EQ(run({"--config", named, "--mode", "320x240", "--save", "x"}).status, 0);
  EXPECT_EQ(slurp(named), "[profile x]\nmode = 320x240\n");
  where.iniVariable = variable;
  ASSERT_EQ(run({"--mode", "400x304", "--save", "y"}).status, 0);
  EXPECT_EQ(slurp(variable), "[profile y]\nmode = 400x304\n");
  where.iniVariable.clear();
  const Outcome missing = run({"--config", dir + "/none.ini", "--profile", "x"});
  EXPECT_EQ(missing.status, EXIT_BAD_INPUT);
  EXPECT_EQ(missing.firstError(), "lowmode: " + dir + "/none.ini: cannot read: No such file or directory");
}

// Help, the version, the profiles and a save need no chip: where the chip
// cannot be opened (lowmode-hw without the ports) they work, and every
// command that needs it stops with the reason before a port is touched.
TEST_F(CabinetTest, OnlyTheCommandsThatUseTheChipOpenIt) {
  static int opened;
  opened = 0;
  openChip = [] {
    ++opened;
    return std::string("no access to the VGA ports (run as root)");
  };
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"/?"}, {"--profiles"}, {"--mode", "320x240", "--save", "p"}}) {
    const Outcome o = run(words);
    EXPECT_EQ(o.status, 0) << words[0] << ": " << o.err;
  }
  EXPECT_EQ(opened, 0);
  chip.clearTranscript();
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{}, {"--profile", "p"}, {"--restore"}}) {
    const Outcome o = run(words);
    EXPECT_EQ(o.status, EXIT_REFUSED);
    EXPECT_EQ(o.err, "lowmode: no access to the VGA ports (run as root)\n");
  }
  EXPECT_EQ(opened, 3);
  EXPECT_TRUE(chip.transcript().empty());
}

// The simulated cabinet: each run is a new process whose chip starts at
// power-on, so the card lives in its chip file. A session of set, set again
// and restore in separate runs gives what the same runs give on one card
// that keeps its registers, and the restore gives back the card as found.
TEST_F(CabinetTest, TheSimulatedCardIsKeptBetweenRuns) {
  // A card the host left at 16 bits per pixel with a pitch of its own.
  SiS6326Model::Config config = test::testConfig();
  config.lock = SiS6326Model::Lock::Locked;
  rebuild(config);
  chip.setSeq(0x06, 0x0A);
  chip.setCrtc(0x13, 0xA0);
  const test::RegisterFile found = registerFile(chip);
  const std::vector<std::vector<std::string>> session = {
      {"--mode", "320x240"}, {"--mode", "400x256", "--center-x", "8"}, {"--restore"}};
  std::vector<test::RegisterFile> oneCard;
  for (const auto& words : session) {
    ASSERT_EQ(run(words).status, 0);
    oneCard.push_back(registerFile(chip));
  }
  ASSERT_EQ(differences(found, oneCard.back()), "");
  std::remove(stateFilePath(where).c_str());

  // The card as a file lowprobe wrote, then each run on a power-on chip.
  const std::string card = dir + "/cab.chp";
  {
    rebuild(config);
    chip.setSeq(0x06, 0x0A);
    chip.setCrtc(0x13, 0xA0);
    struct Clock final : probe::Clock {
      const SiS6326Model& c;
      explicit Clock(const SiS6326Model& m) : c(m) {}
      double nowUs() override { return c.timeUs(); }
    } clock(chip);
    probe::ChipDump dump;
    std::string why;
    ASSERT_TRUE(probe::probeChip(chip, clock, {}, dump, why)) << why;
    writeFile(card, probe::dumpText(dump));
  }
  for (size_t i = 0; i < session.size(); ++i) {
    SCOPED_TRACE(i);
    rebuild(config);
    std::vector<std::string> words = session[i];
    words.insert(words.end(), {"--chip", card});
    const Outcome o = run(words);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(differences(oneCard[i], registerFile(chip)), "");
  }
  EXPECT_EQ(differences(found, registerFile(chip)), "") << "the card as found";

  // Without --chip the program keeps it beside the state file; a file not
  // there yet, in a folder not there yet, is a card at power-on, and is made.
  ASSERT_EQ(std::system(("rm -rf '" + dir + "/.local'").c_str()), 0);
  keepCard = true;
  rebuild(config);
  const test::RegisterFile powerOn = registerFile(chip);
  ASSERT_EQ(run({"--mode", "320x240"}).status, 0);
  const test::RegisterFile set = registerFile(chip);
  EXPECT_THAT(slurp(chipFilePath(where)), StartsWith("lowscan chip dump "));
  rebuild(config);
  ASSERT_EQ(run({"--restore"}).status, 0);
  EXPECT_NE(differences(powerOn, set), "");
  EXPECT_EQ(differences(powerOn, registerFile(chip)), "");
}

// The files lowmode reads, from the other side: a FIFO is refused at once
// (not waited on), a file past its size is refused by its size, a chip file
// that is not a dump stops the run, and bytes of the file quoted in an error
// are escaped and cut as option values are.
TEST_F(CabinetTest, ItsFilesAreReadWithinBoundsAndQuotedSafely) {
  const std::string state = stateFilePath(where), card = dir + "/card.chp";
  const std::string hostile = "\x1b[2J" + std::string(100, 'A');
  const std::string shownHostile = shown(hostile);  // as an option's value is shown
  struct Case {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {"a FIFO as the state file",
       [&] {
         std::string error;
         ASSERT_TRUE(makeParentDirectories(state, error)) << error;
         ASSERT_EQ(mkfifo(state.c_str(), 0600), 0);
       },
       {"--restore"},
       "lowmode: cannot read '" + state + "': it is a FIFO, not a regular file; nothing was written"},
      {"a lowscan.ini of a gigabyte",
       [&] {
         writeFile(iniPath(), "");
         ASSERT_EQ(truncate(iniPath().c_str(), off_t(1) << 30), 0);
       },
       {"--mode", "320x240"},
       "lowmode: " + iniPath() + ": cannot read: larger than " + std::to_string(INI_MAX_BYTES) + " bytes"},
      {"a state file line that would drive the terminal",
       [&] { writeFile(state, "lowmode-state 1\n" + hostile + "\n"); },
       {"--restore"},
       "lowmode: " + state + ":2: unknown line '" + shownHostile + "'; nothing was written"},
      {"a lowscan.ini line that would drive the terminal",
       [&] { writeFile(iniPath(), "[profile a]\n" + hostile + "\n"); },
       {"--mode", "320x240"},
       "lowmode: " + iniPath() + ":2: expected 'key = value', got '" + shownHostile + "'"},
      {"a chip file that is no dump",
       [&] { writeFile(card, "lowscan chip dump 1\nend\nsr 00 03\n"); },
       {"--mode", "320x240", "--chip", card},
       "lowmode: " + card + ":3: a line after \"end\"; nothing was set"},
      {"a chip file past its size",
       [&] {
         writeFile(card, "");
         ASSERT_EQ(truncate(card.c_str(), off_t(1) << 30), 0);
       },
       {"--mode", "320x240", "--chip", card},
       "lowmode: --chip: cannot read '" + card + "': larger than " + std::to_string(probe::DUMP_MAX_BYTES) +
           " bytes; nothing was set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(state.c_str());
    std::remove(iniPath().c_str());
    std::remove(card.c_str());
    c.make();
    chip.clearTranscript();
    const Outcome o = run(c.words);
    EXPECT_EQ(o.status, EXIT_BAD_INPUT);
    EXPECT_EQ(o.firstError(), c.error);
    EXPECT_TRUE(chip.transcript().empty()) << "nothing reached the chip";
  }
}

}  // namespace
}  // namespace lowscan::tool
