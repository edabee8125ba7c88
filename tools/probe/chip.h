// The register reads of the chip probe, over any platform: byte ports, an
// indexed register read as its index write and the data read after it, the
// CRTC at 3D4h or 3B4h, Input Status 1 beside it, and the line counter.
// lowprobe reads the whole chip with it; lowmode reads the registers it is
// about to change with it too.
//
//   Chip chip(platform(), vga::CRTC_INDEX);
//   chip.indexed(vga::SEQ_INDEX, 0x05) == 0xA1;   (out 3C4 05, in 3C5)
#ifndef LOWSCAN_TOOLS_PROBE_CHIP_H
#define LOWSCAN_TOOLS_PROBE_CHIP_H

#include <cstdint>

#include "lowscan/vga.h"
#include "lowscan/platform.h"

namespace lowscan::probe {

class Chip {
 public:
  Chip(Platform& bus, uint16_t crtc) : bus_(bus), crtc_(crtc) {}
  uint8_t in(uint16_t port) { return bus_.inportb(port); }
  void out(uint16_t port, uint8_t value) { bus_.outportb(port, value); }
  uint8_t indexed(uint16_t indexPort, uint8_t index) {
    out(indexPort, index);
    return in(uint16_t(indexPort + 1));
  }
  uint8_t crtc(uint8_t index) { return indexed(crtc_, index); }
  uint16_t crtcPort() const { return crtc_; }
  uint16_t statusPort() const { return uint16_t(crtc_ + vga::INPUT_STATUS_1_FROM_CRTC_INDEX); }
  bool inRetrace() { return vga::IS1_VERTICAL_RETRACE.get(in(statusPort())) != 0; }
  // CR20 latches the line counter; CR1C and CR1D then hold it.
  int line() {
    crtc(vga::CR20_LINE_COUNTER_LATCH);
    const int low = crtc(vga::CR1C_LINE_COUNTER_LOW);
    return low | int(vga::CR1D_LINE_COUNTER_HIGH_BITS.get(crtc(vga::CR1D_LINE_COUNTER_HIGH))) << 8;
  }
  // Both counters from one CR20 latch: CR1B and CR1D bit 4 the character,
  // CR1C and CR1D bits 2:0 the line.
  void latch(int& line, int& column) {
    crtc(vga::CR20_LINE_COUNTER_LATCH);
    const int columnLow = crtc(vga::CR1B_COLUMN_COUNTER_LOW);
    const int lineLow = crtc(vga::CR1C_LINE_COUNTER_LOW);
    const uint8_t high = crtc(vga::CR1D_LINE_COUNTER_HIGH);
    line = lineLow | int(vga::CR1D_LINE_COUNTER_HIGH_BITS.get(high)) << 8;
    column = columnLow | int(vga::CR1D_COLUMN_COUNTER_B8.get(high)) << 8;
  }

 private:
  Platform& bus_;
  uint16_t crtc_;
};

}  // namespace lowscan::probe

#endif
