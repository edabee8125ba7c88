// Doubles that come from outside the library: whether one is a number at all,
// and the tolerance every monitor check and the generator work with.
#ifndef LOWSCAN_MONITOR_NUMBERS_H
#define LOWSCAN_MONITOR_NUMBERS_H

#include <bit>
#include <cstdint>

#include "sis6326_monitor.h"

namespace lowscan {

// Neither NaN nor an infinity: the exponent field of an IEEE 754 double is
// not all ones. Told by the bits, not by a comparison: std::isfinite compiles
// to an x87 compare, and an x87 emulation (DOSBox's) may order a NaN against
// a number. Every guard on a double handed in uses this before it compares.
constexpr uint64_t DOUBLE_EXPONENT = 0x7FF0000000000000u;
constexpr bool Finite(double v) { return (std::bit_cast<uint64_t>(v) & DOUBLE_EXPONENT) != DOUBLE_EXPONENT; }

// A tolerance in per cent: a NaN or a negative one is 0 (strict), one above
// the most a tolerance can be is that most.
constexpr double LimitedTolerance(double percent) {
  // +infinity is above the most; NaN and -infinity are strict.
  if (!Finite(percent)) return std::bit_cast<uint64_t>(percent) == DOUBLE_EXPONENT ? SIS6326_MONITOR_MAX_TOLERANCE : 0;
  if (percent <= 0) return 0;
  return percent < SIS6326_MONITOR_MAX_TOLERANCE ? percent : SIS6326_MONITOR_MAX_TOLERANCE;
}

}  // namespace lowscan

#endif
