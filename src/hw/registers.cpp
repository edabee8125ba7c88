// Port I/O, the indexed register files and the register-table writer.
#include <cstdint>

#include "hw/hw.h"
#include "lowscan/vga.h"
#include "lowscan/platform.h"

namespace lowscan {

void _out(int port, int byte) {
  platform().outportb(static_cast<uint16_t>(port), static_cast<uint8_t>(byte));
}

int _in(int port) { return platform().inportb(static_cast<uint16_t>(port)); }

namespace {

void setIndexed(uint16_t indexPort, uint16_t dataPort, int index, int data) {
  _out(indexPort, index);
  _out(dataPort, data);
}

int getIndexed(uint16_t indexPort, uint16_t dataPort, int index) {
  _out(indexPort, index);
  return _in(dataPort);
}

// Reading Input Status 1 puts the attribute flip-flop in the index state.
void selectAttribute(int index) {
  _in(vga::INPUT_STATUS_1);
  _out(vga::ATTR_INDEX_DATA, index | vga::ATTR_PALETTE_ADDRESS_SOURCE);
}

}  // namespace

void SetSeqData(int index, int data) { setIndexed(vga::SEQ_INDEX, vga::SEQ_DATA, index, data); }
int GetSeqData(int index) { return getIndexed(vga::SEQ_INDEX, vga::SEQ_DATA, index); }
// The lock in SR05 is not looked at here; detectSiS6326 opens it beforehand.
void SetExtData(int index, int data) { SetSeqData(index, data); }
int GetExtData(int index) { return GetSeqData(index); }
void SetCrtcData(int index, int data) { setIndexed(vga::CRTC_INDEX, vga::CRTC_DATA, index, data); }
int GetCrtcData(int index) { return getIndexed(vga::CRTC_INDEX, vga::CRTC_DATA, index); }

void SetAtrbData(int index, int data) {
  selectAttribute(index);
  // The index write moved the flip-flop on, so the same port now takes the value.
  _out(vga::ATTR_INDEX_DATA, data);
}

int GetAtrbData(int index) {
  selectAttribute(index);
  return _in(vga::ATTR_DATA_READ);
}

// Masking the bit numbers with 31 keeps both shifts defined for any int. With target 0, targetBit
// 8, source 0x80 and sourceBit 7 the result is 0x100.
uint32_t BitMov(uint32_t target, int targetBit, uint32_t source, int sourceBit) {
  const uint32_t bit = (source >> (sourceBit & 31)) & 1u;
  const uint32_t at = 1u << (targetBit & 31);
  return bit ? (target | at) : (target & ~at);
}

}  // namespace lowscan

extern "C" {

void readyVgaRegs(void) {
  using namespace lowscan;
  const int cr11 = GetCrtcData(vga::CR11_VSYNC_END);
  // While the protect bit is set, writes to CR00-CR07 are ignored. The other CR11 bits go back as
  // read.
  SetCrtcData(vga::CR11_VSYNC_END, vga::CR11_PROTECT_CR0_CR7.put<0>(cr11));
}

void outReg(RegisterSetting setting) {
  using namespace lowscan;
  const uint16_t port = static_cast<uint16_t>(setting.port);
  switch (port) {
    // Index and data share this port, so the default pair of writes would send the value to the
    // wrong place; SetAtrbData resets the flip-flop first.
    case vga::ATTR_INDEX_DATA:
      SetAtrbData(setting.index, setting.value);
      break;
    // These ports have no index register, and setting.index is ignored.
    case vga::MISC_WRITE:
    case vga::PORT_3C3:
      _out(port, setting.value);
      break;
    default:  // an index port, its data port next to it
      _out(port, setting.index);
      _out(port + 1, setting.value);
      break;
  }
}

// Protection is lifted once, before the loop, so an entry that sets CR11 bit 7 shuts out any
// CR00-CR07 entries after it. A count of zero or less still lifts it.
void outRegArray(const RegisterSetting* table, int count) {
  readyVgaRegs();
  for (int i = 0; i < count; ++i) outReg(table[i]);
}

}  // extern "C"
