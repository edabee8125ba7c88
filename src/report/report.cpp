// The timing report: the clocks and CRT timing read back from the chip, and
// the four memory-controller and FIFO threshold tuning changes.
//
// A getter that feeds only a log line is an argument of LOWSCAN_LOG, so it
// runs only with a log. The clock readbacks, the rate arithmetic, the Misc
// Output read, the interlace read and the tuning run whether or not there is
// a log.
#include <cstdint>

#include "clock/clock.h"
#include "crtc/crtc.h"
#include "entry/log.h"
#include "hw/hw.h"
#include "lowscan/sis.h"
#include "lowscan/vga.h"
#include "report/report.h"
#include "sis6326.h"

namespace lowscan {

namespace {

// FIFO thresholds the tuning puts in place. A CRT/CPU low threshold below 2
// risks display noise (real cards hold 3 and 5); the high one stays at least
// three above it.
constexpr uint32_t TUNED_HIGH_THRESHOLD = 7;
constexpr uint32_t TUNED_LOW_THRESHOLD = 2;
static_assert(TUNED_HIGH_THRESHOLD >= TUNED_LOW_THRESHOLD + 3);

// Zero-wait applies to PCI burst writes, so burst write mode (SR26 bit 5)
// goes on first, where it is not on already.
void tunePciBurstZeroWait() {
  const uint32_t sr26 = GetExtData(sis::SR26_PCI_BUS);
  if (!sis::SR26_PCI_BURST_WRITE.get(sr26))
    SetExtData(sis::SR26_PCI_BUS, sis::SR26_PCI_BURST_WRITE.put<1>(sr26));
  const uint32_t sr35 = GetExtData(sis::SR35_PCI_CONTROL);
  if (sis::SR35_PCI_BURST_ZERO_WAIT.get(sr35)) return;
  SetExtData(sis::SR35_PCI_CONTROL, sis::SR35_PCI_BURST_ZERO_WAIT.put<1>(sr35));
  LOWSCAN_LOG("sis6326: PCI Burst write zero-wait enabled\n");
}

// Written even when the field already holds the tuned value.
void tuneHighThreshold() {
  const uint32_t sr09 = GetExtData(sis::SR09_THRESHOLD_HIGH);
  const uint32_t old = sis::SR09_HIGH_THRESHOLD.get(sr09);
  SetExtData(sis::SR09_THRESHOLD_HIGH, sis::SR09_HIGH_THRESHOLD.put<TUNED_HIGH_THRESHOLD>(sr09));
  LOWSCAN_LOG("sis6326: Threshold High %d -> %d\n", static_cast<int>(old),
              static_cast<int>(TUNED_HIGH_THRESHOLD));
}

void tuneLowThreshold() {
  const uint32_t sr08 = GetExtData(sis::SR08_THRESHOLD_LOW);
  const uint32_t old = sis::SR08_LOW_THRESHOLD.get(sr08);
  SetExtData(sis::SR08_THRESHOLD_LOW, sis::SR08_LOW_THRESHOLD.put<TUNED_LOW_THRESHOLD>(sr08));
  LOWSCAN_LOG("sis6326: Threshold Low %d -> %d\n", static_cast<int>(old),
              static_cast<int>(TUNED_LOW_THRESHOLD));
}

// Setting the bit enables one-cycle writes; clear, the DRAM controller writes
// in two cycles.
void tuneDramOneCycleWrite() {
  const uint32_t sr34 = GetExtData(sis::SR34_DRAM_CONTROL);
  if (sis::SR34_ONE_CYCLE_WRITE.get(sr34)) return;
  SetExtData(sis::SR34_DRAM_CONTROL, sis::SR34_ONE_CYCLE_WRITE.put<1>(sr34));
  LOWSCAN_LOG("sis6326: DRAM controller one cycle write enable\n");
}

}  // namespace

void PrintCLK(const ClockInfo* info) {
  LOWSCAN_LOG("sis6326: denumerator.. %d\n", static_cast<int>(info->denominator));
  LOWSCAN_LOG("sis6326: postscaler... %d\n", static_cast<int>(info->postscaler));
  LOWSCAN_LOG("sis6326: divider...... %d\n", static_cast<int>(info->divider));
  LOWSCAN_LOG("sis6326: numerator.... %d\n", static_cast<int>(info->numerator));
  LOWSCAN_LOG("sis6326: clocksel..... ");
  if (info->clocksel == CLOCK_REFERENCE_MHZ)
    LOWSCAN_LOG("internal\n");
  else
    LOWSCAN_LOG("%f MHz Mode\n", info->clocksel);
  LOWSCAN_LOG("sis6326: .... %.2f MHz\n", info->mhz);
}

void sis6326info() {
  ClockInfo clock{};

  LOWSCAN_LOG("sis6326: MCLK:\n");
  GetMCLK(&clock);
  LOWSCAN_LOG("sis6326: .... %.2f MHz\n", clock.mhz);

  LOWSCAN_LOG("sis6326: VCLK:\n");
  GetVCLK(&clock);
  PrintCLK(&clock);

  const int divisor = GetSeqDivider();
  const double dotClock = clock.mhz / divisor;
  LOWSCAN_LOG("sis6326: SeqDivider... %d\n", GetSeqDivider());
  LOWSCAN_LOG("sis6326: DotClock..... %.2f MHz\n", dotClock);

  LOWSCAN_LOG("sis6326: HTotal....... %d\n", GetHTotal());
  LOWSCAN_LOG("sis6326: HDispEnd..... %d\n", GetHDispEnd());
  LOWSCAN_LOG("sis6326: HBlankStart.. %d\n", static_cast<int>(GetHBlankStart()));
  LOWSCAN_LOG("sis6326: HSyncStart... %d\n", static_cast<int>(GetHSyncStart()));
  LOWSCAN_LOG("sis6326: HSyncEnd..... %d\n", static_cast<int>(GetHSyncEnd()));
  LOWSCAN_LOG("sis6326: HBlankEnd.... %d\n", static_cast<int>(GetHBlankEnd()));
  LOWSCAN_LOG("sis6326: HSkew........ %d\n", GetHorizontalSkew());
  LOWSCAN_LOG("sis6326: VTotal....... %d\n", GetVTotal());
  LOWSCAN_LOG("sis6326: VDispEnd..... %d\n", GetVDispEnd());
  LOWSCAN_LOG("sis6326: VBlankStart.. %d\n", static_cast<int>(GetVBlankStart()));
  LOWSCAN_LOG("sis6326: VSyncStart... %d\n", static_cast<int>(GetVSyncStart()));
  LOWSCAN_LOG("sis6326: VSyncEnd..... %d\n", static_cast<int>(GetVSyncEnd()));
  LOWSCAN_LOG("sis6326: VBlankEnd.... %d\n", static_cast<int>(GetVBlankEnd()));

  // Read afresh rather than taken from the lines above, which may not have run.
  // Neither total can be 0, and a dot clock of 0 gives rates of 0.
  const int h = GetHTotal();
  const int v = GetVTotal();
  const double lineRate = dotClock * 1000.0 / h;
  const double fieldRate = dotClock * 1000.0 * 1000.0 / h / v;
  LOWSCAN_LOG("sis6326: Horz......... %.2f KHz\n", lineRate);
  LOWSCAN_LOG("sis6326: Vert......... %.2f Hz\n", fieldRate);

  const uint32_t misc = _in(vga::MISC_READ);
  if (vga::MISC_HSYNC_NEGATIVE.get(misc)) {
    LOWSCAN_LOG("sis6326: HorzSync..... Negative (High -> Low)\n");
  } else {
    LOWSCAN_LOG("sis6326: HorzSync..... Positive (Low  -> High)\n");
  }
  if (vga::MISC_VSYNC_NEGATIVE.get(misc)) {
    LOWSCAN_LOG("sis6326: VertSync..... Negative (High -> Low)\n");
  } else {
    LOWSCAN_LOG("sis6326: VertSync..... Positive (Low  -> High)\n");
  }

  if (GetInterlace()) {
    LOWSCAN_LOG("sis6326: interlaced mode\n");
  } else {
    LOWSCAN_LOG("sis6326: non interlaced mode\n");
  }
  LOWSCAN_LOG("sis6326: %d byte(s) per pixel\n", GetBytePerPixel());
  LOWSCAN_LOG("sis6326: Line Offset %d\n", GetBytePerLine());
  LOWSCAN_LOG("sis6326: Screen Start 0x%08x\n", static_cast<unsigned>(GetScreenStartAddress()));

  if (SiS6326_Enable_PCI_burst_write_zero_wait) tunePciBurstZeroWait();
  if (SiS6326_ThresholdHigh_flag) tuneHighThreshold();
  if (SiS6326_ThresholdLow_flag) tuneLowThreshold();
  if (SiS6326_DRAM_controller_one_cycle_write_enable) tuneDramOneCycleWrite();
}

}  // namespace lowscan
