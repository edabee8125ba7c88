// libFuzzer target over the modeline parser and the mode builder: the bytes
// become either raw text or a modeline assembled from nine numbers and a few
// flags (raw bytes seldom make nine numbers). Every refusal must say why;
// every mode built must be set on a simulated chip that then generates
// exactly the achieved timing. A broken promise prints the line and aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model_mode.h"
#include "sis6326.h"
#include "sis6326_timing.h"

namespace {

const char* const FLAGS[] = {"Interlace", "+HSync", "-HSync", "+VSync", "-vsync", "DoubleScan", "junk"};

// The flags are drawn first: the provider runs out of bytes from the end,
// so the earliest draws are the ones short inputs still vary.
std::string Assemble(FuzzedDataProvider& data) {
  std::string flags;
  if (data.ConsumeBool()) flags += " Interlace";
  flags += data.ConsumeBool() ? " +HSync" : " -HSync";
  if (data.ConsumeBool()) flags += " +vsync";
  if (data.ConsumeIntegral<uint8_t>() == 0xFF) flags += std::string(" ") + FLAGS[data.ConsumeIntegralInRange<size_t>(0, 6)];
  std::string text = data.ConsumeBool() ? "Modeline \"f\" " : "";
  char clock[32];
  std::snprintf(clock, sizeof clock, "%.3f", data.ConsumeIntegralInRange<int>(3700, 250000) / 1000.0);
  text += clock;
  // A display end, then steps to the sync start, sync end and total: the
  // smallest draws make a mode the chip can set, the largest pass the
  // registers' limits. Fields out of order are the raw text's part.
  const int starts[2] = {data.ConsumeIntegralInRange<int>(8, 2100), data.ConsumeIntegralInRange<int>(1, 1100)};
  const int least[2][3] = {{8, 8, 40}, {1, 1, 1}};
  const int most[2][3] = {{200, 300, 400}, {40, 20, 80}};
  for (int axis = 0; axis < 2; ++axis) {
    int at = starts[axis];
    text += " " + std::to_string(at);
    for (int i = 0; i < 3; ++i) {
      at += data.ConsumeIntegralInRange<int>(least[axis][i], most[axis][i]);
      text += " " + std::to_string(at);
    }
  }
  return text + flags;
}

[[noreturn]] void Broken(const std::string& text, const char* promise) {
  std::fprintf(stderr, "fuzz_modeline: %s\n  line: %s\n", promise, text.c_str());
  std::abort();
}

void Check(const std::string& text) {
  SiS6326Timing t{};
  char why[SIS6326_TIMING_ERROR_SIZE] = "";
  if (!SiS6326_ParseModeline(text.c_str(), &t, why, sizeof why)) {
    if (!why[0]) Broken(text, "a refused line says why");
    return;
  }
  SiS6326Mode mode{};
  if (!SiS6326_BuildMode(&t, &mode, why, sizeof why)) {
    if (!why[0]) Broken(text, "a refused build says why");
    return;
  }
  const SiS6326Timing& a = mode.achieved;
  if (a.h_display % 8 || a.h_sync_start % 8 || a.h_sync_end % 8 || a.h_total % 8)
    Broken(text, "horizontal positions on the character grid");

  lowscan::ModelTiming m;
  if (!SetOnModel(mode, m)) Broken(text, "a built mode is set");
  const int f = a.interlace ? 2 : 1;  // an interlaced total is 2N + 1 for N lines a field
  const int d = a.doublescan ? 2 : 1;  // a doubled timing counts half the chip's lines
  if (m.hDispEnd != a.h_display || m.hSyncStart != a.h_sync_start || m.hSyncEnd != a.h_sync_end ||
      m.hTotal != a.h_total || m.vDispEnd * f != a.v_display * d || m.vSyncStart * f != a.v_sync_start * d ||
      m.vSyncEnd * f != a.v_sync_end * d || m.vTotal * f + f - 1 != a.v_total * d ||
      m.interlaced != (a.interlace != 0) || m.scanDoubled != (a.doublescan != 0) ||
      m.hSyncNegative != (a.hsync_negative != 0) || m.vSyncNegative != (a.vsync_negative != 0))
    Broken(text, "the chip generates the achieved timing");
  if (std::fabs(m.pixelClockMHz - a.pixel_clock) > 1e-9 * a.pixel_clock) Broken(text, "the achieved clock");
  // The blank covers the sync.
  if (!(m.hBlankStart <= m.hSyncStart && m.hSyncEnd <= m.hBlankEnd && m.vBlankStart <= m.vSyncStart &&
        m.vSyncEnd <= m.vBlankEnd))
    Broken(text, "the blank covers the sync");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const std::string text = data.ConsumeBool() ? data.ConsumeRemainingBytesAsString() : Assemble(data);
  Check(text);
  return 0;
}
