// A bit field of an 8- or 32-bit register value, bits Hi..Lo inclusive, high
// bit first as a datasheet writes it. get() extracts the field, put() returns
// the register with the field replaced and every other bit kept.
//
//   constexpr Field<7, 5> SR12_HSKEW;
//   SR12_HSKEW.get(0xE3) == 7;
//   SR12_HSKEW.put(0xE3, 2) == 0x43;     // a computed value: its low 3 bits
//   SR12_HSKEW.put<2>(0xE3) == 0x43;     // a constant: checked when compiled
//   SR12_HSKEW.put<8>(0xE3);             // does not compile: 8 needs 4 bits
//
// A value the code knows when it is written goes in the checked form, so a
// constant too wide for its field is an error instead of silently cut.
#ifndef LOWSCAN_FIELD_H
#define LOWSCAN_FIELD_H

#include <cstdint>

namespace lowscan {

template <unsigned Hi, unsigned Lo>
struct Field {
  static_assert(Hi >= Lo && Hi < 32, "a field lies inside a 32-bit word, high bit first");
  static constexpr unsigned lo = Lo;
  static constexpr unsigned width = Hi - Lo + 1;
  static constexpr uint32_t max = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
  static constexpr uint32_t mask = max << Lo;

  static constexpr uint32_t get(uint32_t reg) { return (reg & mask) >> Lo; }
  // Only the low bits of value that fit the field reach it.
  static constexpr uint32_t put(uint32_t reg, uint32_t value) {
    return (reg & ~mask) | ((value << Lo) & mask);
  }
  static constexpr uint32_t prep(uint32_t value) { return (value << Lo) & mask; }

  template <uint32_t Value>
  static constexpr uint32_t put(uint32_t reg) {
    static_assert(Value <= max, "the constant does not fit the field");
    return put(reg, Value);
  }
  template <uint32_t Value>
  static constexpr uint32_t prep() {
    static_assert(Value <= max, "the constant does not fit the field");
    return prep(Value);
  }
};

template <unsigned N>
using Bit = Field<N, N>;

}  // namespace lowscan

#endif
