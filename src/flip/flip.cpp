// Beam position, the wait for vertical sync, and page flipping. They work from
// the mode state saved by the last mode set and read no setting.
#include <cstdint>

#include "crtc/crtc.h"
#include "hw/hw.h"
#include "hw/vga.h"
#include "modes/modes.h"
#include "sis6326.h"

// The read of CR20 latches the line counter, so that CR1C and CR1D, read
// after it, give the low and high bits of one and the same line.
extern "C" int SiS6326_GetCurrentScanLine(void) {
  using namespace lowscan;
  GetCrtcData(vga::CR20_LINE_COUNTER_LATCH);
  const int low = GetCrtcData(vga::CR1C_LINE_COUNTER_LOW);
  const int high = static_cast<int>(
      vga::CR1D_LINE_COUNTER_HIGH_BITS.get(static_cast<uint32_t>(GetCrtcData(vga::CR1D_LINE_COUNTER_HIGH))));
  const int counter = low + 256 * high;  // 0..2047
  // Exact in 64 bits for any saved line; the low 32 bits are the result.
  return static_cast<int32_t>(static_cast<int64_t>(counter) - VSyncStartLine);
}

// Returns at the first poll that finds the beam on or past the sync start
// line after the beam has been before it. Started on or past that line, the
// wait first sees the current frame out: it waits for a poll before the line,
// or for the counter to run backwards, which only happens when it wraps into
// a new frame. The second test matters when the sync line is 0 (no mode set
// yet): no poll then lies before it, and the counter's wrap to 0 is the start
// of the next sync. The wait has no time limit; a counter that never moves
// never lets it end.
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
  SetFlipAddress(PixelAddress(static_cast<int64_t>(x) + xoffset, static_cast<int64_t>(y) + yoffset));
  SiS6326_VSync();
  return 0;
}
