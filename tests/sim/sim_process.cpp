/*
 * Runs lowscan-sim as a child process and hands back its exit status and what it wrote. runSim
 * points the child's output at files in a fresh temporary directory, waits for the child to end
 * and then reads the files, so no pipe can fill up and stall the two. The text helpers then pick
 * lines out of the captured output.
 */
#include "sim_process.h"

#ifdef LOWSCAN_SIM_PATH

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace lowscan::test::sim {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TempDir::TempDir() {
  char name[] = "/tmp/lowscan-sim-test-XXXXXX";
  path_ = mkdtemp(name) ? name : "";
}

TempDir::~TempDir() {
  if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
}

Outcome runSim(const std::vector<std::string>& args, const char* stdoutPath) {
  TempDir dir;
  const std::string outPath = stdoutPath ? stdoutPath : dir.file("out"), errPath = dir.file("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> words{LOWSCAN_SIM_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change between here and the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Outcome o;
  pid_t pid = 0;
  if (posix_spawn(&pid, LOWSCAN_SIM_PATH, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Stays -1 when the spawn fails, and is set to -1 when a signal ended the child.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  if (!stdoutPath) o.out = slurp(outPath);
  o.err = slurp(errPath);
  return o;
}

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

std::string lineStarting(const std::string& out, const std::string& prefix) {
  for (const std::string& l : lines(out))
    if (l.rfind(prefix, 0) == 0) return l;
  return "";
}

}  // namespace lowscan::test::sim

#endif
