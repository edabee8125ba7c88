// Read before every source of the DOS test programs. DJGPP's libstdc++ is
// built without the C99 part of <cmath>: its C library's <math.h> has these
// functions, but std does not name them. The tests call them as std::.
#ifndef LOWSCAN_TESTS_DOS_CMATH_H
#define LOWSCAN_TESTS_DOS_CMATH_H

#ifdef __cplusplus
#include <math.h>

#include <cmath>

namespace std {
using ::acosh;
using ::asinh;
using ::atanh;
using ::cbrt;
using ::copysign;
using ::erf;
using ::erfc;
using ::exp2;
using ::expm1;
using ::hypot;
using ::ilogb;
using ::lgamma;
using ::llrint;
using ::llround;
using ::log1p;
using ::log2;
using ::logb;
using ::lrint;
using ::lround;
using ::nan;
using ::nextafter;
using ::remainder;
using ::rint;
using ::round;
using ::scalbn;
using ::trunc;
}  // namespace std
#endif

#endif
