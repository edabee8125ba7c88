// Vertical timing as line numbers.
//
// Each start value has ten bits (crtc/positions.h). The extended vertical
// bits of SR0A are kept zero, so ten bits are all there is.
#include "crtc/crtc.h"
#include "crtc/positions.h"
#include "crtc/slices.h"
#include "hw/hw.h"
#include "lowscan/vga.h"

namespace lowscan {

using namespace vga;

int GetVTotal() { return static_cast<int>(gather(VTOTAL)) + VTOTAL_BIAS; }

int GetVDispEnd() { return static_cast<int>(gather(VDISP_END)) + VDISP_END_BIAS; }

unsigned int GetVSyncStart() { return gather(VSYNC_START); }

void SetVSyncStart(unsigned int line) { scatter(VSYNC_START, line); }

// CR11 keeps four bits of the sync end: the pulse lasts 1 to 16 lines.
unsigned int GetVSyncEnd() {
  const uint32_t start = GetVSyncStart();
  const uint32_t low = CR11_VSYNC_END_LOW.get(static_cast<uint32_t>(GetCrtcData(CR11_VSYNC_END)));
  return firstAfterWithLowBits(start, low, CR11_VSYNC_END_LOW.max);
}

// The upper half of CR11 holds the CR00-CR07 write protection, so it is
// read back and kept.
void SetVSyncEnd(unsigned int line) {
  const uint32_t cr11 = static_cast<uint32_t>(GetCrtcData(CR11_VSYNC_END));
  SetCrtcData(CR11_VSYNC_END, static_cast<int>(CR11_VSYNC_END_LOW.put(cr11, line)));
}

unsigned int GetVBlankStart() { return gather(VBLANK_START); }

// CR16 keeps the low byte of the blank end: the blank lasts 1 to 256 lines.
unsigned int GetVBlankEnd() {
  const uint32_t start = GetVBlankStart();
  const uint32_t low = static_cast<uint32_t>(GetCrtcData(CR16_VBLANK_END));
  return firstAfterWithLowBits(start, low, WHOLE_REGISTER.max);
}

}  // namespace lowscan
