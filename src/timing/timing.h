// Modes of the host's own timing: what the modeline parser, the clock fit and
// the mode builder share. The public side is sis6326_timing.h.
#ifndef LOWSCAN_TIMING_TIMING_H
#define LOWSCAN_TIMING_TIMING_H

#include <cstddef>
#include <string_view>

#include "lowscan/driver.h"
#include "sis6326_timing.h"

namespace lowscan {

// Horizontal positions count in characters of CHAR_PIXELS (lowscan/driver.h).

// Writes one refusal line into error (when there is one) and returns 0, the
// public calls' refusal result.
[[gnu::format(printf, 3, 4)]] int Refuse(char* error, size_t size, const char* format, ...);

// ASCII letters compared in either case: flags, keywords and preset names.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// A plain decimal number (sign, digits, a point, an exponent), finite and in
// the range of a double; strtod alone would also take hex, inf and nan.
bool parseDecimal(std::string_view text, double& value);

// The orders every timing keeps: each display end above 0, each sync after its
// display end with a width of at least one, each total at least its sync end,
// a clock above 0. Refuses naming the first field out of order.
int CheckTimingOrder(const SiS6326Timing& timing, char* error, size_t size);

// Whether the registers the driver programs hold the timing, as
// SiS6326_BuildMode places it (its order checked first); refuses as it does.
int CheckTimingRegisters(const SiS6326Timing& timing, char* error, size_t size);

// The dot clock a synthesizer setting makes, computed one way everywhere so
// that a fit, its oracle and a readback agree to the last bit.
double ClockOf(int numerator, int denominator, int divider, int postscaler, int seqdivider);

// Whether the fit could choose this setting: every field in its register's
// range and both oscillator stages inside the catalogue's span.
bool ClockSettingInFitRange(int numerator, int denominator, int divider, int postscaler, int seqdivider);

}  // namespace lowscan

#endif
