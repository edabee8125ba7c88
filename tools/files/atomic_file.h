// The one way the tools read and write whole files on the user's disk.
//
// Writing: the new bytes go to a temporary file of a name no other file has
// (created with O_CREAT | O_EXCL, so a name planted beforehand is never
// followed), in the folder of the file they replace; the temporary file is
// flushed to the disk and only then renamed over the target in one step.
// Until the rename the old file is untouched; on any failure it stays as it
// was and the temporary file is removed. A symbolic link is followed: the
// file it names is replaced and the link kept. Something that is not a
// regular file (a device, a FIFO, a directory) is refused before any work,
// so a write can neither block on a FIFO nor replace a device node. While the
// new file exists beside the old, the signals that end the program are held,
// and a file-size limit (SIGXFSZ) fails the write like a full disk.
//
//   OutputFile svg;
//   if (std::string why = svg.check("mode.svg"); !why.empty()) ...  // before the run
//   ...
//   if (std::string why = svg.write(text); !why.empty()) ...         // at the end
//
// Reading: a regular file only, and no larger than the reader says it can be,
// so that a FIFO cannot block the program and an endless file cannot use up
// its memory.
#ifndef LOWSCAN_TOOLS_FILES_ATOMIC_FILE_H
#define LOWSCAN_TOOLS_FILES_ATOMIC_FILE_H

#include <cstddef>
#include <string>

namespace lowscan::tool {

class OutputFile {
 public:
  // "" when path can be written, else why not, as a phrase ("it is a FIFO,
  // not a regular file", "Permission denied"). With standardOutput, "-" means
  // standard output.
  std::string check(const std::string& path, bool standardOutput = false);
  // Writes data over the checked file (or to standard output): "" or one line
  // that names the file, not the temporary one ("cannot write 'mode.svg':
  // File too large").
  std::string write(const std::string& data) const;
  bool standardOutput() const { return standardOutput_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;    // as given
  std::string target_;  // the file replaced: path, or what its links name
  bool standardOutput_ = false;
};

// check() and write() in one: false with the one-line reason, path unchanged.
bool writeFileAtomically(const std::string& path, const std::string& contents, std::string& error);

// The temporary file a write of path uses, with serial making the name
// unique: in path's folder, at most four letters of its name, four hex digits
// of the serial, and the extension's first letter replaced by '$', so that
// the name stays 8.3 ("C:\LOWSCAN.INI", 0x1A2B -> "C:\LOWS1a2b.$NI").
std::string temporaryPathFor(const std::string& path, unsigned serial);

// The lock file beside path that saves hold while they read, change and
// write it: the extension's first letter replaced by '#' ("LOWSCAN.#NI").
std::string lockPathFor(const std::string& path);

// Held while a file is read, changed and written back, so that two programs
// saving into it at once take turns rather than one losing the other's work.
// The lock is an exclusive lock on the lock file (released by the system if
// the program dies); the lock file is removed when the lock is let go.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Waits for the lock of path: "" or why it cannot be had.
  std::string take(const std::string& path);

 private:
  int fd_ = -1;
  std::string lockPath_;
};

enum class ReadResult { Read, Missing, Failed };
// The whole file, bytes as stored, if it is a regular file of at most
// maxBytes. Missing: no such file. Else error is one line naming the file
// ("cannot read 'x': it is a FIFO, not a regular file", "cannot read 'x':
// larger than 65536 bytes").
ReadResult readWholeFile(const std::string& path, std::string& contents, std::string& error, size_t maxBytes);

// Creates the directory that will hold path, and its parents, where missing.
bool makeParentDirectories(const std::string& path, std::string& error);

// Writes all of data to the descriptor: "" or why it failed.
std::string writeAll(int fd, const std::string& data);

}  // namespace lowscan::tool

#endif
