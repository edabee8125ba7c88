// One table drives the command lines of lowmode and lowscan-sim: every shared
// option, given a good value or a bad one, comes out of both the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/atomic_file.h"
#include "mode/lowmode.h"
#include "options/options.h"
#include "sim/options.h"

namespace lowscan::tool {
namespace {

// What a parse asked for, as text to compare.
std::string describe(const ModeOptions& o) {
  // Only what is printed here can make the two programs differ in the test, so a new option's
  // field has to be added or a mismatch in it goes unnoticed.
  const HostSettings& h = o.host;
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "size %dx%d 24k %d display %dx%d offset %d,%d centre %d,%d tuning %d%d%d%d tolerance %g",
                h.gfxWidth, h.gfxHeight, h.use24KHz, h.displayColumns, h.displayLines, h.xOffset, h.yOffset,
                h.centerX, h.centerY, h.thresholdHigh, h.thresholdLow, h.pciBurstZeroWait, h.dramOneCycleWrite,
                o.tolerancePercent);
  std::string d = buf;
  // The optional parts add text only when set, so a value present in one program and absent in the
  // other shows up as a difference. The two totals stand for the whole timing: the good timing row
  // below gives " timing 424x263".
  if (o.timing)
    d += " timing " + std::to_string(o.timing->requested.h_total) + "x" + std::to_string(o.timing->requested.v_total);
  if (o.generated) d += " generated " + std::to_string(o.generated->mode.mode.misc.width);
  if (o.monitor) d += " monitor " + o.monitor->name() + "/" + std::to_string(o.monitor->ranges.count);
  if (!o.selectorNote.empty()) d += " note " + o.selectorNote;
  if (!o.profile.empty()) d += " profile " + o.profile;
  if (o.help) d += " help";
  if (o.version) d += " version";
  if (o.listProfiles) d += " profiles";
  if (!o.vbe.empty()) d += " vbe " + o.vbe;
  if (o.pattern) d += " pattern " + std::to_string(int(*o.pattern));
  d += " generator " + std::to_string(o.porchTuning) + std::to_string(o.exactRefresh) +
       std::to_string(o.fallback) + std::to_string(o.rotate);
  return d;
}

// One of the two strings is always empty: a failed parse leaves options blank, so settings read
// before the error are not compared.
struct Parsed {
  std::string error, options;
};

Parsed sim(std::vector<std::string> words, const Surroundings& where) {
  // The program name takes the place of argv[0]. It goes in before the pointers are collected,
  // because inserting moves the strings and would leave earlier pointers dangling.
  words.insert(words.begin(), "lowscan-sim");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  const ParseOutcome p = parseCommandLine(int(words.size()), argv.data(), where);
  return {p.error, p.error.empty() ? describe(p.options) : ""};
}

// Mirrors sim() step for step with the other program's parser, so any difference in the results
// comes from the parsers or the program name.
Parsed lowmode(std::vector<std::string> words, const Surroundings& where) {
  words.insert(words.begin(), "lowmode");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  const LowmodeRequest r = readLowmodeCommandLine(int(words.size()), argv.data(), where);
  return {r.error, r.error.empty() ? describe(r.options) : ""};
}

TEST(SharedOptions, EachParsesTheSameInBothPrograms) {
  char pattern[] = "/tmp/lowscan-options-XXXXXX";
  // mkdtemp fills in the X's in place, which is why pattern is a writable array and dir is copied
  // from it only afterwards.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, ini = dir + "/lowscan.ini";
  std::string error;
  // The config, profile and profiles rows read this file; p is the one profile it defines, so
  // asking for q must fail.
  ASSERT_TRUE(writeFileAtomically(ini, "[monitor]\npreset = arcade_15\n[profile p]\nmode = 400x256\n", error));
  Surroundings where;
  where.home = dir;

  struct Case {
    const char* option;
    // A word starting with '=' is joined to the option itself. An empty good list means the option
    // is given alone.
    std::vector<std::string> good, bad;  // the words after the option's own; bad empty: none
  };
  const Case cases[] = {
      {"size", {"320X240"}, {"320"}},
      {"24khz", {}, {"=1"}},
      {"selector", {"31"}, {"320"}},
      {"mode", {"400x304H"}, {"640x480"}},
      {"timing", {"6.7 320 336 368 424 240 244 247 263 -HSync -VSync"}, {"6.7 320"}},
      {"generate", {"288x224"}, {"288x224@0"}},
      {"display", {"640x480"}, {"640"}},
      {"offset", {"8,16"}, {"8"}},
      {"center-x", {"-4"}, {"x"}},
      {"center-y", {"3"}, {"1.5"}},
      {"threshold-high", {}, {"=no"}},
      {"threshold-low", {}, {"=yes"}},
      {"pci-burst-zero-wait", {}, {"=on"}},
      {"dram-one-cycle-write", {}, {"=1"}},
      {"monitor", {"arcade_15_25"}, {"vga"}},
      {"tolerance", {"2.5", "--monitor", "pal"}, {"101", "--monitor", "pal"}},
      {"vbe", {"101"}, {}},  // checked when the BIOS sets it
      {"pattern", {"bars"}, {"stripes"}},
      {"config", {ini, "--profile", "p"}, {dir + "/none.ini", "--profile", "p"}},
      {"profile", {"p", "--config", ini}, {"q", "--config", ini}},
      {"profiles", {"--config", ini}, {"=x"}},
      {"help", {}, {"=yes"}},
      {"version", {}, {"=1"}},
      {"porch-tuning", {"4"}, {"17"}},
      {"exact-refresh", {}, {"=maybe"}},
      {"fallback", {"crop"}, {"stretch"}},
      {"rotate", {}, {"=2"}},
  };
  std::set<std::string> covered;
  for (const Case& c : cases) {
    covered.insert(c.option);
    // Each row runs once with good words and once with bad ones, unless it has no bad ones.
    for (const bool good : {true, false}) {
      if (!good && c.bad.empty()) continue;
      std::vector<std::string> words = {std::string("--") + c.option};
      const std::vector<std::string>& rest = good ? c.good : c.bad;
      for (const std::string& w : rest) {
        // For threshold-high, "=no" makes the single word "--threshold-high=no", while "2.5" for
        // tolerance stays a separate argument.
        if (w[0] == '=')
          words[0] += w;
        else
          words.push_back(w);
      }
      SCOPED_TRACE(words[0] + (good ? " good" : " bad"));
      const Parsed s = sim(words, where), l = lowmode(words, where);
      // Without this check, two parsers that were wrong in the same way would pass the comparisons
      // below.
      EXPECT_EQ(s.error.empty(), good) << s.error;
      // The messages must match to the letter, so neither may contain its own program's name.
      EXPECT_EQ(s.error, l.error);
      EXPECT_EQ(s.options, l.options);
    }
  }
  // The table and this test agree: an option added to the one is tried here.
  for (const OptionSpec& spec : sharedOptions()) EXPECT_TRUE(covered.count(spec.name)) << spec.name;
  // EXPECT failures do not end the test, so the directory is removed even after mismatches.
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace lowscan::tool
