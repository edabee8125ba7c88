// Centring the mode in force again, without setting it again: only the sync
// position registers are written, so the signal runs on, the clock keeps its
// setting and the picture moves at the next line. A step at the cabinet costs
// a few dozen port accesses instead of a mode set's half a million.
//
// The pulses move from where the mode's own timing put them (the saved
// ModeSyncPositions), with the limits of the mode set's centring, so that
// SiS6326_SetCentre(x, y) leaves the registers as a mode set with center_x x
// and center_y y leaves them, whatever shift was in force before.
#include <cstdint>

#include "crtc/crtc.h"
#include "modes/modes.h"
#include "sis6326.h"

extern "C" int SiS6326_SetCentre(int x, int y) {
  using namespace lowscan;
  ModeSync& sync = ModeSyncPositions;
  if (!sync.modeSet) return 0;
  // An axis the mode set left alone still shows the mode's own pulse.
  if (!sync.h.known) sync.h = ReadHSyncPositions();
  if (!sync.v.known) sync.v = ReadVSyncPositions();
  // No shift is the pulse where the mode put it, as a mode set without
  // centring leaves it.
  MoveHSync(sync.h, x ? LimitCenterX(sync.h, x) : 0);
  MoveVSync(sync.v, y ? LimitCenterY(sync.v, y) : 0);
  VSyncStartLine = static_cast<int32_t>(GetVSyncStart());
  return 1;
}
