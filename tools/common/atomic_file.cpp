/*
 * Moves whole strings between memory and disk, so that a write which fails leaves the old file in
 * place. A write fills a sibling temporary file, carries over the target's mode bits, pushes the
 * data to the disk and closes it before the rename. A read gathers the file in blocks and tells a
 * missing file from a failed read. The functions share no state and report failure through the
 * error string.
 */
#include "common/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lowscan::tool {

namespace {

// A colon counts as a separator, so "C:X.INI" gives 2; a path with no separator gives 0.
size_t baseNameStart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string reason(const char* what, const std::string& path, int error) {
  return std::string(what) + " '" + path + "': " + std::strerror(error);
}

}  // namespace

std::string temporaryPathFor(const std::string& path) {
  const size_t base = baseNameStart(path);
  const size_t dot = path.rfind('.');
  // A dot before the base name belongs to a directory: in "a.d/cfg" the dot is at 1 and the base
  // at 4, so the result is "a.d/cfg.$".
  if (dot == std::string::npos || dot < base || dot + 1 == path.size()) return path + ".$";
  std::string temp = path;
  temp[dot + 1] = '$';
  return temp;
}

bool writeFileAtomically(const std::string& path, const std::string& contents, std::string& error) {
  const std::string temp = temporaryPathFor(path);
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    error = reason("cannot write", temp, errno);
    return false;
  }
  // A file replaced keeps its permissions (a private file stays private).
  struct stat old {};
  bool ok = stat(path.c_str(), &old) != 0 || fchmod(fileno(f), old.st_mode & 07777) == 0;
  // Every step is checked: a short write, a failed flush (where a full disk
  // usually shows), the sync to the disk and the close.
  ok = ok && std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
  ok = ok && std::fflush(f) == 0;
  // Must follow fflush, because fsync sees only what has left the stdio buffer.
  ok = ok && fsync(fileno(f)) == 0;
  // Taken before fclose, which may overwrite errno.
  int saved = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    error = reason("cannot write", temp, saved ? saved : EIO);
    std::remove(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = reason("cannot replace", path, errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

ReadResult readWholeFile(const std::string& path, std::string& contents, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    const int e = errno;
    error = reason("cannot read", path, e);
    return e == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  }
  contents.clear();
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) contents.append(buffer, n);
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
  const bool failed = std::ferror(f) != 0;
  const int e = errno;
  std::fclose(f);
  if (failed) {
    error = reason("cannot read", path, e);
    return ReadResult::Failed;
  }
  return ReadResult::Read;
}

bool makeParentDirectories(const std::string& path, std::string& error) {
  const size_t base = baseNameStart(path);
  // Starting at 1 skips a leading slash: "/a/b/x.ini" makes "/a", then "/a/b".
  for (size_t at = 1; at < base; ++at) {
    if (path[at] != '/' && path[at] != '\\') continue;
    const std::string dir = path.substr(0, at);
    if (dir.back() == ':') continue;  // a DOS drive
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
      error = reason("cannot create directory", dir, errno);
      return false;
    }
  }
  return true;
}

}  // namespace lowscan::tool
