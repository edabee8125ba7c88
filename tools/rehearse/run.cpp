#include "rehearse/run.h"

#include <algorithm>

#include "lowscan/driver.h"
#include "lowscan/platform.h"
#include "lowscan/program.h"
#include "rehearse/measure.h"
#include "sis6326.h"

namespace lowscan::tool {

namespace {

// Real hardware spends about a microsecond on an ISA-speed port access.
constexpr double ACCESS_COST_US = 1.0;
std::vector<CatalogueMode> buildCatalogue() {
  std::vector<CatalogueMode> modes;
  for (int i = 0; i < CATALOGUE_MODES; ++i) {
    const CatalogueEntry e = catalogueEntry(i);
    modes.push_back({e.name, e.row});
  }
  return modes;
}

}  // namespace

const std::vector<CatalogueMode>& catalogueModes() {
  static const std::vector<CatalogueMode> modes = buildCatalogue();
  return modes;
}

const CatalogueMode* findMode(const std::string& name) {
  for (const CatalogueMode& m : catalogueModes())
    if (m.name == name) return &m;
  return nullptr;
}

namespace {

// Edits (insert, delete, change one character) that turn a into b.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

const CatalogueMode* closestMode(const std::string& name) {
  constexpr size_t NEAR = 2;
  const CatalogueMode* best = nullptr;
  size_t bestDistance = NEAR + 1;
  for (const CatalogueMode& m : catalogueModes()) {
    const size_t d = editDistance(name, m.name);
    if (d < bestDistance) {
      best = &m;
      bestDistance = d;
    }
  }
  return best;
}

void requestMode(const CatalogueMode& mode, HostSettings& host) {
  // The exact search finds the first row with this key in an allowed class;
  // the 24 kHz rows come first, so a 15 kHz mode is asked for without them.
  host.gfxWidth = mode.row->width;
  host.gfxHeight = mode.row->height;
  host.use24KHz = (mode.row->freqmask & FREQ_24KHZ) ? 1 : 0;
}

SiS6326Model::Config chipConfig(bool transcript) {
  SiS6326Model::Config c;
  c.beam = SiS6326Model::BeamClock::Timed;
  c.accessCostUs = ACCESS_COST_US;
  c.transcript = transcript;
  return c;
}

RunRecord runDriver(SiS6326Model& chip, const HostSettings& host, int args,
                    const std::vector<std::pair<int, int>>& flips, FILE* log,
                    const SiS6326Mode* custom, const ScanoutOptions* picture) {
  RunRecord run;
  run.accessCostUs = ACCESS_COST_US;
  run.before = chip.timing();
  Platform* previous = setPlatform(&chip);
  // A run on a chip of its own leaves the caller's driver as it found it:
  // the mode state of a mode the caller set on its chip stays.
  const SavedModeState callers = savedModeState();

  // Each run starts as a freshly loaded driver would, with the host's settings.
  resetDriver(host, log);
  applyArgumentCount(args + 1);  // the words after the program's own name
  run.reportOnly = info_only != 0;
  run.custom = custom != nullptr;
  if (detectSiS6326() == 1) {
    run.detected = true;
    run.setResult = custom ? SiS6326_SetMode(custom) : setSiS6326_15KHz();
    // Flipping waits for a vertical sync line that only a mode set provides.
    if (run.modeSet()) {
      for (auto [x, y] : flips) {
        const uint64_t from = chip.portAccesses();
        SiS6326_Flip(x, y);
        const ModelTiming t = chip.timing();
        FlipRecord f;
        f.x = x;
        f.y = y;
        const SavedModeState state = savedModeState();
        f.wantedAddress = PixelAddress(int64_t(x) + state.xoffset, int64_t(y) + state.yoffset);
        f.flipAddress = t.flipAddress;
        f.reachBytes = uint32_t(1) << (FLIP_ADDRESS_BITS + t.addressShift);
        f.flipEnabled = t.flipEnabled;
        f.accesses = chip.portAccesses() - from;
        run.flips.push_back(f);
      }
    }
    if (picture) run.picture = chip.scanOut(*picture);
    resetSiS6326_15KHz();
  }
  if (picture && !run.picture) run.picture = chip.scanOut(*picture);
  fflush(stdout);

  setPlatform(previous);
  errorlog = nullptr;
  run.driverState = savedModeState();
  restoreSavedModeState(callers);
  applySettings(host);
  // The selection again, with no log: it reads only the settings.
  const ModeSelection chosen = chooseMode(host);
  run.choice.askedWidth = chosen.asked.width;
  run.choice.askedHeight = chosen.asked.height;
  run.choice.row = chosen.row;
  if (run.choice.row) {
    run.choice.keyWidth = run.choice.row->width;
    run.choice.keyHeight = run.choice.row->height;
  }
  run.choice.automatic = chosen.reason == ModeSelection::Reason::Automatic;
  run.after = chip.timing();
  run.accesses = chip.portAccesses();
  run.accessesMasked = chip.portAccessesMasked();
  run.masks = chip.maskCount();
  run.transcript = chip.transcript();
  return run;
}

Placement placePicture(const RunRecord& run, const HostSettings& host) {
  Placement p;
  p.columns = host.displayColumns;
  p.lines = host.displayLines;
  p.memX = host.xOffset;
  p.memY = host.yOffset;
  p.hostStart = run.before.startAddress;
  p.start = run.after.startAddress;
  // The driver moves the start address within the layout the host set up,
  // before interlace doubles the pitch.
  p.hostPitch = run.before.pitchBytes;
  p.bytesPerPixel = run.after.bytesPerPixel > 0 ? run.after.bytesPerPixel : 1;
  const int64_t moved = int64_t(p.start) - int64_t(p.hostStart);
  if (moved >= 0 && p.hostPitch > 0 && (moved % p.hostPitch) % p.bytesPerPixel == 0) {
    p.resolved = true;
    p.movedLines = int(moved / p.hostPitch);
    p.movedPixels = int((moved % p.hostPitch) / p.bytesPerPixel);
  }
  p.screenX = p.memX - p.movedPixels;
  p.screenY = p.memY - p.movedLines;
  const Signal s = measureSignal(run.after);
  p.left = p.screenX;
  p.top = p.screenY;
  p.right = s.hActive - p.screenX - p.columns;
  p.bottom = s.frameLines() - p.screenY - p.lines;
  return p;
}

bool smallerThanAsked(const RunRecord& run, const Signal& s) {
  const ModeChoice& c = run.choice;
  return run.modeSet() && !run.custom && c.askedWidth > 0 && c.askedHeight > 0 &&
         (s.hActive < c.askedWidth || s.frameLines() < c.askedHeight);
}

namespace {

// Steps tried each way: more than any blanking holds.
constexpr int MOST_TRIES = 256;
constexpr int STEP_X = CHAR_PIXELS, STEP_Y = 1;  // a character, a line

// From where the mode put the pulses (the chip's state now), each step of one
// axis that way until the sync moves no further.
void sweep(SiS6326Model& chip, const ModelTiming& base, bool horizontal, std::vector<CentringTry>& tries) {
  auto porch = [horizontal](const ModelTiming& t) {
    const Signal s = measureSignal(t);
    return horizontal ? s.hBackPorch : s.vBackPorch;
  };
  tries.push_back({0, 0, porch(base), false});
  for (int way : {1, -1}) {
    int last = 0;
    for (int k = 1; k <= MOST_TRIES; ++k) {
      const int asked = way * k * (horizontal ? STEP_X : STEP_Y);
      SiS6326_SetCentre(horizontal ? asked : 0, horizontal ? 0 : asked);
      const ModelTiming t = chip.timing();
      const int applied = horizontal ? t.hSyncStart - base.hSyncStart : t.vSyncStart - base.vSyncStart;
      if (applied == last) break;
      last = applied;
      tries.push_back({asked, applied, porch(t), false});
    }
    tries.back().furthest = true;
  }
}

}  // namespace

Centring centringOf(const HostSettings& host, int args, const RunRecord& run, const SiS6326Mode* custom,
                    bool tries) {
  Centring c;
  c.askedX = host.centerX;
  c.askedY = host.centerY;
  const ModelTiming& t = run.after;
  ModelTiming base = t;
  if ((tries || host.centerX != 0 || host.centerY != 0) && run.modeSet()) {
    HostSettings uncentred = host;
    uncentred.centerX = uncentred.centerY = 0;
    SiS6326Model chip(chipConfig(false));
    const RunRecord uncentredRun = runDriver(chip, uncentred, args, {}, nullptr, custom);
    base = uncentredRun.after;
    if (tries && uncentredRun.modeSet()) {
      // The driver centres this chip's mode for the tries, then is the caller's again.
      const SavedModeState callers = savedModeState();
      restoreSavedModeState(uncentredRun.driverState);
      Platform* before = setPlatform(&chip);
      sweep(chip, base, true, c.triesX);
      SiS6326_SetCentre(0, 0);
      sweep(chip, base, false, c.triesY);
      setPlatform(before);
      restoreSavedModeState(callers);
    }
  }
  c.appliedX = t.hSyncStart - base.hSyncStart;
  c.appliedY = t.vSyncStart - base.vSyncStart;
  return c;
}

}  // namespace lowscan::tool
