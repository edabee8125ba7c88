// lowscan.ini: the owner's monitor and named profiles of mode options, in a
// plain INI file that lowmode and lowscan-sim both read.
//
//   ; my cabinet
//   [monitor]
//   preset = arcade_15          (or: range = 15625-16200, 49.5-65, ...)
//   tolerance = 2
//
//   [profile pacman]
//   mode = 400x304
//   center-x = 4
//   24khz = yes                 (a switch: yes/no, on/off, true/false, 1/0)
//
// A line is blank, a comment (first non-blank character ';' or '#'), a
// section header "[name]" or "key = value". Sections other than these two are
// kept but not read. The file is kept line by line, so that saving a profile
// rewrites only that profile's keys and leaves every other line, comments
// and unknown sections included, as it was.
#ifndef LOWSCAN_TOOLS_OPTIONS_INI_H
#define LOWSCAN_TOOLS_OPTIONS_INI_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/file_error.h"

namespace lowscan::tool {

struct IniLine {
  enum class Kind { Blank, Comment, Section, Key };
  Kind kind = Kind::Blank;
  std::string raw;      // the line as stored, without its line end
  std::string eol;      // its line end as stored: "\n", "\r\n", or "" for a last line without one
  std::string section;  // Section: the name between the brackets; Key: the section it is in
  std::string key, value;
  int number = 0;       // 1-based
};

struct IniFile {
  std::vector<IniLine> lines;
  bool crlf = false;  // the file's lines end in CR LF (a file edited on DOS)
  // The text again, byte for byte.
  std::string text() const;
};

// Splits text into lines; false with the first malformed line.
bool parseIniText(const std::string& text, const std::string& path, IniFile& file, FileError& error);

struct ProfileOption {
  std::string name;   // option name without "--"
  std::string value;  // as written; "yes"/"no" for a switch
  int line = 0;
};

struct Profile {
  std::string name;
  int line = 0;
  std::vector<ProfileOption> options;  // in file order
};

struct MonitorSetting {
  std::string text;  // a preset name or a range
  int line = 0;
};

struct Config {
  std::string path;
  bool found = false;  // the file exists (an absent file is an empty config)
  IniFile file;
  std::optional<MonitorSetting> monitor;
  std::optional<MonitorSetting> tolerance;
  std::vector<Profile> profiles;
  // Profile names compare without case: [profile Arcade] is --profile ARCADE.
  const Profile* profile(const std::string& name) const;
};

// Checks one option of a profile: "" when good, else the reason.
using OptionCheck = std::function<std::string(const std::string& name, const std::string& value)>;

// Reads the sections lowmode knows from a parsed file, refusing what they
// cannot hold: an unknown key, an option the check refuses, a key twice, a
// section twice, a key before any section.
bool readConfig(const IniFile& file, const std::string& path, const OptionCheck& check, Config& config,
                FileError& error);

// A profile name: letters, digits, '_', '-', '.'.
bool validProfileName(const std::string& name);

// Whether two profile names name the same profile (case does not count).
bool sameProfileName(const std::string& a, const std::string& b);

// The file's text with profile NAME holding exactly options, every other
// line byte for byte as it was. An existing profile keeps its header,
// comments, place and the lines of the keys it keeps (a changed value is
// rewritten in its place); keys it no longer holds go, new ones follow its
// last key. A new profile is appended at the end. New lines end as the
// file's first line does.
std::string withProfile(const IniFile& file, const std::string& name, const std::vector<ProfileOption>& options);

// The largest lowscan.ini read.
inline constexpr size_t INI_MAX_BYTES = 256u << 10;

// Reads and checks the file at path. A file that does not exist is an empty
// config (found false), unless mustExist.
bool loadConfig(const std::string& path, bool mustExist, const OptionCheck& check, Config& config,
                FileError& error);

// The options profile NAME is saved with, from those it holds in the file
// as it is at the save (none for a new profile).
using ProfileMerge = std::function<std::vector<ProfileOption>(const std::vector<ProfileOption>& held)>;

// Saves profile NAME into the file at path (created with its folder when it
// does not exist yet), by an atomic rewrite. The file is locked, read and
// checked again, merged and written while the lock is held, so that saves at
// once take turns and none loses another's profile. False with one line.
bool saveProfile(const std::string& path, const std::string& name, const ProfileMerge& merge, const OptionCheck& check,
                 std::string& error);
// The same, options given replacing the ones of the same name and the
// profile's others kept.
bool saveProfile(const std::string& path, const std::string& name, const std::vector<ProfileOption>& options,
                 const OptionCheck& check, std::string& error);

}  // namespace lowscan::tool

#endif
