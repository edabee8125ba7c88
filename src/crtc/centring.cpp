// Picture centring: the monitor locks its picture to the sync pulse, so moving
// the pulse inside its blanking interval shifts the picture the other way
// without changing the total, the display end or the blank.
//
// A move is limited so that a margin stays between the pulse and the blank
// edge it moves towards. Where the pulse already sits at the margin or closer
// there is no room that way, and the shift is 0: a pulse never moves the
// other way than asked. The log shows the shift actually applied.
//
// The arithmetic is exact in 64 bits: the request may be any int, INT_MIN
// included. The applied shift is the request, the room or 0, and the room is
// a difference of positions decoded from the registers (under 2600 pixels,
// under 1300 lines), so the applied shift always fits an int. A moved pulse
// stays a margin inside its blank, so its position never falls below zero.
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
  roomLater = std::max<int64_t>(roomLater, 0);
  roomEarlier = std::max<int64_t>(roomEarlier, 0);
  if (request >= 0) return std::min(request, roomLater);
  return -std::min(-request, roomEarlier);
}

unsigned int toPosition(int64_t position) { return static_cast<unsigned int>(position); }

}  // namespace

SyncPositions ReadHSyncPositions() {
  SyncPositions p;
  p.known = 1;
  p.blankStart = static_cast<int32_t>(GetHBlankStart());
  p.blankEnd = static_cast<int32_t>(GetHBlankEnd());
  p.syncStart = static_cast<int32_t>(GetHSyncStart());
  p.syncEnd = static_cast<int32_t>(GetHSyncEnd());
  return p;
}

SyncPositions ReadVSyncPositions() {
  SyncPositions p;
  p.known = 1;
  p.blankStart = static_cast<int32_t>(GetVBlankStart());
  p.blankEnd = static_cast<int32_t>(GetVBlankEnd());
  p.syncStart = static_cast<int32_t>(GetVSyncStart());
  p.syncEnd = static_cast<int32_t>(GetVSyncEnd());
  return p;
}

int LimitCenterX(const SyncPositions& p, int shift) {
  return static_cast<int>(
      limitShift(shift, int64_t(p.blankEnd) - p.syncEnd - H_MARGIN, int64_t(p.syncStart) - p.blankStart - H_MARGIN));
}

int LimitCenterY(const SyncPositions& p, int shift) {
  return static_cast<int>(
      limitShift(shift, int64_t(p.blankEnd) - p.syncEnd - V_MARGIN, int64_t(p.syncStart) - p.blankStart - V_MARGIN));
}

void MoveHSync(const SyncPositions& p, int applied) {
  SetHSyncStart(toPosition(int64_t(p.syncStart) + applied));
  SetHSyncEnd(toPosition(int64_t(p.syncEnd) + applied));
  LOWSCAN_LOG("sis6326: center_x %d\n", applied);
}

void MoveVSync(const SyncPositions& p, int applied) {
  SetVSyncStart(toPosition(int64_t(p.syncStart) + applied));
  SetVSyncEnd(toPosition(int64_t(p.syncEnd) + applied));
  LOWSCAN_LOG("sis6326: center_y %d\n", applied);
}

void SetCenterX(int shift) {
  const SyncPositions at = ReadHSyncPositions();
  MoveHSync(at, LimitCenterX(at, shift));
}

void SetCenterY(int shift) {
  const SyncPositions at = ReadVSyncPositions();
  MoveVSync(at, LimitCenterY(at, shift));
}

}  // namespace lowscan
