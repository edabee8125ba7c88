// libFuzzer target over monitor ranges and the mode generator: the bytes
// become either raw range text or a range assembled from drawn numbers, then
// a size and refresh to generate for. Every refusal must say why; every mode
// generated must be set on a simulated chip that then makes the size asked
// for (up to the grid) with line and field rates inside the range. A broken
// promise prints the case and aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model_mode.h"
#include "sis6326_monitor.h"
#include "sis6326_timing.h"

namespace {

struct Case {
  std::string range;
  int width = 0, height = 0;
  double refresh = 0;
  double tolerance = 0;
};

[[noreturn]] void Broken(const Case& c, const char* promise) {
  std::fprintf(stderr, "fuzz_generate: %s\n  range: %s\n  request: %dx%d@%.6f, tolerance %g%%\n", promise,
               c.range.c_str(), c.width, c.height, c.refresh, c.tolerance);
  std::abort();
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// A range near the ones monitors publish, with room to be odd: the earliest
// draws are the ones short inputs still vary.
std::string Assemble(FuzzedDataProvider& data) {
  const int presets = SiS6326_MonitorPresetCount();
  const int preset = data.ConsumeIntegralInRange<int>(0, presets);
  if (preset < presets) return SiS6326_MonitorPresetName(preset);
  const double hMin = data.ConsumeIntegralInRange<int>(10000, 40000);
  const double hMax = hMin + data.ConsumeIntegralInRange<int>(0, 20000);
  const double vMin = data.ConsumeIntegralInRange<int>(30, 100);
  const double vMax = vMin + data.ConsumeIntegralInRange<int>(0, 60);
  std::string r = Number(hMin) + "-" + Number(hMax) + ", " + Number(vMin) + "-" + Number(vMax);
  for (int i = 0; i < 3; ++i) r += ", " + Number(data.ConsumeIntegralInRange<int>(0, 12000) / 1000.0);  // us
  for (int i = 0; i < 3; ++i) r += ", " + Number(data.ConsumeIntegralInRange<int>(0, 3000) / 1000.0);   // ms
  r += data.ConsumeBool() ? ", 1" : ", 0";
  r += data.ConsumeBool() ? ", 1" : ", 0";
  const int pMin = data.ConsumeIntegralInRange<int>(0, 400);
  const int pMax = pMin + data.ConsumeIntegralInRange<int>(0, 400);
  // Interlace is sometimes not taken at all: a line pair of 0, 0.
  const bool interlace = data.ConsumeBool();
  const int iMin = interlace ? data.ConsumeIntegralInRange<int>(0, 800) : 0;
  const int iMax = interlace ? iMin + data.ConsumeIntegralInRange<int>(0, 400) : 0;
  return r + ", " + std::to_string(pMin) + ", " + std::to_string(pMax) + ", " + std::to_string(iMin) + ", " +
         std::to_string(iMax);
}

void Check(const Case& c) {
  SiS6326MonitorRange m{};
  char why[SIS6326_MONITOR_ERROR_SIZE] = "";
  if (!SiS6326_ParseMonitorRange(c.range.c_str(), &m, why, sizeof why)) {
    if (!why[0]) Broken(c, "a refused range says why");
    return;
  }
  SiS6326Generated g{};
  char reason[SIS6326_TIMING_ERROR_SIZE] = "";
  if (!SiS6326_GenerateMode(c.width, c.height, c.refresh, &m, c.tolerance, &g, reason, sizeof reason)) {
    if (!reason[0]) Broken(c, "a refused request says why");
    return;
  }
  if (g.note_count < 0 || g.note_count > SIS6326_GENERATED_NOTES) Broken(c, "the notes fit their array");

  lowscan::ModelTiming t;
  if (!SetOnModel(g.mode, t)) Broken(c, "a generated mode is set");

  const int fields = t.interlaced ? 2 : 1;
  if (t.hDispEnd < c.width || t.hDispEnd >= c.width + 8) Broken(c, "the width, up to the character grid");
  // The tube's lines are the mode's height, twice over when scan-doubled; a
  // picture cropped or letterboxed into it has another height of its own.
  if (t.vDispEnd * fields != g.height * (t.scanDoubled ? 2 : 1)) Broken(c, "the height reported is the chip's");
  if (!(g.compromises & (SIS6326_GENERATED_CROPPED | SIS6326_GENERATED_LETTERBOXED)) &&
      (g.height < c.height || g.height > c.height + 1))
    Broken(c, "the height");
  if (std::fabs(t.fieldRateHz - g.refresh) > 1e-9 * g.refresh) Broken(c, "the refresh reported is the chip's");
  const SiS6326Scan scan{t.lineRateKHz * 1000, t.fieldRateHz, t.vDispEnd * fields, t.interlaced ? 1 : 0,
                         t.hSyncNegative ? 0 : 1, t.vSyncNegative ? 0 : 1};
  // Beside a single rate, within half a per cent of it as well.
  const double near = (g.compromises & SIS6326_GENERATED_RATE_NEAR) ? 0.5 : 0;
  if (!SiS6326_CheckMonitorRange(&m, &scan, c.tolerance + near, nullptr)) Broken(c, "the chip's signal fits the range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  Case c;
  const bool raw = data.ConsumeBool();
  c.width = data.ConsumeIntegralInRange<int>(-8, 2200);
  c.height = data.ConsumeIntegralInRange<int>(-8, 1200);
  c.refresh = data.ConsumeIntegralInRange<int>(0, 150000) / 1000.0;
  c.tolerance = data.ConsumeBool() ? data.ConsumeIntegralInRange<int>(0, 500) / 100.0 : 0;
  c.range = raw ? data.ConsumeRemainingBytesAsString() : Assemble(data);
  Check(c);
  return 0;
}
