// Gathering and scattering a quantity spread over several registers.
#include "crtc/slices.h"

#include <cstddef>

#include "hw/hw.h"

namespace lowscan {

namespace {

int readRegister(const Slice& s) {
  return s.file == RegisterFile::Crtc ? GetCrtcData(s.index) : GetExtData(s.index);
}

void writeRegister(const Slice& s, uint32_t value) {
  if (s.file == RegisterFile::Crtc)
    SetCrtcData(s.index, static_cast<int>(value));
  else
    SetExtData(s.index, static_cast<int>(value));
}

bool sameRegister(const Slice& a, const Slice& b) { return a.file == b.file && a.index == b.index; }

}  // namespace

// Reads once per slice, so VTOTAL reads CR07 twice; the pieces are ORed, so their value bits must
// not overlap.
uint32_t gather(std::span<const Slice> slices) {
  uint32_t value = 0;
  for (const Slice& s : slices)
    value |= s.get(static_cast<uint32_t>(readRegister(s))) << s.valueLo;
  return value;
}

void scatter(std::span<const Slice> slices, uint32_t value) {
  std::size_t i = 0;
  while (i < slices.size()) {
    const Slice& first = slices[i];
    // The run's first slice alone decides whether the old contents are kept as the base or the
    // register starts from 0.
    uint32_t reg = first.shared ? static_cast<uint32_t>(readRegister(first)) : 0;
    // Adjacent slices of one register share a single write: 0x300 through VTOTAL sets both CR07
    // bits together.
    for (; i < slices.size() && sameRegister(slices[i], first); ++i)
      reg = slices[i].put(reg, value >> slices[i].valueLo);
    writeRegister(first, reg);
  }
}

// Touches only memory. The slice's register file is ignored, so the list must stay within one file
// and the image must reach its highest index.
void scatterInto(std::span<const Slice> slices, uint32_t value, uint8_t* image) {
  for (const Slice& s : slices) image[s.index] = static_cast<uint8_t>(s.put(image[s.index], value >> s.valueLo));
}

}  // namespace lowscan
