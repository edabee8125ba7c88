// The video clock synthesizer: programming it from a mode's clock parameters,
// and reading the memory and video clocks back as frequencies.
//
//   VCLK = 14.318 MHz x numerator / denominator x divider / postscaler
//   dot clock = VCLK / seqdivider
#ifndef LOWSCAN_CLOCK_CLOCK_H
#define LOWSCAN_CLOCK_CLOCK_H

#include <cstdint>

namespace lowscan {

// Clock selection codes: which source drives the pixels.
enum ClockSelection : int {
  CLOCK_INTERNAL = 0,   // the programmable synthesizer
  CLOCK_FIXED_25 = 1,   // 25.175 MHz
  CLOCK_FIXED_28 = 2,   // 28.322 MHz
  CLOCK_UNKNOWN = 255,  // Misc Output names no source
};

inline constexpr double CLOCK_REFERENCE_MHZ = 14.318;
// The crystal itself (four times the 3.579545 MHz colour subcarrier). The
// readback and its report have always used the rounded figure above; a clock
// fit has to know what the synthesizer really makes, so it uses this one.
inline constexpr double CLOCK_CRYSTAL_MHZ = 14.31818;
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

// Post-scaler register bits (high bit, two-bit code) to divisor.
extern const int32_t post_scale_table[8];
// Post-scaler divisor 0..8 to the two-bit code of SR2B bits 6:5.
extern const uint8_t PostScalarTable[9];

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
