// Compiled by the tests, never linked: the checked constant forms of Field on
// a 3-bit field, with VALUE the constant and PUT or PREP the form. A VALUE of
// 7 must compile and give the right register; 8 must not compile.
#include <cstdint>

#include "lowscan/field.h"

namespace {

constexpr lowscan::Field<7, 5> THREE_BITS;
constexpr uint32_t OTHER_BITS = 0x1F;

#if defined(PUT)
static_assert(THREE_BITS.put<VALUE>(OTHER_BITS) == (OTHER_BITS | uint32_t(VALUE) << 5));
#elif defined(PREP)
static_assert(THREE_BITS.prep<VALUE>() == uint32_t(VALUE) << 5);
#else
#error "PUT or PREP selects the form"
#endif

}  // namespace
