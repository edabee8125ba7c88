// Reading the memory and video clocks back from the synthesizer registers.
#include <cstdint>
#include <cstdio>

#include "clock/clock.h"
#include "entry/log.h"
#include "hw/hw.h"
#include "lowscan/sis.h"
#include "lowscan/vga.h"

namespace lowscan {

namespace {

// Misc Output bits 3:2 to the clock selection code; 10 names no source.
constexpr uint8_t CLOCK_SOURCE_OF_MISC[4] = {CLOCK_FIXED_25, CLOCK_FIXED_28, CLOCK_UNKNOWN, CLOCK_INTERNAL};
static_assert(CLOCK_SOURCE_OF_MISC[vga::MISC_CLOCK_SELECT_INTERNAL] == CLOCK_INTERNAL);

uint32_t postScaler(uint32_t highBit, uint32_t code) {
  return uint32_t(post_scale_table[highBit * POST_SCALE_CODES + code]);
}

}  // namespace

double CalcCLK(const ClockInfo* info) {
  // A post-scaler code that names no divisor gives no clock; report none
  // rather than dividing by zero. The denominator is a field plus one when
  // read back, but a caller-filled record may hold anything.
  if (info->postscaler == 0 || info->denominator == 0) return 0.0;
  const double ratio = static_cast<double>(info->numerator) / static_cast<double>(info->denominator);
  const double scale = static_cast<double>(info->divider) / static_cast<double>(info->postscaler);
  return info->fref * ratio * scale;
}

void GetMCLK(ClockInfo* info) {
  info->fref = CLOCK_REFERENCE_MHZ;
  info->clocksel = CLOCK_REFERENCE_MHZ;
  const uint32_t sr13 = GetSeqData(sis::SR13_EXT_CLOCK);
  const uint32_t sr29 = GetSeqData(sis::SR29_MCLK_DENOMINATOR);
  info->postscaler = postScaler(sis::SR13_MCLK_POST_HIGH.get(sr13), sis::SR29_MCLK_POST.get(sr29));
  info->denominator = sis::SR29_MCLK_DENOMINATOR_M1.get(sr29) + 1;
  const uint32_t sr28 = GetSeqData(sis::SR28_MCLK_NUMERATOR);
  info->divider = sis::SR28_MCLK_DIVIDER.get(sr28) ? 2 : 1;
  info->numerator = sis::SR28_MCLK_NUMERATOR_M1.get(sr28) + 1;
  info->mhz = CalcCLK(info);
}

void GetVCLK(ClockInfo* info) {
  const int code = GetClockRegisterSelection();
  info->fref = CLOCK_REFERENCE_MHZ;
  info->clocksel = GetClockSel(code);
  // SR13/SR2A/SR2B show the register set of the source in use once SR38
  // selects it; SR38 is put back as found afterwards, so that whatever reads
  // SR13 next (the memory clock's post-scaler bit) reads it where it was.
  const int found = GetExtData(sis::SR38_CLOCK_SELECT);
  const int selected =
      static_cast<int>(sis::SR38_CLOCK_REGISTER_SET.put(static_cast<uint32_t>(found), static_cast<uint32_t>(code)));
  SetExtData(sis::SR38_CLOCK_SELECT, selected);
  const uint32_t sr13 = GetSeqData(sis::SR13_EXT_CLOCK);
  const uint32_t sr2b = GetSeqData(sis::SR2B_VCLK_DENOMINATOR);
  info->postscaler = postScaler(sis::SR13_VCLK_POST_HIGH.get(sr13), sis::SR2B_VCLK_POST.get(sr2b));
  info->denominator = sis::SR2B_VCLK_DENOMINATOR_M1.get(sr2b) + 1;
  const uint32_t sr2a = GetSeqData(sis::SR2A_VCLK_NUMERATOR);
  info->divider = sis::SR2A_VCLK_DIVIDER.get(sr2a) ? 2 : 1;
  info->numerator = sis::SR2A_VCLK_NUMERATOR_M1.get(sr2a) + 1;
  info->mhz = CalcCLK(info);
  if (selected != found) SetExtData(sis::SR38_CLOCK_SELECT, found);
}

double GetClockSel(int code) {
  switch (code) {
    case CLOCK_INTERNAL:
      return CLOCK_REFERENCE_MHZ;
    case CLOCK_FIXED_25:
      return CLOCK_FIXED_25_MHZ;
    case CLOCK_FIXED_28:
      return CLOCK_FIXED_28_MHZ;
    default:
      return 0.0;
  }
}

int GetClockRegisterSelection() {
  const int code = CLOCK_SOURCE_OF_MISC[vga::MISC_CLOCK_SELECT.get(_in(vga::MISC_READ))];
  // The console line, held with the log while the mode set masks interrupts.
  if (code == CLOCK_UNKNOWN) writeLine(stdout, "unknown clock\n");
  return code;
}

int GetSeqDivider() { return sis::SR01_DOT_CLOCK_HALF.get(GetSeqData(sis::SR01_CLOCKING_MODE)) ? 2 : 1; }

}  // namespace lowscan
