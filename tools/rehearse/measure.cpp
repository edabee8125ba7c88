#include "rehearse/measure.h"

#include <cstdio>

#include "lowscan/driver.h"

namespace lowscan::tool {

namespace {

// Line-rate bands of the two classes the catalogue holds: its modes run at
// 15.72 to 16.5 kHz and at 24.48 to 24.9 kHz.
struct LineClass {
  int32_t mask;
  const char* name;
  double minHz, maxHz;
};
constexpr LineClass LINE_CLASSES[] = {
    {FREQ_15KHZ, "15 kHz", 15000, 17000},
    {FREQ_24KHZ, "24 kHz", 24000, 25500},
};

const LineClass* classOf(int32_t freqmask) {
  for (const LineClass& c : LINE_CLASSES)
    if (freqmask & c.mask) return &c;
  return nullptr;
}

// Four fields are two whole interlaced frames; a second of simulated time is
// far more than any catalogue mode needs for them.
constexpr int WATCHED_FIELDS = 4;
constexpr double WATCH_LIMIT_US = 1e6;

}  // namespace

Signal measureSignal(const ModelTiming& t) {
  Signal s;
  s.chip = t;
  s.clocked = t.pixelClockMHz > 0 && t.hTotal > 0 && t.vTotal > 0;
  s.pixelClockMHz = t.pixelClockMHz;
  s.fields = t.interlaced ? 2 : 1;
  if (s.clocked) {
    s.lineRateHz = t.pixelClockMHz * 1e6 / t.hTotal;
    s.fieldRateHz = s.lineRateHz / t.vTotal;
  }
  s.hTotal = t.hTotal;
  s.hActive = t.hDispEnd;
  s.hFrontPorch = t.hSyncStart - t.hDispEnd;
  s.hSync = t.hSyncEnd - t.hSyncStart;
  s.hBackPorch = t.hTotal - t.hSyncEnd;
  s.vTotal = t.vTotal;
  s.vActive = t.vDispEnd;
  s.vFrontPorch = t.vSyncStart - t.vDispEnd;
  s.vSync = t.vSyncEnd - t.vSyncStart;
  s.vBackPorch = t.vTotal - t.vSyncEnd;
  return s;
}

// A catalogue mode's size and scan belong to one mode of each class at most,
// and the two classes' bands do not meet: the order searched does not matter.
ModeIdentity identifyMode(const Signal& s) {
  for (int i = 0; i < CATALOGUE_MODES; ++i) {
    const CatalogueEntry m = catalogueEntry(i);
    const LineClass* c = classOf(m.lineClass);
    if (c && m.width == s.hActive && m.height == s.frameLines() && m.interlaced == s.chip.interlaced &&
        s.lineRateHz >= c->minHz && s.lineRateHz < c->maxHz)
      return {m.name, c->name};
  }
  return {};
}

std::string signalName(const Signal& s) {
  ModeIdentity id = identifyMode(s);
  if (!id.name.empty()) return id.name;
  std::string name = std::to_string(s.hActive) + "x" + std::to_string(s.frameLines());
  return s.chip.interlaced ? name + "i" : name;
}

BeamCheck watchVerticalSync(SiS6326Model& chip, const Signal& signal) {
  BeamCheck check;
  if (!signal.clocked) return check;
  const double limit = chip.timeUs() + WATCH_LIMIT_US;
  auto inSync = [&] { return chip.readVerticalRetrace(); };
  // Time whole frames: the odd field of an interlaced frame starts its sync
  // half a line late, so single fields alternate in length.
  const int fields = WATCHED_FIELDS;
  double first = 0, last = 0;
  int edges = 0;
  bool before = inSync();
  while (edges <= fields) {
    if (chip.timeUs() > limit) return check;
    const bool now = inSync();
    if (now && !before) {
      if (edges == 0) first = chip.timeUs();
      last = chip.timeUs();
      ++edges;
    }
    before = now;
  }
  check.seen = true;
  check.fields = fields;
  check.fieldPeriodMs = (last - first) / fields / 1000.0;
  return check;
}

}  // namespace lowscan::tool
