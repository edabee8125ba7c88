// Where a file the tools read went wrong: "FILE:LINE: reason", the form
// compilers use, so editors can jump to it.
#ifndef LOWSCAN_TOOLS_FILES_FILE_ERROR_H
#define LOWSCAN_TOOLS_FILES_FILE_ERROR_H

#include <string>

namespace lowscan::tool {

struct FileError {
  std::string path;
  int line = 0;  // 0: the file as a whole
  std::string reason;
  std::string str() const {
    return line > 0 ? path + ":" + std::to_string(line) + ": " + reason : path + ": " + reason;
  }
};

}  // namespace lowscan::tool

#endif
