// Picture centring: the monitor locks its picture to the sync pulse, so moving
// the pulse inside its blanking interval shifts the picture the other way
// without changing the total, the display end or the blank.
//
// A move is limited so that a margin stays between the pulse and the blank
// edge it moves towards. The room left may already be negative when the pulse
// sits closer to that edge than the margin; the pulse then moves back to the
// margin, and the log shows the shift actually applied.
//
// The arithmetic is exact in 64 bits: the request may be any int, INT_MIN
// included. The applied shift is either the request or the room, and the room
// is a difference of positions decoded from the registers (under 2600 pixels,
// under 1300 lines), so the applied shift always fits an int. A sync position
// below zero can only come from an odd register state (the pulse lying beyond
// its blank end); it reaches the setters as its 32-bit two's complement,
// which they cut to their fields like any other out-of-range position.
#include <algorithm>
#include <cstdint>

#include "crtc/crtc.h"
#include "entry/log.h"
#include "sis6326.h"

namespace lowscan {

namespace {

constexpr int64_t H_MARGIN = CENTER_X_MARGIN;
constexpr int64_t V_MARGIN = CENTER_Y_MARGIN;

// roomLater: how far the pulse may move later; roomEarlier: how far earlier.
int64_t limitShift(int shift, int64_t roomLater, int64_t roomEarlier) {
  const int64_t request = shift;
  if (request >= 0) return std::min(request, roomLater);
  return -std::min(-request, roomEarlier);
}

unsigned int toPosition(int64_t position) { return static_cast<unsigned int>(position); }

}  // namespace

void SetCenterX(int shift) {
  const int64_t blankStart = GetHBlankStart();
  const int64_t blankEnd = GetHBlankEnd();
  const int64_t syncStart = GetHSyncStart();
  const int64_t syncEnd = GetHSyncEnd();
  const int64_t applied =
      limitShift(shift, blankEnd - syncEnd - H_MARGIN, syncStart - blankStart - H_MARGIN);
  SetHSyncStart(toPosition(syncStart + applied));
  SetHSyncEnd(toPosition(syncEnd + applied));
  LOWSCAN_LOG("sis6326: center_x %d\n", static_cast<int>(applied));
}

void SetCenterY(int shift) {
  const int64_t blankStart = GetVBlankStart();
  const int64_t blankEnd = GetVBlankEnd();
  const int64_t syncStart = GetVSyncStart();
  const int64_t syncEnd = GetVSyncEnd();
  const int64_t applied =
      limitShift(shift, blankEnd - syncEnd - V_MARGIN, syncStart - blankStart - V_MARGIN);
  SetVSyncStart(toPosition(syncStart + applied));
  SetVSyncEnd(toPosition(syncEnd + applied));
  LOWSCAN_LOG("sis6326: center_y %d\n", static_cast<int>(applied));
}

}  // namespace lowscan
