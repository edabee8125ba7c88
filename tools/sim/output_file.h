// A file the tool writes as a whole: checked before the run, written at the
// end atomically (common/atomic_file.h), so that a run that fails or is
// stopped leaves the old file as it was and never half a new one.
//
//   ReplacedFile svg;
//   if (std::string why = svg.check("mode.svg"); !why.empty()) ...  // before the run
//   ...
//   if (std::string why = svg.replace(text); !why.empty()) ...       // at the end
#ifndef LOWSCAN_TOOLS_SIM_OUTPUT_FILE_H
#define LOWSCAN_TOOLS_SIM_OUTPUT_FILE_H

#include <string>

namespace lowscan::tool {

class ReplacedFile {
 public:
  // "" when path is a regular file that may be replaced, or a new name in a
  // directory that may be written; else why not. A symbolic link is followed,
  // so that the file it names is replaced and the link kept. A FIFO, device,
  // socket or directory is refused: opening one could block or lose the data.
  std::string check(const std::string& path);
  // Writes data over the checked path: "" or why it failed ("cannot write
  // 'mode.$vg': No space left on device"). Signals that end the program wait
  // until the file is replaced or the temporary file removed.
  std::string replace(const std::string& data) const;

 private:
  std::string target_;  // the file replaced: path, or what its link names
};

// Writes all of data to the descriptor: "" or why it failed.
std::string writeAll(int fd, const std::string& data);

}  // namespace lowscan::tool

#endif
