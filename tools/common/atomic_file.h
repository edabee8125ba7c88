// Whole files read and written the way a power cut or a full disk cannot
// spoil: the new text goes to a temporary file beside the target, is flushed
// to the disk, and only then renamed over the target in one step. Until the
// rename the old file is untouched; on any failure it stays as it was and the
// temporary file is removed.
#ifndef LOWSCAN_TOOLS_COMMON_ATOMIC_FILE_H
#define LOWSCAN_TOOLS_COMMON_ATOMIC_FILE_H

#include <string>

namespace lowscan::tool {

// The temporary file beside path: same directory and base name, the
// extension's first letter replaced by '$' so that the name stays 8.3
// ("LOWSCAN.INI" -> "LOWSCAN.$NI", "lowmode.sta" -> "lowmode.$ta", "cfg" -> "cfg.$").
std::string temporaryPathFor(const std::string& path);

// Writes contents to path atomically. On failure returns false with a one-line
// reason ("cannot write 'x.$ni': No space left on device") and path unchanged.
bool writeFileAtomically(const std::string& path, const std::string& contents, std::string& error);

enum class ReadResult { Read, Missing, Failed };
// The whole file, bytes as stored. Missing: no such file (error says so too).
ReadResult readWholeFile(const std::string& path, std::string& contents, std::string& error);

// Creates the directory that will hold path, and its parents, where missing.
bool makeParentDirectories(const std::string& path, std::string& error);

}  // namespace lowscan::tool

#endif
