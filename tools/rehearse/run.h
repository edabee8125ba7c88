// One run of the driver as a host runs it, on a simulated chip of its own:
// settings, detection, mode set, flips, reset; and the catalogue modes by name.
#ifndef LOWSCAN_TOOLS_REHEARSE_RUN_H
#define LOWSCAN_TOOLS_REHEARSE_RUN_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lowscan/driver.h"
#include "lowscan/model.h"
#include "sis6326_timing.h"

namespace lowscan::tool {

struct Signal;

// A catalogue mode and the mode-list row that reaches it by exact search.
struct CatalogueMode {
  std::string name;
  const ModeListEntry* row;
};
// Every mode once: the 15 kHz class first, then the 24 kHz class, each in list order.
const std::vector<CatalogueMode>& catalogueModes();
const CatalogueMode* findMode(const std::string& name);
// The mode whose name is fewest edits away, if two edits or fewer reach it
// (640x480 -> 640x480i); the first in catalogue order of those as near.
const CatalogueMode* closestMode(const std::string& name);
// The requested size and class that make the driver pick this mode.
void requestMode(const CatalogueMode& mode, HostSettings& host);

struct FlipRecord {
  int x = 0, y = 0;
  uint32_t wantedAddress = 0;  // the byte address the driver computed for the page
  uint32_t flipAddress = 0;    // as the chip holds it after the flip
  uint32_t reachBytes = 0;     // the addresses the flip registers reach in the mode's address unit
  bool beyondReach() const { return wantedAddress >= reachBytes; }
  bool flipEnabled = false;
  uint64_t accesses = 0;     // port accesses the flip and its wait for sync took
};

// The size the driver's selection searched for and the row it chose.
struct ModeChoice {
  int askedWidth = 0, askedHeight = 0;  // 0x0: no size asked for
  const ModeListEntry* row = nullptr;
  int keyWidth = 0, keyHeight = 0;  // the row's key, which the log's "Using WxH" shows
  bool automatic = false;  // from the automatic list, after the exact search missed ("Using WxH")
};

struct RunRecord {
  bool detected = false;
  ModeChoice choice;
  bool reportOnly = false;  // info_only was in force: no mode set was asked for
  bool custom = false;      // a mode of the user's own timing was set, not a catalogue mode
  bool generated = false;   // that timing was generated, not given
  int setResult = 0;        // setSiS6326_15KHz's result, when it was called
  bool modeSet() const { return detected && !reportOnly && setResult == 1; }
  ModelTiming before;  // the host's mode, as the chip showed it before the driver ran
  ModelTiming after;   // what the chip shows when the driver is done
  std::vector<FlipRecord> flips;
  uint64_t accesses = 0;
  uint64_t accessesMasked = 0;
  uint64_t masks = 0;
  double accessCostUs = 0;
  std::vector<ModelEvent> transcript;  // the chip's, when it keeps one
  SavedModeState driverState;          // the driver's saved mode state the run left (the caller's is kept)
  std::optional<ModelFrame> picture;   // the scan-out before the reset, when asked for
};

// The chip the tool runs on: timed beam at the given cost per port access.
SiS6326Model::Config chipConfig(bool transcript);

// Runs the driver once on chip (installed as the platform for the run only)
// with the settings, as the stand-alone program given `args` words would,
// flipping after the mode set. The driver's log goes to log (may be null).
// With custom, that mode is set instead of the one the settings choose.
// With picture, the chip's scan-out is taken after the flips, before the
// reset: what the tube shows while the host runs. The run starts as a
// freshly loaded driver; the caller's saved mode state is put back after it.
RunRecord runDriver(SiS6326Model& chip, const HostSettings& host, int args,
                    const std::vector<std::pair<int, int>>& flips, FILE* log,
                    const SiS6326Mode* custom = nullptr,
                    const ScanoutOptions* picture = nullptr);

// Where the host's picture sits in the visible area after the run.
struct Placement {
  int columns = 0, lines = 0;  // the host's picture
  int memX = 0, memY = 0;      // its place in display memory, from the host's start address
  uint32_t hostStart = 0;      // start address the host had set
  uint32_t start = 0;          // start address on the chip after the run
  int hostPitch = 0;           // bytes per line of the host's layout
  int bytesPerPixel = 1;
  bool resolved = false;       // the move is a whole number of lines and pixels
  int movedLines = 0, movedPixels = 0;
  int screenX = 0, screenY = 0;  // the picture's first pixel in the visible area
  // Resolved only: the margins around the picture in the visible area; a
  // negative one is the part of the picture cut off at that edge.
  int left = 0, right = 0, top = 0, bottom = 0;
  bool cut() const { return resolved && columns > 0 && lines > 0 && (left < 0 || right < 0 || top < 0 || bottom < 0); }
};
Placement placePicture(const RunRecord& run, const HostSettings& host);

// One centring tried on the simulated chip: the shift asked for, the one the
// driver applied (the sync start's move from where the mode puts it) and the
// back porch that leaves, in pixels or lines of one field. `furthest`: a
// further step that way moves the sync no more.
struct CentringTry {
  int asked = 0, applied = 0;
  int backPorch = 0;
  bool furthest = false;
};

// The centring the host asked for and the shift the driver applied: it keeps
// a margin between the sync pulse and the blank edge the pulse moves towards.
struct Centring {
  int askedX = 0, askedY = 0;
  int appliedX = 0, appliedY = 0;
  bool clampedX() const { return appliedX != askedX; }
  bool clampedY() const { return appliedY != askedY; }
  // When asked for: each centring the driver makes in steps of a character
  // (8 pixels) and of a line, outwards from none until the sync moves no
  // further, both ways, found by making it on a simulated chip.
  std::vector<CentringTry> triesX, triesY;
};
// The driver set a mode smaller than the size asked for.
bool smallerThanAsked(const RunRecord& run, const Signal& signal);

// Runs the driver once more, quietly and without centring, when the run
// asked for any, to see where the mode itself (custom, when one was set)
// puts the pulses. With tries, that run also tries each centring step (the
// driver's SiS6326_SetCentre on its chip) and fills in the tries.
Centring centringOf(const HostSettings& host, int args, const RunRecord& run, const SiS6326Mode* custom,
                    bool tries = false);

}  // namespace lowscan::tool

#endif
