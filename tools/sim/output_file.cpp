/*
 * Checks an output path early and later replaces the file whole. check must come before replace,
 * since it sets the target that replace writes. Functions return an empty string on success, else
 * the reason.
 */
#include "sim/output_file.h"

#include "common/atomic_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace lowscan::tool {

namespace {

// "a.svg" gives ".", "/a.svg" gives "/" and "/tmp/a.svg" gives "/tmp".
std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// The program-ending signals held back while a new file exists beside the old.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  // Restores the saved mask, so signals the caller had blocked stay blocked.
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

std::string writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as an I/O error, or the loop could spin forever.
    if (n <= 0) return std::strerror(n < 0 ? errno : EIO);
    done += size_t(n);
  }
  return "";
}

std::string ReplacedFile::check(const std::string& path) {
  target_ = path;
  struct stat st {};
  // A link is resolved so that its target is replaced and the link survives. A dangling link is an
  // error.
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return std::strerror(errno);
    target_ = resolved;
  }
  if (stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return std::string("it is ") + kindOf(st.st_mode) + ", not a regular file";
    if (access(target_.c_str(), W_OK) != 0) return std::strerror(errno);
  } else if (errno != ENOENT) {
    return std::strerror(errno);
  }
  // The new file is created beside the old, so the directory must be writable.
  if (access(directoryOf(target_).c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return "";
}

std::string ReplacedFile::replace(const std::string& data) const {
  // Declared first, so it is released last, after the write.
  HeldSignals held;
  std::string why;
  if (!writeFileAtomically(target_, data, why)) return why;
  return "";
}

}  // namespace lowscan::tool
