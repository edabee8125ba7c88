// No setting a host can assign, on no register state the chip can be found
// in, makes the driver crash, hang, leave interrupts masked, write a register
// it does not document, or break a log line. Cases are drawn from a fixed
// seed in shards that ctest runs side by side; a failing case is printed in
// full with its seed, and LOWSCAN_PROPERTY_REPLAY=<seed> runs that case alone.
// LOWSCAN_PROPERTY_SEED and LOWSCAN_PROPERTY_CASES (per shard) widen a run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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

uint64_t fromEnv(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 0) : fallback;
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
  const uint64_t base = fromEnv("LOWSCAN_PROPERTY_SEED", DEFAULT_SEED);
  const uint64_t replay = fromEnv("LOWSCAN_PROPERTY_REPLAY", 0);
  const int cases = replay ? (GetParam() == 0 ? 1 : 0)
                           : int(fromEnv("LOWSCAN_PROPERTY_CASES", CASES_PER_SHARD));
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
