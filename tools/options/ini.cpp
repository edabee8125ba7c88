/*
 * Turns the ini text into a list of lines that keep their exact text, takes the monitor settings
 * and the profiles out of that list, and writes one profile back with the other sections left as
 * they were. loadConfig reads the file, parseIniText settles the syntax and readConfig the
 * meaning; the first error stops both and names its line. saveProfile loads the file afresh under
 * a lock, lets the caller's merge decide the options, and has withProfile build the new text from
 * the kept lines. Profile names compare without regard to case throughout, while option keys
 * compare exactly.
 */
#include "options/ini.h"

#include <cctype>
#include <map>

#include "files/atomic_file.h"
#include "rehearse/echo.h"

namespace lowscan::tool {

namespace {

constexpr const char* MONITOR_SECTION = "monitor";
// The space at the end belongs to the prefix: without it [profiles] would be read as a profile.
constexpr const char* PROFILE_PREFIX = "profile ";

// A blank string returns early, since substr would throw on npos. For " ab " first is 1 and the
// last is 2, so 2 characters are kept.
std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool fail(FileError& error, const std::string& path, int line, const std::string& reason) {
  error = {path, line, reason};
  return false;
}

// The profile a section header names, or nullopt for another section.
std::optional<std::string> profileName(const std::string& section) {
  // A bare [profile] yields an empty name and not nullopt, so readConfig refuses it instead of
  // passing over it as a foreign section.
  if (section == "profile") return "";
  if (section.rfind(PROFILE_PREFIX, 0) != 0) return std::nullopt;
  return trim(section.substr(std::char_traits<char>::length(PROFILE_PREFIX)));
}

std::string lowered(const std::string& s) {
  std::string out = s;
  // The cast matters: tolower is undefined for a negative char other than EOF.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool sameProfileName(const std::string& a, const std::string& b) { return lowered(a) == lowered(b); }

// Gives back the parsed text byte for byte, because raw and eol together hold all of each line.
std::string IniFile::text() const {
  std::string out;
  for (const IniLine& l : lines) out += l.raw + l.eol;
  return out;
}

// Judges syntax only; unknown sections and keys pass here. After a failure the file holds just the
// lines before the bad one.
bool parseIniText(const std::string& text, const std::string& path, IniFile& file, FileError& error) {
  file = {};
  std::string section;
  size_t at = 0;
  int number = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    IniLine line;
    line.raw = text.substr(at, end - at);
    line.eol = end < text.size() ? "\n" : "";
    // Steps past the newline, or past the end on a last line without one. A text ending in a
    // newline therefore gives no extra empty line.
    at = end + 1;
    line.number = ++number;
    // A '\r' counts as part of the line end only when '\n' follows it; otherwise it stays in raw,
    // where trim ignores it at the edges.
    if (!line.eol.empty() && !line.raw.empty() && line.raw.back() == '\r') {
      line.raw.pop_back();
      line.eol = "\r\n";
    }
    if (number == 1) file.crlf = line.eol == "\r\n";
    if (line.raw.find('\0') != std::string::npos) return fail(error, path, number, "not a text line");
    const std::string body = trim(line.raw);
    if (body.empty()) {
      line.kind = IniLine::Kind::Blank;
    } else if (body[0] == ';' || body[0] == '#') {
      // Comments start only at the head of a line: in "key = a ; b" the value is "a ; b".
      line.kind = IniLine::Kind::Comment;
    } else if (body[0] == '[') {
      // A lone "[" fails here too, so the body has at least two characters when size() - 2 is
      // taken below.
      if (body.back() != ']') return fail(error, path, number, "section header without its closing ']'");
      section = trim(body.substr(1, body.size() - 2));
      if (section.empty()) return fail(error, path, number, "section header without a name");
      line.kind = IniLine::Kind::Section;
      line.section = section;
    } else {
      // Only the first '=' divides: "a = b=c" is key "a" with value "b=c". The value may be empty,
      // the key may not.
      const size_t eq = body.find('=');
      if (eq == std::string::npos) return fail(error, path, number, "expected 'key = value', got '" + shown(body) + "'");
      line.kind = IniLine::Kind::Key;
      line.section = section;
      line.key = trim(body.substr(0, eq));
      line.value = trim(body.substr(eq + 1));
      if (line.key.empty()) return fail(error, path, number, "a value without a key");
      if (section.empty()) return fail(error, path, number, "'" + shown(line.key) + "' is outside any section");
    }
    file.lines.push_back(std::move(line));
  }
  return true;
}

// The allowed characters leave out ']', spaces and line breaks, so a name written into a header
// reads back as the same name.
bool validProfileName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-' || c == '.'))
      return false;
  return true;
}

// The pointer goes into the profiles vector and lasts only while that is unchanged; null when no
// profile has the name.
const Profile* Config::profile(const std::string& name) const {
  for (const Profile& p : profiles)
    if (sameProfileName(p.name, name)) return &p;
  return nullptr;
}

// check returns an empty string for a good value and the reason for a bad one. On failure config
// is left partly filled.
bool readConfig(const IniFile& file, const std::string& path, const OptionCheck& check, Config& config,
                FileError& error) {
  config.path = path;
  config.file = file;
  config.monitor.reset();
  config.tolerance.reset();
  config.profiles.clear();
  std::map<std::string, int> sectionLines;  // sections this code reads, where first seen
  std::map<std::string, int> keyLines;      // keys of the current section, where first seen
  Profile* profile = nullptr;
  bool inMonitor = false;
  for (const IniLine& line : file.lines) {
    if (line.kind == IniLine::Kind::Section) {
      keyLines.clear();
      profile = nullptr;
      inMonitor = line.section == MONITOR_SECTION;
      const std::optional<std::string> name = profileName(line.section);
      if (name && !validProfileName(*name))
        return fail(error, path, line.number,
                    "profile name '" + shown(*name) + "' is not letters, digits, '_', '-' and '.'");
      // With profile null and inMonitor false, the keys of such a section are skipped below,
      // repeated ones included.
      if (!inMonitor && !name) continue;  // a section of someone else's: kept, not read
      // The lowered name makes [profile Arcade] and [profile arcade] collide, and the prefix keeps
      // a profile called "monitor" apart from [monitor].
      const auto [first, fresh] =
          sectionLines.emplace(name ? std::string(PROFILE_PREFIX) + lowered(*name) : line.section, line.number);
      if (!fresh)
        return fail(error, path, line.number,
                    "section [" + line.section + "] again (first on line " + std::to_string(first->second) + ")");
      if (name) {
        config.profiles.push_back({*name, line.number, {}});
        // A later push_back may move the profiles, but the pointer is taken anew after each one.
        profile = &config.profiles.back();
      }
      continue;
    }
    if (line.kind != IniLine::Kind::Key || (!inMonitor && !profile)) continue;
    const auto [first, fresh] = keyLines.emplace(line.key, line.number);
    if (!fresh)
      return fail(error, path, line.number,
                  "'" + shown(line.key) + "' again in [" + shown(line.section) + "] (first on line " +
                      std::to_string(first->second) + ")");
    if (inMonitor) {
      if (line.key == "preset" || line.key == "range") {
        // A key given twice was refused above, so a monitor already set means the other of the two
        // keys came first.
        if (config.monitor)
          return fail(error, path, line.number, "[monitor] takes a preset or a range, not both");
        config.monitor = MonitorSetting{line.value, line.number};
      } else if (line.key == "tolerance") {
        config.tolerance = MonitorSetting{line.value, line.number};
      } else {
        return fail(error, path, line.number,
                    "unknown key '" + shown(line.key) + "' in [monitor] (preset, range, tolerance)");
      }
      // Both preset and range are checked as the option "monitor".
      const std::string why = check(line.key == "tolerance" ? "tolerance" : "monitor", line.value);
      if (!why.empty()) return fail(error, path, line.number, why);
      continue;
    }
    const std::string why = check(line.key, line.value);
    if (!why.empty()) return fail(error, path, line.number, why);
    profile->options.push_back({line.key, line.value, line.number});
  }
  return true;
}

// The options are the whole profile: a key of the target section missing from them is dropped from
// the text. Values are changed in place, and comments and blank lines stay.
std::string withProfile(const IniFile& file, const std::string& name, const std::vector<ProfileOption>& options) {
  // New lines take the first line end found in the file, or "\n" where there is none.
  std::string eol = "\n";
  for (const IniLine& l : file.lines)
    if (!l.eol.empty()) {
      eol = l.eol;
      break;
    }
  auto keyLine = [&](const ProfileOption& o) { return o.name + " = " + o.value + eol; };
  auto find = [&](const std::string& key) -> const ProfileOption* {
    for (const ProfileOption& o : options)
      if (o.name == key) return &o;
    return nullptr;
  };
  auto isTarget = [&](const IniLine& line) {
    const std::optional<std::string> profile = profileName(line.section);
    return line.kind == IniLine::Kind::Section && profile && sameProfileName(*profile, name);
  };
  // Where the target's new keys go: after its last key, else its header.
  size_t header = file.lines.size(), after = file.lines.size();
  std::vector<std::string> held;
  for (size_t i = 0; i < file.lines.size() && header == file.lines.size(); ++i) {
    if (!isTarget(file.lines[i])) continue;
    header = after = i;
    // With the header at 4, keys at 5 and 6, a blank at 7 and the next header at 8, after ends as
    // 6: new keys go above the blank, which still parts the sections.
    for (size_t j = i + 1; j < file.lines.size() && file.lines[j].kind != IniLine::Kind::Section; ++j)
      if (file.lines[j].kind == IniLine::Kind::Key) {
        after = j;
        held.push_back(file.lines[j].key);
      }
  }
  std::string added;
  // Without a target section held is empty, so added takes every option and becomes the body of
  // the new section.
  for (const ProfileOption& o : options) {
    bool there = false;
    for (const std::string& k : held) there = there || k == o.name;
    if (!there) added += keyLine(o);
  }

  std::string out;
  bool inTarget = false;
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const IniLine& line = file.lines[i];
    if (line.kind == IniLine::Kind::Section) inTarget = i == header;
    if (inTarget && line.kind == IniLine::Kind::Key) {
      // A key kept stays as written where its value is the same, and keeps
      // its own line end where it is not.
      if (const ProfileOption* o = find(line.key))
        out += o->value == line.value ? line.raw + line.eol
                                      : o->name + " = " + o->value + (line.eol.empty() ? eol : line.eol);
    } else {
      out += line.raw + line.eol;
    }
    // Tested outside the branches above, so the new keys are still written when the line at this
    // index is a dropped key.
    if (i == after) {
      if (line.eol.empty() && !added.empty()) out += eol;
      out += added;
    }
  }
  // A new section goes at the end: the first step closes an unfinished last line, the second adds
  // a blank line unless there is one.
  if (header == file.lines.size()) {
    if (!file.lines.empty() && file.lines.back().eol.empty()) out += eol;
    if (!file.lines.empty() && file.lines.back().kind != IniLine::Kind::Blank) out += eol;
    out += "[profile " + name + "]" + eol + added;
  }
  return out;
}

// A missing file is a success with an empty config and found false, unless mustExist is set.
bool loadConfig(const std::string& path, bool mustExist, const OptionCheck& check, Config& config,
                FileError& error) {
  config = {};
  config.path = path;
  std::string text, why;
  switch (readWholeFile(path, text, why, INI_MAX_BYTES)) {
    case ReadResult::Missing:
      if (!mustExist) return true;
      [[fallthrough]];
    case ReadResult::Failed:
      // why reads "cannot read 'PATH': REASON"; the error names the path itself.
      return fail(error, path, 0, "cannot read: " + why.substr(why.rfind("': ") + 3));
    case ReadResult::Read:
      break;
  }
  IniFile file;
  if (!parseIniText(text, path, file, error) || !readConfig(file, path, check, config, error)) return false;
  // Set only once both passes succeed, so a file that was read but refused does not count as
  // found.
  config.found = true;
  return true;
}

bool saveProfile(const std::string& path, const std::string& name, const ProfileMerge& merge, const OptionCheck& check,
                 std::string& error) {
  if (!makeParentDirectories(path, error)) return false;
  FileLock lock;
  // take returns the reason it failed, or an empty string. The lock object lives until the return,
  // across the read, the merge and the write.
  if (error = lock.take(path); !error.empty()) return false;
  // The file as it is now, with the lock held: another save may have
  // changed it since it was first read.
  Config config;
  FileError e;
  // A missing file is accepted, so the first save creates it. One that does not parse fails the
  // save and stays untouched.
  if (!loadConfig(path, false, check, config, e)) {
    error = e.str();
    return false;
  }
  const Profile* held = config.profile(name);
  // What merge returns replaces the profile entirely; it gets an empty list when the profile is
  // new.
  const std::vector<ProfileOption> options = merge(held ? held->options : std::vector<ProfileOption>{});
  // An existing profile keeps the name as its header writes it.
  return writeFileAtomically(path, withProfile(config.file, held ? held->name : name, options), error);
}

// Here the given options win over the held ones: held a=1, b=2 with b=3 given makes a=1, b=3.
bool saveProfile(const std::string& path, const std::string& name, const std::vector<ProfileOption>& options,
                 const OptionCheck& check, std::string& error) {
  const auto merge = [&](const std::vector<ProfileOption>& held) {
    std::vector<ProfileOption> out;
    for (const ProfileOption& h : held) {
      bool replaced = false;
      for (const ProfileOption& o : options) replaced = replaced || o.name == h.name;
      if (!replaced) out.push_back(h);
    }
    out.insert(out.end(), options.begin(), options.end());
    return out;
  };
  return saveProfile(path, name, merge, check, error);
}

}  // namespace lowscan::tool
