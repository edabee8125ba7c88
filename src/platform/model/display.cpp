// Display memory, the DAC, real-mode memory and the scan-out glue: what the
// chip shows, from its registers (decoded by timing()), memory and palette.
//
// The DAC: 3C8h sets the index the next 3C9h writes go to, 3C7h the index
// reads come from; each 3C9h access takes red, green, blue in turn (six bits
// kept), then moves to the next entry. 3C6h masks every 8-bit pixel before
// the palette. At power-on the DAC holds the BIOS palette: index bits 7-5
// red, 4-2 green, 1-0 blue, each scaled to six bits.
#include <algorithm>
#include <cstring>

#include "chip.h"
#include "registers.h"
#include "scanout.h"

namespace lowscan {

using namespace sim;

namespace {

constexpr uint32_t REAL_MEMORY_BYTES = 1u << 20;
constexpr uint8_t DAC_SIX_BITS = 0x3F;
constexpr uint8_t DAC_STATE_READING = 0x03, DAC_STATE_WRITING = 0x00;
constexpr uint8_t AR11_OVERSCAN = 0x11;

// A component of the BIOS palette: `bits` bits of the index from `shift`, to six bits.
uint8_t biosComponent(unsigned index, int shift, int bits) {
  const unsigned max = (1u << bits) - 1;
  return uint8_t((((index >> shift) & max) * DAC_SIX_BITS + max / 2) / max);
}

// Six DAC bits to the eight of a frame, as the converter's full scale is.
uint32_t widen6(uint8_t v) { return uint32_t(v) << 2 | uint32_t(v) >> 4; }

}  // namespace

uint8_t* SiS6326Model::Chip::displayMemory() {
  if (memory.empty()) memory.assign(DISPLAY_MEMORY_BYTES, 0);
  return memory.data();
}

void SiS6326Model::Chip::resetDisplay() {
  std::vector<uint8_t>().swap(memory);
  std::vector<uint8_t>().swap(realMemory);
  loadBiosPalette();
  videoMode = 0x101;
  dacMask = 0xFF;
  dacWriteIndex = dacReadIndex = 0;
  dacWriteComponent = dacReadComponent = 0;
  dacReading = false;
}

void SiS6326Model::Chip::loadBiosPalette() {
  for (unsigned i = 0; i < 256; ++i) {
    dac[i][0] = biosComponent(i, 5, 3);
    dac[i][1] = biosComponent(i, 2, 3);
    dac[i][2] = biosComponent(i, 0, 2);
  }
}

uint8_t SiS6326Model::Chip::dacIn(uint16_t port) {
  switch (port) {
    case PORT_DAC_MASK:
      return dacMask;
    case PORT_DAC_READ_INDEX:
      return dacReading ? DAC_STATE_READING : DAC_STATE_WRITING;
    case PORT_DAC_WRITE_INDEX:
      return dacWriteIndex;
    default: {  // PORT_DAC_DATA
      const uint8_t v = dac[dacReadIndex][dacReadComponent];
      if (++dacReadComponent == 3) dacReadComponent = 0, ++dacReadIndex;
      return v;
    }
  }
}

void SiS6326Model::Chip::dacOut(uint16_t port, uint8_t value) {
  switch (port) {
    case PORT_DAC_MASK:
      dacMask = value;
      return;
    case PORT_DAC_READ_INDEX:
      dacReadIndex = value;
      dacReadComponent = 0;
      dacReading = true;
      return;
    case PORT_DAC_WRITE_INDEX:
      dacWriteIndex = value;
      dacWriteComponent = 0;
      dacReading = false;
      return;
    default:  // PORT_DAC_DATA
      dac[dacWriteIndex][dacWriteComponent] = value & DAC_SIX_BITS;
      if (++dacWriteComponent == 3) dacWriteComponent = 0, ++dacWriteIndex;
      return;
  }
}

uint8_t* SiS6326Model::Chip::realMemoryAt(uint32_t linear, uint32_t bytes) {
  if (!insideDisplayMemory(linear, bytes, REAL_MEMORY_BYTES)) return nullptr;
  if (realMemory.empty()) realMemory.assign(REAL_MEMORY_BYTES, 0);
  return realMemory.data() + linear;
}

ModelFrame SiS6326Model::Chip::scanOut(const ScanoutOptions& options) const {
  const ModelTiming t = timing();
  ScanoutInput in;
  in.h = {t.hTotal, t.hDispEnd, t.hBlankStart, t.hBlankEnd, t.hSyncStart, t.hSyncEnd};
  in.v = {t.vTotal, t.vDispEnd, t.vBlankStart, t.vBlankEnd, t.vSyncStart, t.vSyncEnd};
  in.interlaced = t.interlaced;
  in.scanDoubled = t.scanDoubled;
  in.signalOn = t.signalGenerated;
  in.pixelClockMHz = t.pixelClockMHz;
  in.startAddress = t.flipEnabled && showFlip ? t.flipAddress : t.startAddress;
  in.pitchBytes = uint32_t(t.pitchBytes);
  in.bytesPerPixel = t.bytesPerPixel;
  const uint8_t mode = seq[SR06_MODE];
  in.rgb555 = SR06_15BPP.get(mode) && !SR06_16BPP.get(mode);
  uint32_t palette[256];
  for (unsigned i = 0; i < 256; ++i) {
    const uint8_t* e = dac[i & dacMask];
    palette[i] = widen6(e[0]) << 16 | widen6(e[1]) << 8 | widen6(e[2]);
  }
  in.palette = palette;
  in.border = palette[attr[AR11_OVERSCAN]];
  // Memory never written reads as zeros.
  static const uint8_t UNWRITTEN = 0;
  in.memory = memory.empty() ? &UNWRITTEN : memory.data();
  in.memoryBytes = memory.empty() ? 1 : uint32_t(memory.size());
  return renderFrame(in, options);
}

// ---------------------------------------------------------------- public face

uint32_t SiS6326Model::mapDisplayMemory() {
  chip_->displayMemory();
  return DISPLAY_MEMORY_BYTES;
}

bool SiS6326Model::writeDisplayMemory(uint32_t offset, const uint8_t* data, uint32_t size) {
  if (!insideDisplayMemory(offset, size, DISPLAY_MEMORY_BYTES)) return false;
  if (size) std::memcpy(chip_->displayMemory() + offset, data, size);
  return true;
}

bool SiS6326Model::readDisplayMemory(uint32_t offset, uint8_t* data, uint32_t size) {
  if (!insideDisplayMemory(offset, size, DISPLAY_MEMORY_BYTES)) return false;
  if (size) std::memcpy(data, chip_->displayMemory() + offset, size);
  return true;
}

uint8_t SiS6326Model::dac(uint8_t index, int component) const {
  return chip_->dac[index][std::clamp(component, 0, 2)];
}

uint8_t SiS6326Model::dacMask() const { return chip_->dacMask; }

bool SiS6326Model::writeRealMemory(uint32_t linear, const uint8_t* data, uint32_t size) {
  uint8_t* at = chip_->realMemoryAt(linear, size);
  if (!at) return false;
  if (size) std::memcpy(at, data, size);
  return true;
}

bool SiS6326Model::readRealMemory(uint32_t linear, uint8_t* data, uint32_t size) const {
  if (!insideDisplayMemory(linear, size, REAL_MEMORY_BYTES)) return false;
  if (chip_->realMemory.empty())
    std::memset(data, 0, size);
  else if (size)
    std::memcpy(data, chip_->realMemory.data() + linear, size);
  return true;
}

namespace {
constexpr uint32_t REAL_MODE_BUFFER_BYTES = 4096;
constexpr uint32_t REAL_MODE_BUFFER = uint32_t(SiS6326Model::REAL_MODE_BUFFER_SEGMENT) * 16;
}  // namespace

uint32_t SiS6326Model::realModeBuffer(uint16_t& segment) {
  segment = REAL_MODE_BUFFER_SEGMENT;
  return REAL_MODE_BUFFER_BYTES;
}

bool SiS6326Model::writeRealModeBuffer(uint32_t offset, const uint8_t* data, uint32_t size) {
  return insideDisplayMemory(offset, size, REAL_MODE_BUFFER_BYTES) &&
         writeRealMemory(REAL_MODE_BUFFER + offset, data, size);
}

bool SiS6326Model::readRealModeBuffer(uint32_t offset, uint8_t* data, uint32_t size) {
  return insideDisplayMemory(offset, size, REAL_MODE_BUFFER_BYTES) &&
         readRealMemory(REAL_MODE_BUFFER + offset, data, size);
}

ModelFrame SiS6326Model::scanOut(const ScanoutOptions& options) const {
  return chip_->scanOut(options);
}

}  // namespace lowscan
