// Files that are replaced whole or not at all, and where they are looked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/atomic_file.h"
#include "common/chip_state.h"
#include "common/ini.h"
#include "common/locations.h"
#include "support/file_size_limit.h"

namespace lowscan::tool {
namespace {

// Gives every test a fresh directory of its own, so that files left by one test can't decide
// another.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/lowscan-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  // A failed read comes back as its error in angle brackets, so a missing file fails the
  // comparison with its reason instead of passing for an empty one.
  std::string slurp(const std::string& path) {
    std::string text, error;
    return readWholeFile(path, text, error) == ReadResult::Read ? text : "<" + error + ">";
  }
  static void put(const std::string& path, const std::string& text) {
    std::string error;
    ASSERT_TRUE(writeFileAtomically(path, text, error)) << error;
  }
  std::string dir;
};

TEST(TemporaryPath, KeepsTheNameInEightDotThree) {
  EXPECT_EQ(temporaryPathFor("C:\\GAMES\\LOWSCAN.INI"), "C:\\GAMES\\LOWSCAN.$NI");
  EXPECT_EQ(temporaryPathFor("/home/a.b/lowmode.sta"), "/home/a.b/lowmode.$ta");
  EXPECT_EQ(temporaryPathFor("/home/a.b/config"), "/home/a.b/config.$");
}

TEST_F(FilesTest, AWriteReplacesTheFileAndLeavesNoTemporary) {
  const std::string path = dir + "/lowscan.ini";
  put(path, "old\n");
  put(path, "new\n");
  EXPECT_EQ(slurp(path), "new\n");
  EXPECT_NE(access(temporaryPathFor(path).c_str(), F_OK), 0);
}

// A file-size limit makes the write fail the way a full disk does, partway.
TEST_F(FilesTest, AFailedWriteLeavesTheOldFile) {
  const std::string ini = dir + "/lowscan.ini", state = dir + "/lowmode.sta";
  const std::string iniBefore = "; mine\n[profile a]\nmode = 400x304\n";
  const std::string stateBefore = stateText({{{RegisterRef::File::Misc, 0, 0}, 0xE3}});
  put(ini, iniBefore);
  put(state, stateBefore);
  Config config;
  FileError e;
  ASSERT_TRUE(loadConfig(ini, true, [](auto&, auto&) { return std::string(); }, config, e)) << e.str();
  // At 17 characters a line, 'center-x = 12345' two hundred times comes to 3400 bytes, far past
  // the limit of 64 set below.
  const std::vector<ProfileOption> many(200, ProfileOption{"center-x", "12345", 0});
  const std::vector<SavedRegister> registers(200, SavedRegister{{RegisterRef::File::Crtc, 0x11, 0}, 0x8C});

  std::string iniError, stateError;
  // Both start as true, so a false afterwards can only come from the calls.
  bool iniSaved = true, stateSaved = true;
  {
    // Lives only for the two writes; results are kept in variables and judged after the block.
    const test::FileSizeLimit limit(64);
    ASSERT_TRUE(limit.set());
    iniSaved = saveProfile(config, "a", many, iniError);
    stateSaved = writeFileAtomically(state, stateText(registers), stateError);
  }

  EXPECT_FALSE(iniSaved);
  // The path in the message is the temporary one, which shows that the write failed there and the
  // real file was not the one being written.
  EXPECT_EQ(iniError, "cannot write '" + dir + "/lowscan.$ni': File too large");
  EXPECT_FALSE(stateSaved);
  EXPECT_EQ(slurp(ini), iniBefore);
  EXPECT_EQ(slurp(state), stateBefore);
  EXPECT_NE(access(temporaryPathFor(ini).c_str(), F_OK), 0);
  EXPECT_NE(access(temporaryPathFor(state).c_str(), F_OK), 0);
}

TEST_F(FilesTest, ANewProfileCreatesTheFileAndItsDirectories) {
  Config config;
  FileError e;
  const std::string path = dir + "/xdg/lowscan/lowscan.ini";
  // With false for a file nobody named, a missing file is no error: loading succeeds, found stays
  // false, and config still carries the path that saveProfile writes to.
  ASSERT_TRUE(loadConfig(path, false, [](auto&, auto&) { return std::string(); }, config, e));
  EXPECT_FALSE(config.found);
  std::string error;
  ASSERT_TRUE(saveProfile(config, "p", {{"mode", "400x304", 0}}, error)) << error;
  EXPECT_EQ(slurp(path), "[profile p]\nmode = 400x304\n");
}

TEST_F(FilesTest, ANamedFileHasToExist) {
  Config config;
  FileError e;
  // The same missing file is an error when the flag is true.
  EXPECT_FALSE(loadConfig(dir + "/none.ini", true, [](auto&, auto&) { return std::string(); }, config, e));
  EXPECT_EQ(e.str(), dir + "/none.ini: cannot read: No such file or directory");
}

TEST(Locations, ConfigAndStateFilesAreLookedForInOrder) {
  // The underscore is needed because GNU compilers may predefine linux as a macro.
  Surroundings linux_;
  linux_.home = "/home/u";
  Surroundings xdg = linux_;
  xdg.xdgConfigHome = "/cfg";
  xdg.xdgStateHome = "/st";
  // A relative XDG path is ignored, and the lookup falls back to the home directory.
  Surroundings relativeXdg = linux_;
  relativeXdg.xdgConfigHome = "cfg";
  Surroundings env = xdg;
  env.iniVariable = "/etc/my.ini";
  Surroundings dos;
  dos.dos = true;
  dos.programDir = "c:/lowscan/";
  dos.home = "/ignored";
  Surroundings nothing;

  struct Case {
    const Surroundings* s;
    const char* option;
    const char* config;
    bool named;
    const char* state;
  };
  // The option beats the variable, which beats the XDG directory, which beats home; only the first
  // two count as named. Neither moves the state file. Under DOS both files sit beside the program
  // and home is ignored. With nothing known, the config path is empty and the state file is a bare
  // name in the current directory.
  const Case cases[] = {
      {&linux_, "", "/home/u/.config/lowscan/lowscan.ini", false, "/home/u/.local/state/lowscan/lowmode.sta"},
      {&xdg, "", "/cfg/lowscan/lowscan.ini", false, "/st/lowscan/lowmode.sta"},
      {&relativeXdg, "", "/home/u/.config/lowscan/lowscan.ini", false, "/home/u/.local/state/lowscan/lowmode.sta"},
      {&env, "", "/etc/my.ini", true, "/st/lowscan/lowmode.sta"},
      {&env, "here.ini", "here.ini", true, "/st/lowscan/lowmode.sta"},
      {&dos, "", "c:/lowscan/LOWSCAN.INI", false, "c:/lowscan/LOWMODE.STA"},
      {&nothing, "", "", false, "lowmode.sta"},
  };
  for (const Case& c : cases) {
    const ConfigLocation at = configLocation(*c.s, c.option);
    EXPECT_EQ(at.path, c.config);
    EXPECT_EQ(at.named, c.named) << c.config;
    EXPECT_EQ(stateFilePath(*c.s), c.state);
  }
}

}  // namespace
}  // namespace lowscan::tool
