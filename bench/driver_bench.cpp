// Time per call of the driver on the simulated chip, against the floor: the
// same port operations sent to a platform that does nothing. Each call's
// "x_floor" counter is its time over that floor, measured in the same run.
//
// The mode set's counters also give what the chip does not show in time:
//   port_accesses     every inportb/outportb of one mode set
//   masked_accesses   those made with interrupts masked
//   masked_ms_real    masked_accesses at the chip's cost per access (1 us by
//                     default): how long real hardware runs with interrupts off
//   transcript        entries of the folded transcript of one mode set
//
// A centring step (SiS6326_SetCentre) after a mode set, as lowmode --adjust
// makes one at every key:
//   port_accesses     every inportb/outportb of one step
//   first_step        those of the first step after a mode set that centred
//                     nothing (it reads where the mode put the pulses)
//   masked_accesses   those made with interrupts masked
//
// A traced flip (the transcript kept across flips, as lowscan-sim --trace
// keeps it) gives what each flip adds to memory:
//   entries_per_flip  transcript entries
//   bytes_per_flip    those entries' bytes
//   text_per_flip     bytes of the transcript's text
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "lowscan/driver.h"
#include "lowscan/model.h"
#include "lowscan/platform.h"
#include "modes/modes.h"
#include "ops.h"
#include "sis6326.h"

namespace {

using lowscan::SiS6326Model;
using lowscan::bench::NullPlatform;
using lowscan::bench::Op;
using lowscan::bench::RecordingPlatform;
using Clock = std::chrono::steady_clock;

enum Scenario { MODE_SET, REPORT_ONLY, REPORT_ONLY_LOGGED, FLIP, SCENARIOS };

FILE* nullStream() {
  static FILE* f = std::fopen("/dev/null", "w");
  return f;
}

// The settings each scenario runs with: initial ones (640x480, 15 kHz,
// interlaced), report only with or without a log.
void settingsFor(Scenario s) {
  lowscan::HostSettings settings;
  settings.infoOnly = (s == REPORT_ONLY || s == REPORT_ONLY_LOGGED) ? 1 : 0;
  lowscan::resetDriver(settings, s == REPORT_ONLY_LOGGED ? nullStream() : nullptr);
}

void call(Scenario s) {
  if (s == FLIP) benchmark::DoNotOptimize(SiS6326_Flip(0, 0));
  else benchmark::DoNotOptimize(setSiS6326_15KHz());
}

using Beam = SiS6326Model::BeamClock;

// The default chip (locked, timed beam, 1 us per port access), found and
// unlocked by detection as a tool does it, with a mode set and a first flip
// before the flips that are timed.
// The tests' chip has the stepping beam instead.
struct Bench {
  SiS6326Model chip;
  Scenario scenario;
  Bench(Scenario s, bool transcript, Beam beam = Beam::Timed)
      : chip(config(transcript, beam)), scenario(s) {
    lowscan::setPlatform(&chip);
    settingsFor(s);
    detectSiS6326();
    if (s == FLIP) {
      info_only = 0;
      setSiS6326_15KHz();
      // From here on every flip waits out one whole field, as in a game loop.
      SiS6326_Flip(0, 0);
    }
    chip.clearTranscript();
  }
  ~Bench() {
    lowscan::setPlatform(nullptr);
    lowscan::resetDriver();
  }
  static SiS6326Model::Config config(bool transcript, Beam beam = Beam::Timed) {
    SiS6326Model::Config c;
    c.transcript = transcript;
    c.beam = beam;
    return c;
  }
};

std::vector<Op> record(Scenario s) {
  Bench b(s, false);
  RecordingPlatform rec(b.chip);
  lowscan::setPlatform(&rec);
  call(s);
  lowscan::setPlatform(&b.chip);
  return rec.ops();
}

template <typename F>
double secondsPerCall(F&& f) {
  const auto start = Clock::now();
  int n = 0;
  std::chrono::duration<double> spent{};
  do {
    f();
    ++n;
    spent = Clock::now() - start;
  } while (spent.count() < 0.25 || n < 5);
  return spent.count() / n;
}

// The floor of a scenario, timed afresh right after the call it is compared
// with, so that a shared machine's drifting load touches both alike. The
// operations are recorded once per run.
double floorSeconds(Scenario s) {
  static std::vector<Op> ops[SCENARIOS];
  if (ops[s].empty()) ops[s] = record(s);
  NullPlatform null;
  return secondsPerCall([&] { lowscan::bench::replay(null, ops[s]); });
}

void BM_Floor(benchmark::State& state, Scenario s) {
  const std::vector<Op> ops = record(s);
  NullPlatform null;
  for (auto _ : state) lowscan::bench::replay(null, ops);
  uint64_t n = 0;
  for (const Op& op : ops)
    if (op.kind == Op::Kind::In || op.kind == Op::Kind::Out) n += op.count;
  state.counters["port_ops"] = double(n);
}

void BM_Driver(benchmark::State& state, Scenario s, bool transcript, Beam beam = Beam::Timed) {
  Bench b(s, transcript, beam);
  const auto start = Clock::now();
  for (auto _ : state) {
    b.chip.clearTranscript();
    call(s);
  }
  const std::chrono::duration<double> spent = Clock::now() - start;
  const double floor = floorSeconds(s);
  state.counters["x_floor"] = spent.count() / double(state.iterations()) / floor;
}

// What one mode set does to a fresh chip, beside its time.
void BM_ModeSet(benchmark::State& state, Beam beam, bool transcript) {
  BM_Driver(state, MODE_SET, transcript, beam);
  Bench b(MODE_SET, true, beam);
  const uint64_t accesses = b.chip.portAccesses();
  const uint64_t masked = b.chip.portAccessesMasked();
  setSiS6326_15KHz();
  state.counters["port_accesses"] = double(b.chip.portAccesses() - accesses);
  state.counters["masked_accesses"] = double(b.chip.portAccessesMasked() - masked);
  state.counters["masked_ms_real"] =
      double(b.chip.portAccessesMasked() - masked) * Bench::config(true, beam).accessCostUs / 1000.0;
  state.counters["transcript"] = double(b.chip.transcript().size());
}

void BM_CentreStep(benchmark::State& state) {
  Bench b(MODE_SET, false);
  setSiS6326_15KHz();
  uint64_t before = b.chip.portAccesses();
  SiS6326_SetCentre(8, 1);
  state.counters["first_step"] = double(b.chip.portAccesses() - before);
  int step = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SiS6326_SetCentre((step & 1) ? 8 : -8, (step & 1) ? 1 : -1));
    ++step;
  }
  before = b.chip.portAccesses();
  const uint64_t masked = b.chip.portAccessesMasked();
  SiS6326_SetCentre(16, 2);
  state.counters["port_accesses"] = double(b.chip.portAccesses() - before);
  state.counters["masked_accesses"] = double(b.chip.portAccessesMasked() - masked);
}

// The sync wait reads the line counter some thousands of times a field, each
// read with another line; the transcript folds each run of reads into one entry.
void BM_TracedFlip(benchmark::State& state) {
  Bench b(FLIP, true);
  for (auto _ : state) call(FLIP);
  const double flips = double(state.iterations());
  const double entries = double(b.chip.transcript().size());
  state.counters["entries_per_flip"] = entries / flips;
  state.counters["bytes_per_flip"] = entries * double(sizeof(lowscan::ModelEvent)) / flips;
  state.counters["text_per_flip"] = double(b.chip.transcriptText().size()) / flips;
}

BENCHMARK_CAPTURE(BM_Floor, mode_set, MODE_SET)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ModeSet, timed_transcript_off, Beam::Timed, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ModeSet, timed_transcript_on, Beam::Timed, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ModeSet, stepping_transcript_off, Beam::Stepping, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ModeSet, stepping_transcript_on, Beam::Stepping, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Floor, report_only, REPORT_ONLY)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Driver, report_only, REPORT_ONLY, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Driver, report_only_logged, REPORT_ONLY_LOGGED, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Floor, flip, FLIP)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Driver, flip_timed_beam, FLIP, false)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TracedFlip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CentreStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
