// Read before every C++ source of a build with cmake/djgpp.cmake. DJGPP's
// libstdc++ may be built without the C99 part of <cmath> (then
// _GLIBCXX_USE_C99_MATH_TR1 is not defined): its C library's <math.h> has
// these functions, but std does not name them. This names them there, so
// that std::lround and the rest compile as on any other target.
#ifndef LOWSCAN_DJGPP_CMATH_H
#define LOWSCAN_DJGPP_CMATH_H

#ifdef __cplusplus
#include <math.h>

#include <cmath>

#if defined(__DJGPP__) && !defined(_GLIBCXX_USE_C99_MATH_TR1)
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

#endif
