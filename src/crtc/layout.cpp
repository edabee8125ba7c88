// Where the picture lies in display memory, signal generation, interlace and
// the page-flip registers.
//
// Start and flip addresses are 20-bit register values in units of 1, 2 or 4
// bytes (the address shift count): 4 in the chip's enhanced graphics modes,
// otherwise as the CRT controller's addressing mode says. The operations here
// deal in bytes; with 4-byte units the addresses reach 4 MiB. The line pitch is 12 bits of
// 8-byte units.
#include "crtc/crtc.h"
#include "crtc/slices.h"
#include "hw/hw.h"
#include "lowscan/sis.h"
#include "lowscan/vga.h"

namespace lowscan {

namespace {

using enum RegisterFile;

constexpr unsigned PITCH_UNIT_SHIFT = 3;  // 8 bytes

// CR0D = bits 7:0, CR0C = bits 15:8, SR27 bits 3:0 = bits 19:16. SR27's upper
// half belongs to other functions.
constexpr Slice START_ADDRESS[] = {
    sole(Crtc, vga::CR0D_START_LOW, WHOLE_REGISTER, 0),
    sole(Crtc, vga::CR0C_START_HIGH, WHOLE_REGISTER, 8),
    part(Seq, sis::SR27_EXT_START, sis::SR27_START_B19_16, 16),
};
// Every unit the three registers hold.
constexpr uint32_t START_ADDRESS_UNITS = (1u << sis::START_ADDRESS_BITS) - 1;
// SR30 = bits 7:0, SR31 = bits 15:8, SR32 bits 3:0 = bits 19:16 (upper half 0).
constexpr Slice FLIP_ADDRESS[] = {
    sole(Seq, sis::SR30_FLIP_ADDRESS_LOW, WHOLE_REGISTER, 0),
    sole(Seq, sis::SR31_FLIP_ADDRESS_MID, WHOLE_REGISTER, 8),
    sole(Seq, sis::SR32_FLIP_ADDRESS_HIGH, sis::SR32_FLIP_ADDRESS_B19_16, 16),
};
static_assert(FLIP_ADDRESS_BITS == 16 + sis::SR32_FLIP_ADDRESS_B19_16.width);
// CR13 = bits 7:0, SR0A bits 7:4 = bits 11:8; SR0A's low half holds the
// extended vertical bits.
constexpr Slice PITCH[] = {
    sole(Crtc, vga::CR13_OFFSET, WHOLE_REGISTER, 0),
    part(Seq, sis::SR0A_EXT_OVERFLOW, sis::SR0A_PITCH_B11_8, 8),
};
constexpr uint32_t PITCH_UNITS = (1u << (8 + sis::SR0A_PITCH_B11_8.width)) - 1;  // 12 bits

uint32_t crtc(uint8_t index) { return static_cast<uint32_t>(GetCrtcData(index)); }
uint32_t seq(uint8_t index) { return static_cast<uint32_t>(GetExtData(index)); }

void setGenerateSignal(bool on) {
  const uint32_t cr17 = crtc(vga::CR17_MODE_CONTROL);
  SetCrtcData(vga::CR17_MODE_CONTROL, static_cast<int>(vga::CR17_SYNC_ENABLE.put(cr17, on)));
}

}  // namespace

void DisableGenerateSignal() { setGenerateSignal(false); }
void EnableGenerateSignal() { setGenerateSignal(true); }

int GetInterlace() { return static_cast<int>(sis::SR06_INTERLACE.get(seq(sis::SR06_GRAPHICS_MODE))); }

// An interlaced field shows every other line of memory, so the pitch doubles
// with the bit and halves without it. Only a change of the bit touches it.
void SetInterlace(int on) {
  const uint32_t sr06 = seq(sis::SR06_GRAPHICS_MODE);
  const bool wanted = on != 0;
  if (wanted == (sis::SR06_INTERLACE.get(sr06) != 0)) return;
  SetExtData(sis::SR06_GRAPHICS_MODE, static_cast<int>(sis::SR06_INTERLACE.put(sr06, wanted)));
  if (wanted)
    SetBytePerLine(GetBytePerLine() * 2);
  else
    SetBytePerLine(GetBytePerLine() / 2);
}

namespace {

// The chip's enhanced graphics modes count 4-byte units whatever the VGA
// bits say, so SR06 is read first. Outside them doubleword addressing wins
// over the byte/word mode bit, and CR17 is read only without it.
int shiftCountFor(uint32_t sr06) {
  if (sis::SR06_ENHANCED_MODE.get(sr06)) return sis::ENHANCED_ADDRESS_SHIFT;
  if (vga::CR14_DOUBLEWORD.get(crtc(vga::CR14_UNDERLINE))) return 2;
  return GetCrtcAddressShiftCount();
}

// A start or flip address as the CRTC takes it, in register units. At 3
// bytes a pixel it is first rounded down to a multiple of 24 bytes, so that
// the first pixel fetched is a whole one in whole 4-byte units; an address
// between would start mid-pixel and swap the colours of the whole picture.
constexpr uint32_t TRUECOLOUR_ALIGNMENT = 24;
uint32_t addressUnits(uint32_t address, int& shift) {
  const uint32_t sr06 = seq(sis::SR06_GRAPHICS_MODE);
  if (sis::SR06_24BPP.get(sr06)) address -= address % TRUECOLOUR_ALIGNMENT;
  shift = shiftCountFor(sr06);
  return address >> shift;
}

void setFlip(bool on) {
  const uint32_t sr2f = seq(sis::SR2F_FLIP_CONTROL);
  SetExtData(sis::SR2F_FLIP_CONTROL, static_cast<int>(sis::SR2F_FAST_FLIP.put(sr2f, on)));
}

}  // namespace

int GetAddressShiftCount() { return shiftCountFor(seq(sis::SR06_GRAPHICS_MODE)); }

int GetCrtcAddressShiftCount() { return vga::CR17_BYTE_MODE.get(crtc(vga::CR17_MODE_CONTROL)) ? 0 : 1; }

int GetScreenStartAddress() {
  const uint32_t units = gather(START_ADDRESS);
  return static_cast<int>(units << GetAddressShiftCount());
}

uint32_t SetScreenStartAddress(uint32_t address) {
  int shift = 0;
  const uint32_t units = addressUnits(address, shift);
  scatter(START_ADDRESS, units);
  return (units & START_ADDRESS_UNITS) << shift;
}

int GetBytePerLine() { return static_cast<int>(gather(PITCH) << PITCH_UNIT_SHIFT); }

// The count is signed: a negative one rounds down as well and reaches the
// field as its two's complement low bits.
void SetBytePerLine(int bytes) { scatter(PITCH, static_cast<uint32_t>(bytes >> PITCH_UNIT_SHIFT)); }

int StoredBytePerLine(int bytes) {
  return static_cast<int>((static_cast<uint32_t>(bytes >> PITCH_UNIT_SHIFT) & PITCH_UNITS) << PITCH_UNIT_SHIFT);
}

// 24 bpp is tested first: it wins over the 15/16 bpp bits.
int GetBytePerPixel() {
  const uint32_t sr06 = seq(sis::SR06_GRAPHICS_MODE);
  if (sis::SR06_24BPP.get(sr06)) return 3;
  if (sis::SR06_16BPP.get(sr06) || sis::SR06_15BPP.get(sr06)) return 2;
  return 1;
}

void EnableFlip() { setFlip(true); }
void DisableFlip() { setFlip(false); }

// Writing SR32 latches the flip address. No wait for retrace here, and no
// flip switch: page flipping enables flipping and waits after the call.
void SetFlipAddress(uint32_t address) {
  int shift = 0;
  scatter(FLIP_ADDRESS, addressUnits(address, shift));
}

}  // namespace lowscan
