// Programming the internal video clock synthesizer (register set 0) and
// choosing which register set SR2A/SR2B address.
#include <cstdint>

#include "clock/clock.h"
#include "hw/hw.h"
#include "lowscan/sis.h"
#include "lowscan/vga.h"
#include "lowscan/platform.h"

namespace lowscan {

namespace {

// The synthesizer needs time to lock after SR2B is written. The wait is a
// fixed count of Input Status 1 reads, so its length follows the bus speed.
constexpr int SETTLE_PASSES = 0x10000;
constexpr int SETTLE_READS_PER_PASS = 8;

// Divisors past the table have no encoding; they fall back to code 0 like the
// table's own holes rather than reading beyond it.
uint8_t postScalerCode(uint8_t postscaler) {
  return postscaler < PostScalarTable.size() ? PostScalarTable[postscaler] : 0;
}

}  // namespace

void SettleInternalClock() {
  // Straight to the platform: the wait must be nothing but these reads.
  Platform& bus = platform();
  for (int pass = 0; pass < SETTLE_PASSES; ++pass)
    for (int read = 0; read < SETTLE_READS_PER_PASS; ++read) (void)bus.inportb(vga::INPUT_STATUS_1);
}

void RegisterSelect(int code) {
  const int sr38 = GetExtData(sis::SR38_CLOCK_SELECT);
  SetExtData(sis::SR38_CLOCK_SELECT, sis::SR38_CLOCK_REGISTER_SET.put(sr38, static_cast<uint32_t>(code)));
}

void SetClockRegisterInternal() {
  const int misc = _in(vga::MISC_READ);
  _out(vga::MISC_WRITE, vga::MISC_CLOCK_SELECT.put<vga::MISC_CLOCK_SELECT_INTERNAL>(misc));
  RegisterSelect(CLOCK_INTERNAL);
}

void ProgramInternalClock(uint8_t denominator, uint8_t postscaler, uint8_t divider, uint8_t numerator,
                          uint8_t seqdivider) {
  // Register set 0 must be selected before SR2A/SR2B are written.
  SetClockRegisterInternal();

  SetSeqData(sis::SR01_CLOCKING_MODE, seqdivider == 2 ? sis::SR01_SEQ_DIVIDER_2 : sis::SR01_SEQ_DIVIDER_1);

  // The fields hold value - 1 in 8-bit arithmetic: 0 wraps to the field's maximum.
  SetExtData(sis::SR2A_VCLK_NUMERATOR,
             sis::SR2A_VCLK_DIVIDER.prep(divider != 1) |
                 sis::SR2A_VCLK_NUMERATOR_M1.prep(static_cast<uint8_t>(numerator - 1)));

  const int sr13 = GetExtData(sis::SR13_EXT_CLOCK);
  SetExtData(sis::SR13_EXT_CLOCK, sis::SR13_VCLK_POST_HIGH.put(sr13, PostScalerHighBit(postscaler)));

  // Bit 7 is written 0.
  SetExtData(sis::SR2B_VCLK_DENOMINATOR,
             sis::SR2B_VCLK_POST.prep(postScalerCode(postscaler)) |
                 sis::SR2B_VCLK_DENOMINATOR_M1.prep(static_cast<uint8_t>(denominator - 1)));
}

int SetInternalClock(uint8_t denominator, uint8_t postscaler, uint8_t divider, uint8_t numerator,
                     uint8_t seqdivider) {
  ProgramInternalClock(denominator, postscaler, divider, numerator, seqdivider);
  SettleInternalClock();
  return 0;
}

}  // namespace lowscan
