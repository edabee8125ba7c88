// The mode state a successful mode set leaves for page flipping; zero at start.
#include "modes/modes.h"

namespace lowscan {

namespace {
constexpr SavedModeState START{};
}

int32_t ScreenStartAddress = START.screenStartAddress;
int32_t BytePerPixel = START.bytePerPixel;
int32_t BytePerLine = START.bytePerLine;
int32_t VSyncStartLine = START.vSyncStartLine;
int32_t xoffset = START.xoffset;
int32_t yoffset = START.yoffset;
int32_t ShownStartAddress = START.shownStartAddress;
ModeSync ModeSyncPositions = START.sync;

SavedModeState savedModeState() {
  return {ScreenStartAddress, BytePerPixel, BytePerLine, VSyncStartLine, xoffset, yoffset, ShownStartAddress,
          ModeSyncPositions};
}

void restoreSavedModeState(const SavedModeState& s) {
  ScreenStartAddress = s.screenStartAddress;
  BytePerPixel = s.bytePerPixel;
  BytePerLine = s.bytePerLine;
  VSyncStartLine = s.vSyncStartLine;
  xoffset = s.xoffset;
  yoffset = s.yoffset;
  ShownStartAddress = s.shownStartAddress;
  ModeSyncPositions = s.sync;
}

void clearSavedModeState() { restoreSavedModeState(START); }

// The address registers take 32 bits and drop what lies beyond their field,
// so only the low 32 bits of the sum count. Unsigned 64-bit arithmetic wraps
// by definition and keeps the low 32 bits of the exact sum (a signed value
// converts to its two's-complement pattern), so no setting can overflow here,
// and for every in-range value the result is the plain sum.
uint32_t PixelAddress(int64_t column, int64_t line) {
  using u64 = uint64_t;
  const u64 address = u64(ScreenStartAddress) + u64(column) * u64(BytePerPixel) +
                      u64(line) * u64(BytePerLine);
  return static_cast<uint32_t>(address);
}

}  // namespace lowscan
