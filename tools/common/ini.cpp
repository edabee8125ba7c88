/*
 * Turns INI text into numbered lines, the lines into checked settings, and a changed profile back
 * into text. loadConfig runs the reading, parseIniText and readConfig in that order and stops at
 * the first refusal. parseIniText judges only the form of a line; readConfig judges its meaning
 * and leaves values to the caller's check. The raw lines stay in Config::file, from which
 * saveProfile rebuilds the text, so a config has to be loaded before it is saved.
 */
#include "common/ini.h"

#include <map>

#include "common/atomic_file.h"

namespace lowscan::tool {

namespace {

constexpr const char* MONITOR_SECTION = "monitor";
// The trailing blank is part of the match, so a section called "profiles" is not taken for a
// profile.
constexpr const char* PROFILE_PREFIX = "profile ";

std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Returns false so that callers can fill in the error and leave in one statement.
bool fail(FileError& error, const std::string& path, int line, const std::string& reason) {
  error = {path, line, reason};
  return false;
}

// The profile a section header names, or nullopt for another section.
std::optional<std::string> profileName(const std::string& section) {
  // A bare "[profile]" yields an empty name rather than nullopt, so readConfig refuses it instead
  // of passing over it as a foreign section.
  if (section == "profile") return "";
  if (section.rfind(PROFILE_PREFIX, 0) != 0) return std::nullopt;
  return trim(section.substr(std::char_traits<char>::length(PROFILE_PREFIX)));
}

}  // namespace

std::string FileError::str() const {
  return line > 0 ? path + ":" + std::to_string(line) + ": " + reason : path + ": " + reason;
}

// Starts from an empty file and adds lines as they pass. After a failure, file still holds the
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
    at = end + 1;
    line.number = ++number;
    if (!line.raw.empty() && line.raw.back() == '\r') {
      line.raw.pop_back();
      // The first line decides for the whole file; withProfile then ends every line the same way,
      // even if the endings were mixed.
      if (number == 1) file.crlf = true;
    }
    if (line.raw.find('\0') != std::string::npos) return fail(error, path, number, "not a text line");
    const std::string body = trim(line.raw);
    if (body.empty()) {
      line.kind = IniLine::Kind::Blank;
    } else if (body[0] == ';' || body[0] == '#') {
      line.kind = IniLine::Kind::Comment;
    } else if (body[0] == '[') {
      // A lone "[" fails here too, since its last character is the bracket itself. The shortest
      // body to get past is "[]", so size() - 2 cannot wrap below zero.
      if (body.back() != ']') return fail(error, path, number, "section header without its closing ']'");
      section = trim(body.substr(1, body.size() - 2));
      if (section.empty()) return fail(error, path, number, "section header without a name");
      line.kind = IniLine::Kind::Section;
      line.section = section;
    } else {
      // The first '=' splits the line, so "a = b=c" has the value "b=c". A ';' after the value is
      // kept as part of it.
      const size_t eq = body.find('=');
      if (eq == std::string::npos) return fail(error, path, number, "expected 'key = value', got '" + body + "'");
      line.kind = IniLine::Kind::Key;
      line.section = section;
      line.key = trim(body.substr(0, eq));
      line.value = trim(body.substr(eq + 1));
      if (line.key.empty()) return fail(error, path, number, "a value without a key");
      // Headers without a name were refused above, so an empty section means that no header has
      // come yet.
      if (section.empty()) return fail(error, path, number, "'" + line.key + "' is outside any section");
    }
    file.lines.push_back(std::move(line));
  }
  return true;
}

// Plain character ranges keep the answer independent of the locale. Blanks and ']' are excluded,
// so a valid name reads back unchanged from the header withProfile writes.
bool validProfileName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-' || c == '.'))
      return false;
  return true;
}

// Gives the first match in file order, with case significant. The pointer leads into profiles and
// is good only until that vector changes.
const Profile* Config::profile(const std::string& name) const {
  for (const Profile& p : profiles)
    if (p.name == name) return &p;
  return nullptr;
}

// Walks the lines once, with inMonitor and profile telling which section a key falls in; in a
// foreign section neither is set. It resets all of config but found, which is loadConfig's to set,
// and a failure leaves config partly filled.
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
      // Cleared at each header, so two profiles may use the same key.
      keyLines.clear();
      profile = nullptr;
      inMonitor = line.section == MONITOR_SECTION;
      const std::optional<std::string> name = profileName(line.section);
      if (name && !validProfileName(*name))
        return fail(error, path, line.number,
                    "profile name '" + *name + "' is not letters, digits, '_', '-' and '.'");
      if (!inMonitor && !name) continue;  // a section of someone else's: kept, not read
      // emplace leaves an existing entry alone, so the message can name the line where the section
      // first stood.
      const auto [first, fresh] = sectionLines.emplace(line.section, line.number);
      if (!fresh)
        return fail(error, path, line.number,
                    "section [" + line.section + "] again (first on line " + std::to_string(first->second) + ")");
      if (name) {
        config.profiles.push_back({*name, line.number, {}});
        // Stays valid while the section's keys are added, because profiles grows only at another
        // header, where profile is set anew.
        profile = &config.profiles.back();
      }
      continue;
    }
    if (line.kind != IniLine::Kind::Key || (!inMonitor && !profile)) continue;
    const auto [first, fresh] = keyLines.emplace(line.key, line.number);
    if (!fresh)
      return fail(error, path, line.number,
                  "'" + line.key + "' again in [" + line.section + "] (first on line " +
                      std::to_string(first->second) + ")");
    if (inMonitor) {
      if (line.key == "preset" || line.key == "range") {
        // The same key twice was already refused through keyLines, so a filled monitor here means
        // that the other of the two keys came first.
        if (config.monitor)
          return fail(error, path, line.number, "[monitor] takes a preset or a range, not both");
        config.monitor = MonitorSetting{line.value, line.number};
      } else if (line.key == "tolerance") {
        config.tolerance = MonitorSetting{line.value, line.number};
      } else {
        return fail(error, path, line.number,
                    "unknown key '" + line.key + "' in [monitor] (preset, range, tolerance)");
      }
      // Preset and range both reach the check under the name "monitor"; only tolerance keeps its
      // own.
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

// Copies the raw lines through, dropping the target's old keys and putting the new block in once.
// With no options the profile keeps its header and comments but loses its keys.
std::string withProfile(const IniFile& file, const std::string& name, const std::vector<ProfileOption>& options) {
  const std::string eol = file.crlf ? "\r\n" : "\n";
  std::string keys;
  for (const ProfileOption& o : options) keys += o.name + " = " + o.value + eol;

  auto isTarget = [&](const IniLine& line) {
    const std::optional<std::string> profile = profileName(line.section);
    return line.kind == IniLine::Kind::Section && profile && *profile == name;
  };
  std::string out;
  bool inTarget = false, written = false;
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const IniLine& line = file.lines[i];
    if (line.kind == IniLine::Kind::Section) inTarget = isTarget(line);
    if (inTarget && line.kind == IniLine::Kind::Key) {
      // The new keys stand where the first old one stood.
      if (!written) out += keys;
      written = true;
      continue;
    }
    // Each line gets a line end, so a file whose last line had none gains one.
    out += line.raw + eol;
    if (isTarget(line) && !written) {
      bool hasKeys = false;
      // Looks ahead to the next header. If the profile has old keys, the new ones wait for the
      // first of them, below any comment in between; if not, they go right under the header.
      for (size_t j = i + 1; j < file.lines.size() && file.lines[j].kind != IniLine::Kind::Section; ++j)
        hasKeys = hasKeys || file.lines[j].kind == IniLine::Kind::Key;
      if (!hasKeys) {
        out += keys;
        written = true;
      }
    }
  }
  if (!written) {
    // Sets the new section off with a blank line, unless the file is empty or already ends in one.
    if (!file.lines.empty() && file.lines.back().kind != IniLine::Kind::Blank) out += eol;
    out += "[profile " + name + "]" + eol + keys;
  }
  return out;
}

bool loadConfig(const std::string& path, bool mustExist, const OptionCheck& check, Config& config,
                FileError& error) {
  config = {};
  // Set before the read, so that a config for a missing file still knows where saveProfile should
  // create it.
  config.path = path;
  std::string text, why;
  switch (readWholeFile(path, text, why)) {
    case ReadResult::Missing:
      if (!mustExist) return true;
      [[fallthrough]];
    // The search runs from the end, so a "': " inside the path does not cut the reason in the
    // wrong place.
    case ReadResult::Failed:
      // why reads "cannot read 'PATH': REASON"; the error names the path itself.
      return fail(error, path, 0, "cannot read: " + why.substr(why.rfind("': ") + 3));
    case ReadResult::Read:
      break;
  }
  IniFile file;
  if (!parseIniText(text, path, file, error) || !readConfig(file, path, check, config, error)) return false;
  // Set only after both steps succeed, so a refused file leaves it false.
  config.found = true;
  return true;
}

bool saveProfile(const Config& config, const std::string& name, const std::vector<ProfileOption>& options,
                 std::string& error) {
  if (!config.found && !makeParentDirectories(config.path, error)) return false;
  // The text comes from the lines in config, not from a fresh read, and config is not updated.
  // Load again before a second save, or that save will drop the first one's changes.
  return writeFileAtomically(config.path, withProfile(config.file, name, options), error);
}

}  // namespace lowscan::tool
