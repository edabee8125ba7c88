// libFuzzer target over lowscan.ini: the reader refuses a file or accepts
// it, and what it accepts is kept byte for byte; a profile saved into it
// changes that profile alone and reads back as saved. A broken promise
// aborts, so the fuzzer keeps the input as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "options/ini.h"
#include "options/options.h"

namespace {

using namespace lowscan::tool;

[[noreturn]] void broken(const char* promise) {
  std::fprintf(stderr, "fuzz_ini: %s\n", promise);
  std::abort();
}

// The lines outside profile NAME, as stored.
std::string outside(const IniFile& file, const std::string& name) {
  std::string out;
  bool in = false;
  for (const IniLine& l : file.lines) {
    if (l.kind == IniLine::Kind::Section)
      in = l.section.rfind("profile ", 0) == 0 && sameProfileName(l.section.substr(8), name);
    if (!in) out += l.raw + "|" + l.eol;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  IniFile file;
  FileError error;
  if (!parseIniText(text, "f", file, error)) return 0;
  if (file.text() != text) broken("a file read is kept byte for byte");
  Config before;
  if (!readConfig(file, "f", checkConfigOption, before, error)) return 0;

  const std::string name = "Fuzz";
  const Profile* held = before.profile(name);
  std::vector<ProfileOption> options;
  if (held)
    for (const ProfileOption& o : held->options)
      if (o.name != "center-x") options.push_back(o);
  options.push_back({"center-x", "8", 0});
  const std::string saved = withProfile(file, held ? held->name : name, options);

  IniFile again;
  Config after;
  if (!parseIniText(saved, "f", again, error) || !readConfig(again, "f", checkConfigOption, after, error))
    broken("a profile saved into a good file leaves it good");
  // Every line outside the profile is kept; a new profile is only appended.
  if (held ? outside(again, name) != outside(file, name) : saved.compare(0, text.size(), text) != 0)
    broken("every line outside the profile is kept");
  const Profile* p = after.profile(name);
  if (!p || p->options.size() != options.size()) broken("the profile reads back as saved");
  for (const ProfileOption& o : options) {
    bool found = false;
    for (const ProfileOption& q : p->options) found = found || (q.name == o.name && q.value == o.value);
    if (!found) broken("the profile reads back as saved");
  }
  if (after.profiles.size() != before.profiles.size() + (held ? 0 : 1)) broken("no other profile comes or goes");
  for (const Profile& other : before.profiles) {
    if (sameProfileName(other.name, name)) continue;
    const Profile* q = after.profile(other.name);
    if (!q || q->options.size() != other.options.size()) broken("every other profile is kept");
    for (size_t i = 0; i < other.options.size(); ++i)
      if (q->options[i].name != other.options[i].name || q->options[i].value != other.options[i].value)
        broken("every other profile is kept");
  }
  return 0;
}
