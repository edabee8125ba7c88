// The video clock synthesizer: programming it from a mode's clock parameters,
// and reading the memory and video clocks back as frequencies.
//
//   VCLK = 14.318 MHz x numerator / denominator x divider / postscaler
//   dot clock = VCLK / seqdivider
#ifndef LOWSCAN_CLOCK_CLOCK_H
#define LOWSCAN_CLOCK_CLOCK_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "lowscan/sis.h"

namespace lowscan {

// Clock selection codes: which source drives the pixels.
enum ClockSelection : int {
  CLOCK_INTERNAL = 0,   // the programmable synthesizer
  CLOCK_FIXED_25 = 1,   // 25.175 MHz
  CLOCK_FIXED_28 = 2,   // 28.322 MHz
  CLOCK_UNKNOWN = 255,  // Misc Output names no source
};

inline constexpr double CLOCK_REFERENCE_MHZ = 14.318;
// The crystal itself (sis::CRYSTAL_MHZ). The readback and its report have
// always used the rounded figure above; a clock fit has to know what the
// synthesizer really makes, so it uses this one.
inline constexpr double CLOCK_CRYSTAL_MHZ = sis::CRYSTAL_MHZ;
inline constexpr double CLOCK_FIXED_25_MHZ = 25.175;
inline constexpr double CLOCK_FIXED_28_MHZ = 28.322;

// One clock as read back from the synthesizer registers.
struct ClockInfo {
  uint32_t numerator;    // 1..128
  uint32_t denominator;  // 1..32
  uint32_t divider;      // 1 or 2
  uint32_t postscaler;   // 1, 2, 3, 4, 6, 8; 0 for the two codes that name no divisor
  double clocksel;       // MHz of the selected source; 0.0 when undecodable
  double fref;           // 14.318
  double mhz;            // CalcCLK
};

// The post-scaler, written once (sis::POST_SCALER): its high bit and two-bit
// code to the divisor. Readback, programming and the clock fit all take the
// post-scaler from here, and the chip probe from the same table.
inline constexpr const int32_t (&post_scale_table)[8] = sis::POST_SCALER;
inline constexpr int POST_SCALE_CODES = 4;  // two bits of code for each high bit

namespace postscaler_detail {
constexpr std::array<uint8_t, 9> codes() {
  std::array<uint8_t, 9> code{};
  for (int i = 0; i < 8; ++i)
    if (post_scale_table[i] != 0) code[std::size_t(post_scale_table[i])] = uint8_t(i % POST_SCALE_CODES);
  return code;
}
constexpr std::array<int, 6> divisors() {
  std::array<int, 6> d{};
  std::size_t n = 0;
  for (int32_t v : post_scale_table)
    if (v != 0) d[n++] = int(v);
  return d;
}
}  // namespace postscaler_detail

// The inverse, divisor 0..8 to the two-bit code; divisors no entry names
// (0, 5, 7) encode as 0.
inline constexpr std::array<uint8_t, 9> PostScalarTable = postscaler_detail::codes();
// The divisors the post-scaler has, in the table's order: 1, 2, 3, 4, 6, 8.
inline constexpr std::array<int, 6> POST_SCALER_DIVISORS = postscaler_detail::divisors();

// Whether a divisor needs the high bit: it sits in the table's upper half
// (whose holes name no divisor, so 0 does not).
constexpr bool PostScalerHighBit(int divisor) {
  if (divisor == 0) return false;
  for (int i = POST_SCALE_CODES; i < 8; ++i)
    if (post_scale_table[i] == divisor) return true;
  return false;
}

// The two directions agree: every divisor the table names goes back to its
// own entry, and every entry a divisor encodes to names that divisor.
constexpr bool PostScalerTablesAreInverse() {
  for (int i = 0; i < 8; ++i) {
    const int d = int(post_scale_table[i]);
    if (d == 0) continue;
    if (int(PostScalerHighBit(d)) * POST_SCALE_CODES + PostScalarTable[std::size_t(d)] != i) return false;
  }
  for (int d : POST_SCALER_DIVISORS)
    if (post_scale_table[int(PostScalerHighBit(d)) * POST_SCALE_CODES + PostScalarTable[std::size_t(d)]] != d)
      return false;
  return true;
}
static_assert(PostScalerTablesAreInverse());

// Readback
double CalcCLK(const ClockInfo* info);
void GetMCLK(ClockInfo* info);
void GetVCLK(ClockInfo* info);  // selects the source's clock register set in SR38, then puts SR38 back
double GetClockSel(int code);
int GetClockRegisterSelection();  // may print "unknown clock\n" on standard output
int GetSeqDivider();

// Programming. SetInternalClock is the register writes of
// ProgramInternalClock, then the settle delay of SettleInternalClock: the
// mode set runs the two apart, so that the delay's 524,288 reads of Input
// Status 1 run with interrupts as its caller has them.
int SetInternalClock(uint8_t denominator, uint8_t postscaler, uint8_t divider, uint8_t numerator,
                     uint8_t seqdivider);
void ProgramInternalClock(uint8_t denominator, uint8_t postscaler, uint8_t divider, uint8_t numerator,
                          uint8_t seqdivider);
void SettleInternalClock();
void SetClockRegisterInternal();
void RegisterSelect(int code);

}  // namespace lowscan

#endif
