// Files that are replaced whole or not at all, and read only when regular and bounded.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chipstate/chip_state.h"
#include "files/atomic_file.h"
#include "options/ini.h"
#include "support/file_size_limit.h"

namespace lowscan::tool {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lowscan-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string slurp(const std::string& path) {
    std::string text, error;
    return readWholeFile(path, text, error, 1u << 20) == ReadResult::Read ? text : "<" + error + ">";
  }
  static void put(const std::string& path, const std::string& text) {
    std::string error;
    ASSERT_TRUE(writeFileAtomically(path, text, error)) << error;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
      while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string at(const char* name) const { return dir + "/" + name; }
  // A character device like the system's null device, made here; false
  // where this user may not make device nodes.
  bool makeDevice(const std::string& path) const { return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }
  std::string dir;
};

TEST(TemporaryPath, IsBesideTheFileAndEightDotThree) {
  EXPECT_EQ(temporaryPathFor("C:\\GAMES\\LOWSCAN.INI", 0x1A2B), "C:\\GAMES\\LOWS1a2b.$NI");
  EXPECT_EQ(temporaryPathFor("/home/a.b/lowmode.sta", 0x10000), "/home/a.b/lowm0000.$ta");
  EXPECT_EQ(temporaryPathFor("/home/a.b/cfg", 7), "/home/a.b/cfg0007.$");
  EXPECT_EQ(temporaryPathFor("shot.png", 0xFFFF), "shotffff.$ng");
  EXPECT_EQ(lockPathFor("C:\\GAMES\\LOWSCAN.INI"), "C:\\GAMES\\LOWSCAN.#NI");
}

// What a write finds at the path, and what is there after it: a link is
// followed and kept, a name planted where the temporary file used to go is
// not followed, and whatever is no regular file is refused and left alone.
TEST_F(FilesTest, AWriteReplacesOnlyARegularFileAndKeepsLinks) {
  const std::string victim = at("victim");
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> make;  // false: cannot be made here (skipped)
    std::string error;                             // "" written
    const char* content;                           // what the target holds after
  } cases[] = {
      {"new.ini", [](auto&) { return true; }, "", "new"},
      {"old.ini", [&](auto& p) { put(p, "old"); return chmod(p.c_str(), 0640) == 0; }, "", "new"},
      {"link.ini", [&](auto& p) { put(at("real.ini"), "old"); return symlink("real.ini", p.c_str()) == 0; }, "", "new"},
      {"dangling.ini", [&](auto& p) { return symlink("made.ini", p.c_str()) == 0; }, "", "new"},
      {"shot.png",
       [&](auto& p) {
         put(p, "old");
         put(victim, "victim");
         return symlink(victim.c_str(), (dir + "/shot.$ng").c_str()) == 0;  // a fixed temporary name, planted
       },
       "", "new"},
      {"fifo", [](auto& p) { return mkfifo(p.c_str(), 0600) == 0; }, "it is a FIFO, not a regular file", nullptr},
      {"folder", [](auto& p) { return mkdir(p.c_str(), 0700) == 0; }, "it is a directory, not a regular file", nullptr},
      {"null", [&](auto& p) { return makeDevice(p); }, "it is a device, not a regular file", nullptr},
      {"loop", [&](auto& p) { return symlink("loop", p.c_str()) == 0; }, std::strerror(ELOOP), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = at(c.name);
    if (!c.make(path)) {
      if (std::string(c.name) == "null") continue;  // no mknod for this user
      FAIL() << "cannot make " << path;
    }
    struct stat before {};
    lstat(path.c_str(), &before);
    const std::vector<std::string> listing = entries();
    std::string error;
    const bool written = writeFileAtomically(path, "new", error);
    EXPECT_EQ(written, c.error.empty());
    EXPECT_EQ(error, c.error.empty() ? "" : "cannot write '" + path + "': " + c.error);
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    if (before.st_mode) {
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "a link stays a link, a FIFO a FIFO";
    }
    if (c.content) {
      EXPECT_EQ(slurp(path), c.content);
    }
    std::vector<std::string> expected = listing;
    if (std::string(c.name) == "new.ini") expected.push_back("new.ini");
    if (std::string(c.name) == "dangling.ini") expected.push_back("made.ini");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected) << "no temporary file left";
  }
  EXPECT_EQ(slurp(victim), "victim");
  struct stat st {};
  ASSERT_EQ(stat(at("old.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "a file replaced keeps its permissions";
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(stat(at("new.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask) << "a new file as the user's file mask makes it";
}

// A file-size limit makes the write fail the way a full disk does, partway:
// the old file stays whole, the temporary one goes, and the error names the
// file, not the temporary one. The limit's signal does not end the program.
TEST_F(FilesTest, AWriteCutShortLeavesTheOldFile) {
  const std::string ini = at("lowscan.ini"), state = at("lowmode.sta");
  const std::string iniBefore = "; mine\n[profile a]\nmode = 400x304\n";
  ChipState small, large;
  small.registers = {{{RegisterRef::File::Misc, 0, 0}, 0xE3}};
  const std::string stateBefore = stateText(small);
  put(ini, iniBefore);
  put(state, stateBefore);
  large.registers.assign(200, SavedRegister{{RegisterRef::File::Crtc, 0x11, 0}, 0x8C});

  const auto writeUnderALimit = [&] {
    const test::FileSizeLimit limit(64);
    std::signal(SIGXFSZ, SIG_DFL);  // as a program starts: the signal would end it
    std::string iniError, stateError;
    const bool iniSaved = saveProfile(ini, "a", std::vector<ProfileOption>(200, {"center-x", "12345", 0}),
                                      [](auto&, auto&) { return std::string(); }, iniError);
    const bool stateSaved = writeFileAtomically(state, stateText(large), stateError);
    // Told by the exit status: the child's standard error is a file too.
    const bool iniTold = !iniSaved && iniError == "cannot write '" + ini + "': File too large";
    const bool stateTold = !stateSaved && stateError == "cannot write '" + state + "': File too large";
    std::exit(!limit.set() ? 3 : (iniTold ? 0 : 1) + (stateTold ? 0 : 2));
  };
  EXPECT_EXIT(writeUnderALimit(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(slurp(ini), iniBefore);
  EXPECT_EQ(slurp(state), stateBefore);
  EXPECT_EQ(entries(), (std::vector<std::string>{"lowmode.sta", "lowscan.ini"}));
}

// Reads take regular files of a bounded size only: a FIFO is refused without
// waiting for a writer, a device without being opened, an endless file at
// its bound.
TEST_F(FilesTest, AReadTakesARegularFileUpToItsBound) {
  constexpr size_t BOUND = 1000;
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> make;
    ReadResult result;
    std::string error;
  } cases[] = {
      {"exact", [&](auto& p) { put(p, std::string(BOUND, 'x')); return true; }, ReadResult::Read, ""},
      {"missing", [](auto&) { return true; }, ReadResult::Missing, "No such file or directory"},
      {"big",  // an endless file as far as memory goes: 4 GiB, sparse
       [](auto& p) { return std::fclose(std::fopen(p.c_str(), "w")) == 0 && truncate(p.c_str(), off_t(1) << 32) == 0; },
       ReadResult::Failed, "larger than 1000 bytes"},
      {"fifo", [](auto& p) { return mkfifo(p.c_str(), 0600) == 0; }, ReadResult::Failed, "it is a FIFO, not a regular file"},
      {"folder", [](auto& p) { return mkdir(p.c_str(), 0700) == 0; }, ReadResult::Failed,
       "it is a directory, not a regular file"},
      {"null", [&](auto& p) { return makeDevice(p); }, ReadResult::Failed, "it is a device, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = at(c.name);
    if (!c.make(path)) {
      if (std::string(c.name) == "null") continue;
      FAIL() << "cannot make " << path;
    }
    std::string text = "stale", error;
    EXPECT_EQ(readWholeFile(path, text, error, BOUND), c.result);
    EXPECT_EQ(text, c.result == ReadResult::Read ? std::string(BOUND, 'x') : "");
    if (c.result != ReadResult::Read) {
      EXPECT_EQ(error, "cannot read '" + path + "': " + c.error);
    }
  }
}

// Saves into one file at once take turns: every profile saved is there.
TEST_F(FilesTest, SavesAtOnceLoseNoProfile) {
  const std::string ini = at("lowscan.ini");
  put(ini, "; shared\n");
  constexpr int WRITERS = 12, EACH = 10;
  std::vector<pid_t> children;
  for (int w = 0; w < WRITERS; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failed = 0;
      for (int k = 0; k < EACH; ++k) {
        std::string error;
        const std::string name = "p" + std::to_string(w) + "_" + std::to_string(k);
        failed += !saveProfile(ini, name, {{"center-x", std::to_string(k), 0}},
                               [](auto&, auto&) { return std::string(); }, error);
      }
      _exit(failed);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every save reported success";
  }
  Config config;
  FileError e;
  ASSERT_TRUE(loadConfig(ini, true, [](auto&, auto&) { return std::string(); }, config, e)) << e.str();
  EXPECT_EQ(config.profiles.size(), size_t(WRITERS * EACH));
  EXPECT_EQ(entries(), std::vector<std::string>{"lowscan.ini"}) << "no lock or temporary file left";
}

// A link planted where the lock file goes is not followed: the save is
// refused and nothing is made where the link points.
TEST_F(FilesTest, ALinkPlantedAtTheLockIsNotFollowed) {
  const std::string ini = at("lowscan.ini");
  put(ini, "; mine\n");
  ASSERT_EQ(symlink(at("made").c_str(), lockPathFor(ini).c_str()), 0);
  std::string error;
  EXPECT_FALSE(saveProfile(ini, "p", {{"mode", "400x304", 0}}, [](auto&, auto&) { return std::string(); }, error));
  EXPECT_EQ(error, "cannot lock '" + ini + "': " + std::strerror(ELOOP));
  EXPECT_EQ(slurp(ini), "; mine\n");
  EXPECT_NE(access(at("made").c_str(), F_OK), 0);
}

TEST_F(FilesTest, ANewProfileCreatesTheFileAndItsDirectories) {
  const std::string path = dir + "/xdg/lowscan/lowscan.ini";
  std::string error;
  ASSERT_TRUE(saveProfile(path, "p", {{"mode", "400x304", 0}}, [](auto&, auto&) { return std::string(); }, error))
      << error;
  EXPECT_EQ(slurp(path), "[profile p]\nmode = 400x304\n");
}

TEST_F(FilesTest, ANamedFileHasToExist) {
  Config config;
  FileError e;
  EXPECT_FALSE(loadConfig(dir + "/none.ini", true, [](auto&, auto&) { return std::string(); }, config, e));
  EXPECT_EQ(e.str(), dir + "/none.ini: cannot read: No such file or directory");
}

}  // namespace
}  // namespace lowscan::tool
