// Beam position, the wait for vertical sync, and page flipping. They work from
// the mode state saved by the last mode set and read no setting.
#include <cstdint>

#include "crtc/crtc.h"
#include "crtc/positions.h"
#include "hw/hw.h"
#include "lowscan/vga.h"
#include "modes/modes.h"
#include "sis6326.h"

// The read of CR20 latches the line counter, so that CR1C and CR1D, read
// after it, give the low and high bits of one and the same line.
extern "C" int SiS6326_GetCurrentScanLine(void) {
  using namespace lowscan;
  GetCrtcData(vga::CR20_LINE_COUNTER_LATCH);
  const int counter = static_cast<int>(gather(LINE_COUNTER));  // 0..2047
  // Exact in 64 bits for any saved line; the low 32 bits are the result.
  return static_cast<int32_t>(static_cast<int64_t>(counter) - VSyncStartLine);
}

// Waits for the beam to reach the sync start line of the next frame: while
// the polls find it on or past the line, the current frame's sync has already
// begun, so it first waits for a poll before the line, then for one on or past
// it. A counter that runs backwards has wrapped into a new frame, and that too
// ends the first wait; this matters when the sync line is 0 (no mode set yet),
// where no poll ever lies before the line and the wrap to line 0 is the start
// of the next sync. On a counter that steps forward and wraps to 0, the wrap
// test ends no wait sooner than the plain two waits would. There is no time
// limit: a counter that never moves never lets the wait end.
extern "C" void SiS6326_VSync(void) {
  int line = SiS6326_GetCurrentScanLine();
  while (line >= 0) {
    const int next = SiS6326_GetCurrentScanLine();
    const bool wrapped = next < line;
    line = next;
    if (wrapped) break;
  }
  while (line < 0) line = SiS6326_GetCurrentScanLine();
}

extern "C" int SiS6326_Flip(int x, int y) {
  using namespace lowscan;
  EnableFlip();
  const int64_t column = static_cast<int64_t>(x) + xoffset;
  const int64_t line = static_cast<int64_t>(y) + yoffset;
  SetFlipAddress(PixelAddress(column, line));
  SiS6326_VSync();
  return 0;
}
