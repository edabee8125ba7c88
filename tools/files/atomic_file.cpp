#include "files/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace lowscan::tool {

namespace {

#ifdef O_CLOEXEC
constexpr int CLOSE_ON_EXEC = O_CLOEXEC;
#else
constexpr int CLOSE_ON_EXEC = 0;
#endif
#ifdef O_NOCTTY
constexpr int NO_TERMINAL = O_NOCTTY;
#else
constexpr int NO_TERMINAL = 0;
#endif
#ifdef O_BINARY
constexpr int BINARY = O_BINARY;  // DOS: no CR LF translation
#else
constexpr int BINARY = 0;
#endif
#ifdef O_NOFOLLOW
constexpr int NO_LINK = O_NOFOLLOW;
#else
constexpr int NO_LINK = 0;
#endif

// Links followed before a path is taken for a loop, as the kernel counts them.
constexpr int MAX_LINKS = 40;
// Names tried for a temporary file before giving up.
constexpr int TEMPORARY_TRIES = 100;

size_t baseNameStart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string quoted(const std::string& what, const std::string& path, const std::string& reason) {
  return what + " '" + path + "': " + reason;
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
#ifdef S_ISSOCK
  if (S_ISSOCK(mode)) return "a socket";
#endif
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

std::string notRegular(mode_t mode) { return std::string("it is ") + kindOf(mode) + ", not a regular file"; }

// The file path names once every symbolic link is followed, or "" with why.
// A dangling link names a file still to be made.
std::string followLinks(const std::string& path, std::string& why) {
  std::string at = path;
  for (int hops = 0; hops <= MAX_LINKS; ++hops) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    char buffer[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) {
      why = std::strerror(errno);
      return "";
    }
    const std::string link(buffer, size_t(n));
    at = link[0] == '/' ? link : at.substr(0, baseNameStart(at)) + link;
  }
  why = std::strerror(ELOOP);
  return "";
}

std::string folderOf(const std::string& path) {
  const size_t base = baseNameStart(path);
  if (base == 0) return ".";
  if (base == 1) return path.substr(0, 1);             // "/x"
  if (path[base - 1] == ':') return path.substr(0, base);  // "C:x": the drive's current folder
  return path.substr(0, base - 1);
}

// The program-ending signals held back while a new file exists beside the
// old, and a file-size limit turned from a fatal signal into a failed write
// (EFBIG). SIGXFSZ is ignored rather than held: a held one would stay
// pending and end the program once the write was over.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM,
#ifdef SIGHUP
                  SIGHUP,
#endif
#ifdef SIGQUIT
                  SIGQUIT,
#endif
#ifdef SIGPIPE
                  SIGPIPE,
#endif
         })
      sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &previous_);
#ifdef SIGXFSZ
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &fileSize_);
#endif
  }
  ~HeldSignals() {
#ifdef SIGXFSZ
    sigaction(SIGXFSZ, &fileSize_, nullptr);
#endif
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
#ifdef SIGXFSZ
  struct sigaction fileSize_ {};
#endif
};

// A different serial for every temporary name this process tries.
unsigned nextSerial() {
  static unsigned state = unsigned(getpid()) * 2654435761u ^ unsigned(std::time(nullptr));
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

// Writes data to a new temporary file beside target and renames it over
// target: "" or the system's reason.
std::string replaceFile(const std::string& target, const std::string& data) {
  struct stat old {};
  const bool replacing = stat(target.c_str(), &old) == 0;
  std::string temp;
  int fd = -1;
  for (int i = 0; i < TEMPORARY_TRIES && fd < 0; ++i) {
    temp = temporaryPathFor(target, nextSerial());
    // Private until it has its permissions: no one else can open it meanwhile.
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | CLOSE_ON_EXEC | NO_TERMINAL | BINARY, 0600);
    if (fd < 0 && errno != EEXIST) return std::strerror(errno);
  }
  if (fd < 0) return std::strerror(EEXIST);
  // A file replaced keeps its permissions (a private file stays private); a
  // new one gets what the user's file mask leaves.
  const mode_t mask = umask(0);
  umask(mask);
  std::string why;
  if (fchmod(fd, replacing ? old.st_mode & 07777 : 0666 & ~mask) != 0) why = std::strerror(errno);
  // Every step is checked: a short write, the sync to the disk (where a full
  // disk may show only then) and the close.
  if (why.empty()) why = writeAll(fd, data);
  if (why.empty() && fsync(fd) != 0) why = std::strerror(errno);
  if (close(fd) != 0 && why.empty()) why = std::strerror(errno);
  if (why.empty() && std::rename(temp.c_str(), target.c_str()) != 0) why = std::strerror(errno);
  if (!why.empty()) unlink(temp.c_str());
  return why;
}

}  // namespace

std::string writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::strerror(n < 0 ? errno : EIO);
    done += size_t(n);
  }
  return "";
}

std::string temporaryPathFor(const std::string& path, unsigned serial) {
  const size_t base = baseNameStart(path);
  const std::string name = path.substr(base);
  const size_t dot = name.rfind('.');
  const std::string stem = name.substr(0, dot == std::string::npos || dot == 0 ? name.size() : dot);
  std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1, 3);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04x", serial & 0xFFFFu);
  ext = ext.empty() ? "$" : "$" + ext.substr(1);
  return path.substr(0, base) + stem.substr(0, 4) + hex + "." + ext;
}

std::string lockPathFor(const std::string& path) {
  const size_t base = baseNameStart(path);
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= base || dot + 1 == path.size()) return path + ".#";
  std::string lock = path;
  lock[dot + 1] = '#';
  return lock;
}

std::string OutputFile::check(const std::string& path, bool standardOutput) {
  path_ = path;
  standardOutput_ = standardOutput && path == "-";
  if (standardOutput_) return "";
  std::string why;
  target_ = followLinks(path, why);
  if (target_.empty()) return why.empty() ? std::strerror(ENOENT) : why;
  struct stat st {};
  if (stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return notRegular(st.st_mode);
    if (access(target_.c_str(), W_OK) != 0) return std::strerror(errno);
  } else if (errno != ENOENT) {
    return std::strerror(errno);
  }
  const std::string folder = folderOf(target_);
  if (stat(folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return "";
}

std::string OutputFile::write(const std::string& data) const {
  if (standardOutput_) {
    std::fflush(stdout);
    const std::string why = writeAll(STDOUT_FILENO, data);
    return why.empty() ? "" : "cannot write to standard output: " + why;
  }
  HeldSignals held;
  // What the path names is checked again: it may have changed since check().
  struct stat st {};
  if (stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return quoted("cannot write", path_, notRegular(st.st_mode));
  const std::string why = replaceFile(target_, data);
  return why.empty() ? "" : quoted("cannot write", path_, why);
}

bool writeFileAtomically(const std::string& path, const std::string& contents, std::string& error) {
  OutputFile file;
  if (const std::string why = file.check(path); !why.empty()) {
    error = quoted("cannot write", path, why);
    return false;
  }
  error = file.write(contents);
  return error.empty();
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  unlink(lockPath_.c_str());
  close(fd_);
}

std::string FileLock::take(const std::string& path) {
  std::string why;
  const std::string target = followLinks(path, why);
  if (target.empty()) return why;
  lockPath_ = lockPathFor(target);
#if defined(__DJGPP__)
  // DOS runs one program at a time: there is no one to take turns with.
  return "";
#else
  for (;;) {
    // A link planted at the lock's name is not followed.
    const int fd = open(lockPath_.c_str(), O_RDWR | O_CREAT | CLOSE_ON_EXEC | NO_TERMINAL | NO_LINK, 0600);
    if (fd < 0) return quoted("cannot lock", path, std::strerror(errno));
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int r;
    while ((r = fcntl(fd, F_SETLKW, &whole)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
      const int e = errno;
      close(fd);
      return quoted("cannot lock", path, std::strerror(e));
    }
    // The holder before removes the lock file as it lets go: a lock taken on
    // a file no longer at the name is no lock, so try again.
    struct stat held {}, named {};
    if (fstat(fd, &held) == 0 && stat(lockPath_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      return "";
    }
    close(fd);
  }
#endif
}

ReadResult readWholeFile(const std::string& path, std::string& contents, std::string& error, size_t maxBytes) {
  contents.clear();
  const auto failed = [&](const std::string& reason) {
    error = quoted("cannot read", path, reason);
    contents.clear();
    return ReadResult::Failed;
  };
  // Looked at before it is opened: opening a device can do something, and
  // opening a FIFO waits for a writer.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    const int e = errno;
    error = quoted("cannot read", path, std::strerror(e));
    return e == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  }
  if (!S_ISREG(st.st_mode)) return failed(notRegular(st.st_mode));
  const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
  if (uintmax_t(st.st_size) > maxBytes) return failed(tooLarge);
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | CLOSE_ON_EXEC | NO_TERMINAL | BINARY);
  if (fd < 0) return failed(std::strerror(errno));
  // Whatever was opened is what counts, should the name have changed.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return failed(notRegular(st.st_mode));
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      close(fd);
      return failed(std::strerror(e));
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the same bound.
    if (contents.size() + size_t(n) > maxBytes) {
      close(fd);
      return failed(tooLarge);
    }
    contents.append(buffer, size_t(n));
  }
  close(fd);
  return ReadResult::Read;
}

bool makeParentDirectories(const std::string& path, std::string& error) {
  const size_t base = baseNameStart(path);
  for (size_t at = 1; at < base; ++at) {
    if (path[at] != '/' && path[at] != '\\') continue;
    const std::string dir = path.substr(0, at);
    if (dir.back() == ':') continue;  // a DOS drive
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
      error = quoted("cannot create directory", dir, std::strerror(errno));
      return false;
    }
  }
  return true;
}

}  // namespace lowscan::tool
