// Setting a low line-rate mode, and the reset that ends page flipping.
//
// A mode set is two steps: choosing a mode (a catalogue row found from the
// size settings, or a mode the host built from a timing of its own), then
// programming it. Both kinds of mode go through the one programming sequence
// below, so flipping, the sync wait and the reset treat them alike.
//
// The mode's CRTC table holds timing only: the start address, pitch and pixel
// format of the graphics mode the host set up stay in force. They are read
// back into the saved mode state, and only the start address is moved (by the
// offsets that centre the host's picture) before interlace is applied. Set
// again over a mode of ours, the host's start address and single pitch are
// the ones saved at the first set.
#include <cinttypes>
#include <cstdint>

#include "clock/clock.h"
#include "crtc/crtc.h"
#include "entry/log.h"
#include "lowscan/vga.h"
#include "lowscan/platform.h"
#include "modes/modes.h"
#include "report/report.h"
#include "sis6326.h"
#include "sis6326_timing.h"
#include "timing/timing.h"

namespace lowscan {

namespace {

// Whether the chip still shows the layout the last mode set left: the start
// address it wrote, the pixel size it found, and the host's pitch, single or
// as interlace doubled it. A host that set a mode of its own since then
// (through the BIOS, say) is taken at its new layout.
bool EarlierSetInForce(int32_t start, int32_t pixel, int32_t pitch) {
  if (BytePerPixel == 0) return false;  // no mode set yet: the state at start
  return start == ShownStartAddress && pixel == BytePerPixel &&
         (pitch == BytePerLine || pitch == StoredBytePerLine(static_cast<int>(uint32_t(BytePerLine) * 2)));
}

// Interrupts are masked only while registers are written, and the log is
// held meanwhile: no interrupt handler can come between an index and its
// data, and no file write runs with the timer and keyboard waiting.
bool maskForRegisters() {
  const bool enabled = platform().maskInterrupts();
  holdOutput();
  return enabled;
}

// As the caller had them: a caller that runs masked stays masked.
void restoreCallersInterrupts(bool enabled) {
  platform().restoreInterrupts(enabled);
  releaseOutput();
}

void ProgramMode(const RegisterSetting* scr, const ModeMisc& mode) {
  CalcOffset(&mode);

  const bool enabled = maskForRegisters();
  DisableGenerateSignal();

  SiS6326ClearExtHorzVertRegister();
  outRegArray(scr, CRTC_TABLE_ENTRIES);
  // The table sets the blank end's low six bits only; bit 6 lives in SR12.
  SetHBlankEndExtBit(GetHBlankEnd());
  SetHorizontalSkew(mode.hskew);
  SetHVPolarity(mode.hpolarity, mode.vpolarity);
  ProgramInternalClock(static_cast<uint8_t>(mode.denominator), static_cast<uint8_t>(mode.postscaler),
                       static_cast<uint8_t>(mode.divider), static_cast<uint8_t>(mode.numerator),
                       static_cast<uint8_t>(mode.seqdivider));
  // The synthesizer settles while signal generation is still off, so the
  // monitor never sees the clock lock; the half second of status reads runs
  // with interrupts as the caller has them, and the clock ticks on.
  restoreCallersInterrupts(enabled);
  SettleInternalClock();
  (void)maskForRegisters();

  // Centring as SetCenterX and SetCenterY do it, keeping what they read.
  ModeSync sync{1, {}, {}};
  if (center_x) {
    sync.h = ReadHSyncPositions();
    MoveHSync(sync.h, LimitCenterX(sync.h, center_x));
  }
  if (center_y) {
    sync.v = ReadVSyncPositions();
    MoveVSync(sync.v, LimitCenterY(sync.v, center_y));
  }

  LOWSCAN_LOG("sis6326: gfx_display_columns. %d\n", gfx_display_columns);
  LOWSCAN_LOG("sis6326: gfx_display_lines... %d\n", gfx_display_lines);
  LOWSCAN_LOG("sis6326: x................... %" PRId32 "\n", mode.width);
  LOWSCAN_LOG("sis6326: y................... %" PRId32 "\n", mode.height);

  const int32_t start = GetScreenStartAddress();
  const int32_t pixel = GetBytePerPixel();
  const int32_t pitch = GetBytePerLine();
  VSyncStartLine = static_cast<int32_t>(GetVSyncStart());
  // While a mode of ours is in force the registers hold the start address it
  // moved and, interlaced, the doubled pitch: the host's layout is the one
  // saved before, so that setting a mode again neither drifts nor doubles.
  if (!EarlierSetInForce(start, pixel, pitch)) {
    ScreenStartAddress = start;
    BytePerLine = pitch;
  }
  BytePerPixel = pixel;
  ModeSyncPositions = sync;
  const uint32_t shown = SetScreenStartAddress(PixelAddress(xoffset, yoffset));
  ShownStartAddress = static_cast<int32_t>(shown);
  SetInterlace(mode.interlace);

  EnableGenerateSignal();
  sis6326info();
  // The flip latch starts where the picture is: whichever of the two start
  // addresses the chip shows once flipping is on, it is this one, never a
  // stale flip address.
  SetFlipAddress(shown);
  EnableFlip();
  restoreCallersInterrupts(enabled);
}

}  // namespace

}  // namespace lowscan

extern "C" int setSiS6326_15KHz(void) {
  using namespace lowscan;
  if (info_only) {
    sis6326info();
    return 1;
  }
  const ModeListEntry* row = SelectMode();
  if (!row) return 0;
  ProgramMode(row->scr, *row->misc);
  return 1;
}

// A host may fill a record in by hand. Its CRTC table goes to the chip as
// it stands, with interrupts masked and the signal stopped, so it must hold
// the catalogue's timing registers and nothing else; and its clock must be
// one the fit could choose, so the synthesizer is kept to the settings known
// to lock.
extern "C" int SiS6326_CheckMode(const SiS6326Mode* mode, char* error, size_t error_size) {
  using namespace lowscan;
  for (int i = 0; i < CRTC_TABLE_ENTRIES; ++i) {
    const RegisterSetting& r = mode->crtc[i];
    if (r.port != vga::CRTC_INDEX || r.index != CRTC_TABLE_ORDER[i])
      return Refuse(error, error_size,
                    "CRTC table entry %d writes port %" PRIX32 "h index %02Xh, not CR%02X at %Xh "
                    "(a table writes CR00-CR09, CR10, CR11, CR12, CR15, CR16 in this order)",
                    i, r.port, r.index, CRTC_TABLE_ORDER[i], vga::CRTC_INDEX);
  }
  const ModeMisc& m = mode->misc;
  if (!ClockSettingInFitRange(m.numerator, m.denominator, m.divider, m.postscaler, m.seqdivider))
    return Refuse(error, error_size,
                  "clock setting numerator %" PRId32 ", denominator %" PRId32 ", divider %" PRId32
                  ", postscaler %" PRId32 ", seqdivider %" PRId32 ": not one the clock fit would choose",
                  m.numerator, m.denominator, m.divider, m.postscaler, m.seqdivider);
  return 1;
}

extern "C" int SiS6326_SetMode(const SiS6326Mode* mode) {
  using namespace lowscan;
  char why[SIS6326_TIMING_ERROR_SIZE];
  if (!SiS6326_CheckMode(mode, why, sizeof why)) {
    LOWSCAN_LOG("sis6326: mode refused: %s\n", why);
    return 0;
  }
  const ModeMisc& m = mode->misc;
  if (info_only) {
    sis6326info();
    return 1;
  }
  ProgramMode(mode->crtc, m);
  return 1;
}

extern "C" int SiS6326_SetTiming(const SiS6326Timing* timing, char* error, size_t error_size) {
  SiS6326Mode mode;
  if (!SiS6326_BuildMode(timing, &mode, error, error_size)) return 0;
  return SiS6326_SetMode(&mode);
}

extern "C" void resetSiS6326_15KHz(void) { lowscan::DisableFlip(); }
