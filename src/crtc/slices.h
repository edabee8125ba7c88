// A quantity that the chip spreads over several registers, described as data:
// a list of slices, each naming the register, the field in it and the lowest
// bit of the quantity that the field holds.
//
//   // vertical sync start: CR10 = bits 7:0, CR07 bit 2 = bit 8, CR07 bit 7 = bit 9
//   constexpr Slice VSYNC_START[] = {
//       sole(Crtc, CR10_VSYNC_START, WHOLE_REGISTER, 0),
//       part(Crtc, CR07_OVERFLOW, CR07_VSYNC_START_B8, 8),
//       part(Crtc, CR07_OVERFLOW, CR07_VSYNC_START_B9, 9)};
//   gather(VSYNC_START);        // reads CR10, CR07, CR07
//   scatter(VSYNC_START, 0x1F7); // writes CR10, reads CR07, writes CR07
//
// Gathering reads one register per slice, in list order. Scattering walks the
// list once: a run of slices in the same register becomes one write, preceded
// by one read when the register also holds other functions' bits. So the list
// order is the access order on the bus.
#ifndef LOWSCAN_CRTC_SLICES_H
#define LOWSCAN_CRTC_SLICES_H

#include <cstdint>
#include <span>

#include "lowscan/field.h"

namespace lowscan {

// All eight bits of a byte register.
inline constexpr Field<7, 0> WHOLE_REGISTER{};

enum class RegisterFile : uint8_t { Crtc, Seq };

struct Slice {
  RegisterFile file;
  uint8_t index;
  unsigned valueLo;  // bit of the quantity that the field's lowest bit holds
  uint32_t (*get)(uint32_t reg);
  uint32_t (*put)(uint32_t reg, uint32_t value);
  bool shared;       // other bits of the register belong elsewhere and are kept
};

// A field in a register that other functions share: written by read-modify-write.
template <unsigned Hi, unsigned Lo>
constexpr Slice part(RegisterFile file, uint8_t index, Field<Hi, Lo>, unsigned valueLo) {
  return {file, index, valueLo, &Field<Hi, Lo>::get, &Field<Hi, Lo>::put, true};
}

// A register that holds only this quantity: written without reading, bits
// outside the field as 0.
template <unsigned Hi, unsigned Lo>
constexpr Slice sole(RegisterFile file, uint8_t index, Field<Hi, Lo>, unsigned valueLo) {
  return {file, index, valueLo, &Field<Hi, Lo>::get, &Field<Hi, Lo>::put, false};
}

uint32_t gather(std::span<const Slice> slices);
// Bits of value that no slice holds are dropped.
void scatter(std::span<const Slice> slices, uint32_t value);
// The same placement into an image of one register file, indexed by register
// index, with no port access: for tables written to the chip later. Bits of
// the image outside the slices are kept.
void scatterInto(std::span<const Slice> slices, uint32_t value, uint8_t* image);

// The first position after start whose low bits (lowMask, a run of ones from
// bit 0) equal low: how the chip finds an end that its registers keep only as
// low bits. Ends between 1 and lowMask + 1 positions after start.
constexpr uint32_t firstAfterWithLowBits(uint32_t start, uint32_t low, uint32_t lowMask) {
  return start + 1 + ((low - (start + 1)) & lowMask);
}

}  // namespace lowscan

#endif
