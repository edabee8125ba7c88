// Modes of the user's own, without the chip: the synthesizer fit alone (a
// bisection of the table of every clock it can choose), a mode built from a
// timing (one fit), and a mode generated for a game's size and refresh (the
// tuning asks the fit for a clock for each of up to 9 vertical totals and 3
// horizontal ones, then builds).
#include <benchmark/benchmark.h>

#include "sis6326_monitor.h"
#include "sis6326_timing.h"

namespace {

struct Request {
  int width, height;
  double refresh;
};
// The table of game sizes in docs/generated-modes.md.
constexpr Request GAMES[] = {
    {384, 224, 59.637}, {320, 224, 59.185}, {400, 254, 54.706},  {256, 224, 60.0988}, {288, 224, 60.6061},
    {256, 239, 50.007}, {320, 240, 59.94},  {512, 448, 60.0988}, {640, 480, 59.94},
};

SiS6326MonitorRange Monitor(const char* name) {
  SiS6326MonitorRange m{};
  SiS6326_ParseMonitorRange(name, &m, nullptr, 0);
  return m;
}

void BM_FitClock(benchmark::State& state) {
  SiS6326Clock clock;
  double mhz = 6.0;
  for (auto _ : state) {
    SiS6326_FitClock(mhz, &clock, nullptr, 0);
    benchmark::DoNotOptimize(clock);
    mhz = mhz < 12 ? mhz + 0.013 : 6.0;
  }
}

void BM_BuildMode(benchmark::State& state) {
  const SiS6326Timing t = {7.8, 384, 400, 432, 496, 224, 235, 238, 264, 0, 1, 1, 0};
  SiS6326Mode mode;
  for (auto _ : state) {
    SiS6326_BuildMode(&t, &mode, nullptr, 0);
    benchmark::DoNotOptimize(mode);
  }
}

// One call per iteration, going round the games.
void BM_GenerateMode(benchmark::State& state, const char* monitor) {
  const SiS6326MonitorRange m = Monitor(monitor);
  SiS6326Generated g;
  size_t i = 0;
  for (auto _ : state) {
    const Request& r = GAMES[i];
    benchmark::DoNotOptimize(SiS6326_GenerateMode(r.width, r.height, r.refresh, &m, 0, &g, nullptr, 0));
    i = (i + 1) % (sizeof GAMES / sizeof GAMES[0]);
  }
}

BENCHMARK(BM_FitClock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildMode)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GenerateMode, arcade_15, "arcade_15")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GenerateMode, generic_15, "generic_15")->Unit(benchmark::kMicrosecond);
// A single line rate: every total within half a per cent of it is tried.
BENCHMARK_CAPTURE(BM_GenerateMode, pal, "pal")->Unit(benchmark::kMicrosecond);

}  // namespace
