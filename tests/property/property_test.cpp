// No setting a host can assign, on no register state the chip can be found
// in, makes the driver crash, hang, leave interrupts masked, write a register
// it does not document, or break a log line. Cases are drawn from a fixed
// seed in shards that ctest runs side by side; a failing case is printed in
// full with its seed, and LOWSCAN_PROPERTY_REPLAY=<seed> runs that case alone.
// LOWSCAN_PROPERTY_SEED and LOWSCAN_PROPERTY_CASES (per shard) widen a run;
// a value that is not a whole number in range fails the run.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "property/harness.h"
#include "sis6326.h"

namespace lowscan::property {
namespace {

constexpr int SHARDS = 8;
// A mode set is half a million Input Status reads through two platforms; the
// sanitizer build runs the same generator on fewer cases.
#if defined(__SANITIZE_ADDRESS__)
constexpr int CASES_PER_SHARD = 400;
#else
constexpr int CASES_PER_SHARD = 2500;
#endif
constexpr uint64_t DEFAULT_SEED = 0x6326'15'24'31'35ull;
constexpr int MAX_REPORTED = 3;

// text as a whole unsigned number, decimal or 0x hex (as a seed is printed);
// nothing for anything else, a sign, a space or an overflow included.
std::optional<uint64_t> parseNumber(const char* text) {
  if (!std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const uint64_t value = std::strtoull(text, &end, 0);
  if (errno == ERANGE || *end != '\0') return std::nullopt;
  return value;
}

// Environment variable `name` read into value when set and not empty; an
// error message when its text is no number or lies outside [least, most].
std::string readEnv(const char* name, uint64_t least, uint64_t most, uint64_t& value) {
  const char* text = std::getenv(name);
  if (!text || !*text) return {};
  const std::optional<uint64_t> v = parseNumber(text);
  if (!v || *v < least || *v > most)
    return std::string(name) + "=" + text + " is not a number from " + std::to_string(least) +
           " to " + std::to_string(most);
  value = *v;
  return {};
}

TEST(PropertySettings, OnlyWholeNumbersInRangeAreTaken) {
  struct Row {
    const char* text;
    std::optional<uint64_t> value;
  };
  const Row rows[] = {
      {"2500", 2500},      {"0x00000000000000ff", 255}, {"18446744073709551615", UINT64_MAX},
      {"", std::nullopt},  {"abc", std::nullopt},       {"12abc", std::nullopt},
      {"-1", std::nullopt}, {" 7", std::nullopt},       {"0x", std::nullopt},
      {"18446744073709551616", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(parseNumber(r.text), r.value) << '"' << r.text << '"';

  uint64_t value = 5;
  setenv("LOWSCAN_PROPERTY_TEST_VALUE", "0", 1);
  EXPECT_NE(readEnv("LOWSCAN_PROPERTY_TEST_VALUE", 1, 10, value), "");
  setenv("LOWSCAN_PROPERTY_TEST_VALUE", "11", 1);
  EXPECT_NE(readEnv("LOWSCAN_PROPERTY_TEST_VALUE", 1, 10, value), "");
  EXPECT_EQ(value, 5u);
  setenv("LOWSCAN_PROPERTY_TEST_VALUE", "", 1);
  EXPECT_EQ(readEnv("LOWSCAN_PROPERTY_TEST_VALUE", 1, 10, value), "");
  EXPECT_EQ(value, 5u);
  setenv("LOWSCAN_PROPERTY_TEST_VALUE", "10", 1);
  EXPECT_EQ(readEnv("LOWSCAN_PROPERTY_TEST_VALUE", 1, 10, value), "");
  EXPECT_EQ(value, 10u);
  unsetenv("LOWSCAN_PROPERTY_TEST_VALUE");
}

// Case seeds far apart for neighbouring indices (splitmix64 finaliser).
uint64_t caseSeed(uint64_t base, uint64_t index) {
  uint64_t z = base + 0x9E3779B97F4A7C15ull * (index + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string hexSeed(uint64_t seed) {
  char buf[24];
  snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(seed));
  return buf;
}

class SettingsProperty : public ::testing::TestWithParam<int> {};

TEST_P(SettingsProperty, EverySettingOnEveryChipKeepsThePromises) {
  // A value that cannot be read fails the run rather than run no case or
  // other cases than asked for.
  uint64_t base = DEFAULT_SEED, replay = 0, perShard = CASES_PER_SHARD;
  for (const std::string& error :
       {readEnv("LOWSCAN_PROPERTY_SEED", 0, UINT64_MAX, base),
        readEnv("LOWSCAN_PROPERTY_REPLAY", 1, UINT64_MAX, replay),
        readEnv("LOWSCAN_PROPERTY_CASES", 1, INT_MAX, perShard)})
    if (!error.empty()) FAIL() << error;
  const int cases = replay ? (GetParam() == 0 ? 1 : 0) : int(perShard);
  int paths[4] = {}, flips = 0, failures = 0;
  std::vector<std::string> reports;  // told once standard output is back
  {
    QuietStdout quiet;
    for (int i = 0; i < cases && failures < MAX_REPORTED; ++i) {
      const uint64_t seed = replay ? replay : caseSeed(base, uint64_t(GetParam()) * 1000003u + i);
      RandomDraw draw(seed);
      const Case c = makeCase(draw);
      const Result r = runCase(c);
      ++paths[int(r.path)];
      flips += r.flipped;
      if (!r.faults.empty()) {
        ++failures;
        reports.push_back("case seed " + hexSeed(seed) + " (LOWSCAN_PROPERTY_REPLAY=" +
                          hexSeed(seed) + ")\n" + describe(c) + r.faults);
      }
    }
  }
  for (const std::string& report : reports) ADD_FAILURE() << report;
  RecordProperty("no_mode", paths[int(Path::NoMode)]);
  RecordProperty("report_only", paths[int(Path::ReportOnly)]);
  RecordProperty("mode_set", paths[int(Path::ModeSet)]);
  RecordProperty("flips", flips);
  // A generator that drifted into one path would make the checks above vacuous.
  if (cases >= 100 && !failures) {
    const int enough = cases / 40;  // each path well represented, not a lucky few
    EXPECT_GE(paths[int(Path::NoMode)], enough);
    EXPECT_GE(paths[int(Path::ReportOnly)], enough);
    EXPECT_GE(paths[int(Path::ModeSet)], enough);
    EXPECT_GE(flips, enough);
    EXPECT_EQ(paths[int(Path::Other)], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, SettingsProperty, ::testing::Range(0, SHARDS));

}  // namespace
}  // namespace lowscan::property
