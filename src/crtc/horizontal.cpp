// Horizontal timing as pixel positions, the skew, the extended horizontal and
// vertical bits, and the sync polarities.
//
// The CRT controller counts characters. The total and the display end use the
// sequencer's character width (8 or 9 pixels, SR01 bit 0); blank and sync
// positions are always counted in 8-pixel units. The chip adds the skew
// (SR12 bits 7:5) to the sync start, which gives the sync start pixel
// precision: its low three bits are the skew, the rest is CR04.

#include "crtc/crtc.h"
#include "crtc/positions.h"
#include "crtc/slices.h"
#include "entry/log.h"
#include "hw/hw.h"
#include "lowscan/sis.h"
#include "lowscan/vga.h"

namespace lowscan {

namespace {

constexpr unsigned PIXELS_PER_CHAR_SHIFT = 3;  // blank and sync positions: 8-pixel characters

int characterWidth() {
  return sis::SR01_CHAR_8_DOTS.get(static_cast<uint32_t>(GetSeqData(sis::SR01_CLOCKING_MODE))) ? 8 : 9;
}

}  // namespace

int GetHTotal() {
  const int width = characterWidth();
  return (GetCrtcData(vga::CR00_HTOTAL) + CR00_TOTAL_BIAS) * width;
}

int GetHDispEnd() {
  const int width = characterWidth();
  return (GetCrtcData(vga::CR01_HDISP_END) + CR01_DISP_END_BIAS) * width;
}

unsigned int GetHBlankStart() {
  return static_cast<unsigned>(GetCrtcData(vga::CR02_HBLANK_START)) << PIXELS_PER_CHAR_SHIFT;
}

unsigned int GetHBlankEnd() {
  const uint32_t start = GetHBlankStart() >> PIXELS_PER_CHAR_SHIFT;
  const uint32_t low = gather(HBLANK_END_LOW);
  return firstAfterWithLowBits(start, low, HBLANK_END_KEPT_BITS.max) << PIXELS_PER_CHAR_SHIFT;
}

int GetHorizontalSkew() {
  return static_cast<int>(sis::SR12_HSKEW.get(static_cast<uint32_t>(GetExtData(sis::SR12_EXT_HORIZONTAL))));
}

unsigned int GetHSyncStart() {
  const unsigned chars = static_cast<unsigned>(GetCrtcData(vga::CR04_HSYNC_START));
  return (chars << PIXELS_PER_CHAR_SHIFT) + static_cast<unsigned>(GetHorizontalSkew());
}

// The sync end keeps five bits of its character position (CR05 bits 4:0): the
// pulse lasts 1 to 32 characters and ends on a character boundary.
unsigned int GetHSyncEnd() {
  const uint32_t start = GetHSyncStart() >> PIXELS_PER_CHAR_SHIFT;
  const uint32_t low = vga::CR05_HSYNC_END_LOW.get(static_cast<uint32_t>(GetCrtcData(vga::CR05_HSYNC_END)));
  return firstAfterWithLowBits(start, low, vga::CR05_HSYNC_END_LOW.max) << PIXELS_PER_CHAR_SHIFT;
}

void SetHBlankEndExtBit(unsigned int blankEnd) {
  const uint32_t chars = blankEnd >> PIXELS_PER_CHAR_SHIFT;
  const uint32_t sr12 = static_cast<uint32_t>(GetExtData(sis::SR12_EXT_HORIZONTAL));
  SetExtData(sis::SR12_EXT_HORIZONTAL,
             static_cast<int>(sis::SR12_HBLANK_END_B6.put(sr12, chars >> HBLANK_END_KEPT_BITS.width)));
}

void SetHorizontalSkew(int skew) {
  LOWSCAN_LOG("sis6326: misc->hskew.. %d\n", skew);
  const uint32_t sr12 = static_cast<uint32_t>(GetExtData(sis::SR12_EXT_HORIZONTAL));
  // Two's complement low bits: a negative or oversized skew keeps its low three bits.
  SetExtData(sis::SR12_EXT_HORIZONTAL, static_cast<int>(sis::SR12_HSKEW.put(sr12, static_cast<uint32_t>(skew))));
}

void SetHSyncStart(unsigned int position) {
  SetHorizontalSkew(static_cast<int>(position & sis::SR12_HSKEW.max));
  SetCrtcData(vga::CR04_HSYNC_START, static_cast<int>(WHOLE_REGISTER.put(0, position >> PIXELS_PER_CHAR_SHIFT)));
}

void SetHSyncEnd(unsigned int position) {
  const uint32_t cr05 = static_cast<uint32_t>(GetCrtcData(vga::CR05_HSYNC_END));
  SetCrtcData(vga::CR05_HSYNC_END,
              static_cast<int>(vga::CR05_HSYNC_END_LOW.put(cr05, position >> PIXELS_PER_CHAR_SHIFT)));
}

// A mode table programs only the standard registers; extension bits left by
// an earlier mode would otherwise stretch its timing. The skew stays: the mode
// set writes it afterwards, and the line pitch in SR0A 7:4 belongs to the
// memory layout.
void SiS6326ClearExtHorzVertRegister() {
  uint32_t sr12 = static_cast<uint32_t>(GetExtData(sis::SR12_EXT_HORIZONTAL));
  sr12 = sis::SR12_HBLANK_END_B6.put<0>(sis::SR12_EXT_HORIZONTAL_BITS.put<0>(sr12));
  SetExtData(sis::SR12_EXT_HORIZONTAL, static_cast<int>(sr12));
  const uint32_t sr0a = static_cast<uint32_t>(GetExtData(sis::SR0A_EXT_OVERFLOW));
  SetExtData(sis::SR0A_EXT_OVERFLOW, static_cast<int>(sis::SR0A_EXT_VERTICAL_BITS.put<0>(sr0a)));
}

// Misc Output is written at one port and read back at another; its low bits
// (clock select among them) must survive a polarity change.
void SetHVPolarity(int hpolarity, int vpolarity) {
  uint32_t misc = static_cast<uint32_t>(_in(vga::MISC_READ));
  misc = vga::MISC_HSYNC_NEGATIVE.put(misc, hpolarity != 0);
  misc = vga::MISC_VSYNC_NEGATIVE.put(misc, vpolarity != 0);
  _out(vga::MISC_WRITE, static_cast<int>(misc));
}

}  // namespace lowscan
