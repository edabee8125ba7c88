// lowscan.ini: what a file says, what is refused with its line, and a
// profile saved into a file that keeps every other line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/ini.h"
#include "options/options.h"

namespace lowscan::tool {
namespace {

// Accepts any option but "bad", whose value it refuses, and "nonsense".
std::string check(const std::string& name, const std::string& value) {
  // An empty string accepts the option; any other text is the refusal, which the reader puts after
  // the file name and line, as in "lowscan.ini:2: unknown option 'nonsense'".
  if (name == "nonsense") return "unknown option 'nonsense'";
  if (name == "size" && value == "bad") return "--size: expected WIDTHxHEIGHT, got 'bad'";
  return "";
}

// Two stages share one error: the text is parsed into an IniFile, then its sections are turned
// into a Config with check() judging the options. The && stops at the first stage that fails, so
// its message is the one the caller sees.
bool read(const std::string& text, Config& config, FileError& error) {
  IniFile file;
  return parseIniText(text, "lowscan.ini", file, error) && readConfig(file, "lowscan.ini", check, config, error);
}

TEST(Ini, ReadsTheMonitorAndEveryProfileAndSkipsOtherSections) {
  Config c;
  FileError e;
  ASSERT_TRUE(read("; my cabinet\r\n"
                   "[monitor]\r\n"
                   "  preset = arcade_15  \r\n"
                   "tolerance=2\r\n"
                   "[other tool]\r\n"
                   "size = whatever it likes\r\n"
                   "[profile pac-man]\r\n"
                   "# a comment inside\r\n"
                   "mode = 400x304\r\n"
                   "center-x = -4\r\n"
                   "[profile empty]\r\n",
                   c, e))
      << e.str();
  EXPECT_TRUE(c.file.crlf);
  ASSERT_TRUE(c.monitor);
  EXPECT_EQ(c.monitor->text, "arcade_15");
  EXPECT_EQ(c.monitor->line, 3);
  ASSERT_TRUE(c.tolerance);
  EXPECT_EQ(c.tolerance->text, "2");
  ASSERT_EQ(c.profiles.size(), 2u);
  const Profile* p = c.profile("pac-man");
  ASSERT_NE(p, nullptr);
  // An ASSERT, because the checks below index into the options and must not run on a shorter list.
  ASSERT_EQ(p->options.size(), 2u);
  EXPECT_EQ(p->options[0].name, "mode");
  EXPECT_EQ(p->options[1].value, "-4");
  EXPECT_EQ(p->options[1].line, 10);
  EXPECT_TRUE(c.profile("empty")->options.empty());
  // A foreign section is skipped without an error and does not turn into a profile, even though
  // its key is spelled like an option.
  EXPECT_EQ(c.profile("other tool"), nullptr);
}

TEST(Ini, RefusesABadLineWithItsNumber) {
  struct Case {
    // A std::string with an explicit length lets the last row carry a NUL byte, where a plain C
    // string would end: 12 bytes of header line, 7 of "mode = ", the NUL and the line feed make
    // 21.
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"size = 1x1\n", "lowscan.ini:1: 'size' is outside any section"},
      {"[profile a]\n\nmode 400x304\n", "lowscan.ini:3: expected 'key = value', got 'mode 400x304'"},
      {"[profile a\n", "lowscan.ini:1: section header without its closing ']'"},
      {"[ ]\n", "lowscan.ini:1: section header without a name"},
      {"[profile a]\n= 3\n", "lowscan.ini:2: a value without a key"},
      {"[profile]\n", "lowscan.ini:1: profile name '' is not letters, digits, '_', '-' and '.'"},
      {"[profile a b]\n", "lowscan.ini:1: profile name 'a b' is not letters, digits, '_', '-' and '.'"},
      {"[profile a]\n[x]\n[profile a]\n", "lowscan.ini:3: section [profile a] again (first on line 1)"},
      {"[profile a]\nsize = 1x1\n;\nsize = 2x2\n", "lowscan.ini:4: 'size' again in [profile a] (first on line 2)"},
      {"[profile a]\nsize = bad\n", "lowscan.ini:2: --size: expected WIDTHxHEIGHT, got 'bad'"},
      {"[profile a]\nnonsense = 1\n", "lowscan.ini:2: unknown option 'nonsense'"},
      {"[monitor]\ncolour = green\n",
       "lowscan.ini:2: unknown key 'colour' in [monitor] (preset, range, tolerance)"},
      {"[monitor]\npreset = pal\nrange = 1-2\n", "lowscan.ini:3: [monitor] takes a preset or a range, not both"},
      {"[monitor]\n[monitor]\n", "lowscan.ini:2: section [monitor] again (first on line 1)"},
      {std::string("[profile a]\nmode = \0\n", 21), "lowscan.ini:2: not a text line"},
  };
  for (const Case& c : cases) {
    // Fresh objects for each row, so no setting or message of an earlier row can reach this one.
    Config config;
    FileError e;
    EXPECT_FALSE(read(c.text, config, e)) << c.text;
    EXPECT_EQ(e.str(), c.error) << c.text;
  }
}

TEST(Ini, SavingAProfileRewritesOnlyItsKeys) {
  // The zeros are line numbers: these options were not read from a file. What is written rests on
  // name and value, in this order.
  const std::vector<ProfileOption> keys = {{"mode", "400x304", 0}, {"24khz", "yes", 0}};
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  };
  // A line is rewritten only where its value changes: "24khz  =  yes" keeps its odd spacing, while
  // mode = 320x240 becomes 400x304 in the same place with its own line end. Keys not in the new
  // list are removed, comments between them stay, and added keys follow the place of the last old
  // key. A new section is set off by a blank line, after a missing final line feed is supplied; an
  // empty file gets no blank line.
  const Case cases[] = {
      {"into an empty file", "", "[profile p]\nmode = 400x304\n24khz = yes\n"},
      {"appended after the others",
       "; top\n[monitor]\npreset = pal\n[foreign]\nx = 1",
       "; top\n[monitor]\npreset = pal\n[foreign]\nx = 1\n\n[profile p]\nmode = 400x304\n24khz = yes\n"},
      {"keys it no longer holds go, new ones after its last key, comments kept",
       "[profile p]\n; why\nsize = 320x240\n; more\ncenter-x = 2\n\n[profile q]\nsize = 1x1\n",
       "[profile p]\n; why\n; more\nmode = 400x304\n24khz = yes\n\n[profile q]\nsize = 1x1\n"},
      {"a key kept keeps its line, a changed one its place",
       "[profile p]\n24khz  =  yes\r\nmode = 320x240\r\n", "[profile p]\n24khz  =  yes\r\nmode = 400x304\r\n"},
      {"a profile named in another case is the same profile",
       "[profile P]\nmode = 400x304\n", "[profile P]\nmode = 400x304\n24khz = yes\n"},
      {"an empty profile filled under its header",
       "[profile p]\n\n[profile q]\n",
       "[profile p]\nmode = 400x304\n24khz = yes\n\n[profile q]\n"},
      {"line ends of a DOS file kept", "[x]\r\n", "[x]\r\n\r\n[profile p]\r\nmode = 400x304\r\n24khz = yes\r\n"},
      {"every line of a mixed file kept byte for byte",
       "; dos\r\n[x]\nk = v\r\r\n; unix\n[profile p]\r\nmode = 1\n",
       "; dos\r\n[x]\nk = v\r\r\n; unix\n[profile p]\r\nmode = 400x304\n24khz = yes\r\n"},
  };
  for (const Case& c : cases) {
    IniFile file;
    FileError e;
    ASSERT_TRUE(parseIniText(c.before, "f", file, e)) << c.name;
    const std::string after = withProfile(file, "p", keys);
    // Compared byte for byte, line ends included: in the mixed file the changed mode line keeps
    // its bare line feed while the added 24khz line gets CR LF.
    EXPECT_EQ(after, c.after) << c.name;
    // What was written reads back as the profile saved.
    Config config;
    // The reader refuses a repeated key or section, so this also fails if an old line was left
    // beside its replacement. For the row with [profile P] it shows that the lookup of "p" ignores
    // case as well.
    ASSERT_TRUE(read(after, config, e)) << c.name << ": " << e.str();
    ASSERT_NE(config.profile("p"), nullptr);
    EXPECT_EQ(config.profile("p")->options.size(), 2u);
  }
}

// The example the DOS package carries reads as it says, with the options'
// own checks.
TEST(Ini, TheExampleFileIsGood) {
  Config c;
  FileError e;
  // A failure prints the file and line at fault through e.str(), so a bad edit of the example can
  // be found from the test's output.
  ASSERT_TRUE(loadConfig(LOWSCAN_EXAMPLE_INI, true, checkConfigOption, c, e)) << e.str();
  ASSERT_TRUE(c.monitor);
  EXPECT_EQ(c.monitor->text, "arcade_15");
  // Tied to the example's content: adding or removing a profile there means changing this count.
  EXPECT_EQ(c.profiles.size(), 3u);
}

}  // namespace
}  // namespace lowscan::tool
