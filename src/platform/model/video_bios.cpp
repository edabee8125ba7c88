// The video BIOS of the simulated card, on real-mode interrupt 10h.
//
//   AH = 00     set mode AL: 03h, 80 x 25 colour text (720 x 400 at 70 Hz,
//               28.322 MHz, 9-dot characters, the enhanced mode off), or
//               13h, 320 x 200 in 256 colours (chained, the 25 MHz clock, lines
//               doubled to 400 at 70 Hz, the enhanced mode off); bit 7 keeps
//               display memory. Other modes are not served.
//   AH = 0F     the mode in force: AL the mode while it is 03h or 13h (AH 80
//               or 40 columns, BH page 0); while a VESA mode is in force AL
//               is left alone, as no standard mode number names it.
//   AX = 4F00   controller information into ES:DI: 256 bytes, 512 when the
//               caller wrote "VBE2" there first. VBE 2.0, 4 MiB, the mode list
//               below in the block's reserved area, the OEM string in it too
//               (VBE2: in the OEM data area, with vendor, product and revision).
//   AX = 4F01   mode information for mode CX into ES:DI (256 bytes); AX 014F
//               for a mode not in the list.
//   AX = 4F02   set mode BX (bits 8-0 the mode: one of the list, 03h or 13h; bit
//               14 the linear frame buffer, which the model always has; bit 15
//               keeps display memory); AX 014F for any other mode.
//   AX = 4F03   the current mode in BX.
//   other AX    left alone: AL is not 4Fh, so the caller reads it as not
//               supported.
//
// The VESA modes are the chip's own enhanced modes: each leaves what a mode
// set by this BIOS leaves for 640 x 480 x 8 (the power-on state: SR06 bit 1,
// 4-byte address units, start address 0, pitch in 8-byte units, CR14 00h,
// CR17 E3h), with the clock, timing, depth and pitch of the mode on top, and
// the BIOS palette in the DAC. Every register the BIOS writes is written as
// the chip's own register file holds it, with no bus traffic.
#include <algorithm>
#include <array>
#include <cstring>

#include "chip.h"
#include "registers.h"

namespace lowscan {

using namespace sim;

namespace {

constexpr uint16_t VBE_SUCCESS = 0x004F;
constexpr uint16_t VBE_FAILED = 0x014F;
constexpr uint8_t FN_SET_MODE = 0x00;
constexpr uint8_t FN_GET_MODE = 0x0F;
constexpr uint32_t TEXT_03_COLUMNS = 80;
constexpr uint8_t VBE_FUNCTION = 0x4F;
constexpr uint8_t VBE_CONTROLLER_INFO = 0x00, VBE_MODE_INFO = 0x01, VBE_SET_MODE = 0x02,
                  VBE_CURRENT_MODE = 0x03;
constexpr uint16_t VBE_MODE_NUMBER = 0x01FF;   // bits 8-0
constexpr uint16_t VBE_KEEP_MEMORY = 0x8000;   // bit 15
constexpr uint8_t VGA_KEEP_MEMORY = 0x80;      // AL bit 7 of AH = 00h
constexpr uint16_t TEXT_MODE_03 = 0x03;
constexpr uint16_t GRAPHICS_MODE_13 = 0x13;
constexpr uint32_t MODE_13_COLUMNS = 40;
constexpr uint16_t VBE_VERSION = 0x0200;
constexpr uint16_t MEMORY_64K_BLOCKS = uint16_t(SiS6326Model::DISPLAY_MEMORY_BYTES >> 16);

enum class BiosFile : uint8_t { Misc, Sr, Vclk, Cr, Gr, Ar };
struct Write {
  BiosFile file;
  uint8_t index;
  uint8_t value;
};

// 800 x 600 at 60 Hz: 40 MHz (14.31818 x 67/12 / 2 = 39.97), 1056 x 628
// total, sync 840-968 and 601-605, both positive.
constexpr Write MODE_800X600[] = {
    {BiosFile::Misc, 0, 0x2F},  // colour I/O, RAM on, internal VCLK, both syncs positive
    {BiosFile::Vclk, SR2A_VCLK_NUM, 0x42}, {BiosFile::Vclk, SR2B_VCLK_DEN, 0x2B},
    {BiosFile::Vclk, SR13_CLOCK_HIGH, 0x00},
    {BiosFile::Sr, SR12_HORIZONTAL, 0x00},  // no bit 8, blank end bit 6 clear
    {BiosFile::Cr, 0x00, 0x7F}, {BiosFile::Cr, 0x01, 0x63}, {BiosFile::Cr, 0x02, 0x64},
    {BiosFile::Cr, 0x03, 0x84}, {BiosFile::Cr, 0x04, 0x69}, {BiosFile::Cr, 0x05, 0x19},
    {BiosFile::Cr, 0x06, 0x72}, {BiosFile::Cr, 0x07, 0xF0}, {BiosFile::Cr, 0x09, 0x60},
    {BiosFile::Cr, 0x10, 0x59}, {BiosFile::Cr, 0x11, 0x8D}, {BiosFile::Cr, 0x12, 0x57},
    {BiosFile::Cr, 0x13, 0x64},  // 800 bytes
    {BiosFile::Cr, 0x15, 0x58}, {BiosFile::Cr, 0x16, 0x74},
};
constexpr Write MODE_640X480X16[] = {
    {BiosFile::Sr, SR06_MODE, 0x0A},  // enhanced, 16 bits per pixel (565)
    {BiosFile::Cr, 0x13, 0xA0},       // 1280 bytes
};
constexpr Write MODE_640X480X24[] = {
    {BiosFile::Sr, SR06_MODE, 0x12},  // enhanced, 24 bits per pixel
    {BiosFile::Cr, 0x13, 0xF0},       // 1920 bytes
};

// 80 x 25 text: the standard VGA register set of mode 03h.
constexpr Write TEXT_03[] = {
    {BiosFile::Misc, 0, 0x67},
    {BiosFile::Sr, 0x00, 0x03}, {BiosFile::Sr, 0x01, 0x00}, {BiosFile::Sr, 0x02, 0x03},
    {BiosFile::Sr, 0x03, 0x00}, {BiosFile::Sr, 0x04, 0x02}, {BiosFile::Sr, SR06_MODE, 0x00},
    {BiosFile::Cr, 0x00, 0x5F}, {BiosFile::Cr, 0x01, 0x4F}, {BiosFile::Cr, 0x02, 0x50},
    {BiosFile::Cr, 0x03, 0x82}, {BiosFile::Cr, 0x04, 0x55}, {BiosFile::Cr, 0x05, 0x81},
    {BiosFile::Cr, 0x06, 0xBF}, {BiosFile::Cr, 0x07, 0x1F}, {BiosFile::Cr, 0x08, 0x00},
    {BiosFile::Cr, 0x09, 0x4F}, {BiosFile::Cr, 0x0A, 0x0D}, {BiosFile::Cr, 0x0B, 0x0E},
    {BiosFile::Cr, 0x10, 0x9C}, {BiosFile::Cr, 0x11, 0x8E}, {BiosFile::Cr, 0x12, 0x8F},
    {BiosFile::Cr, 0x13, 0x28}, {BiosFile::Cr, 0x14, 0x1F}, {BiosFile::Cr, 0x15, 0x96},
    {BiosFile::Cr, 0x16, 0xB9}, {BiosFile::Cr, 0x17, 0xA3}, {BiosFile::Cr, 0x18, 0xFF},
    {BiosFile::Sr, SR12_HORIZONTAL, 0x00},
    {BiosFile::Gr, 0x05, 0x10}, {BiosFile::Gr, 0x06, 0x0E}, {BiosFile::Gr, 0x07, 0x00},
    {BiosFile::Ar, 0x06, 0x14}, {BiosFile::Ar, 0x08, 0x38}, {BiosFile::Ar, 0x09, 0x39},
    {BiosFile::Ar, 0x0A, 0x3A}, {BiosFile::Ar, 0x0B, 0x3B}, {BiosFile::Ar, 0x0C, 0x3C},
    {BiosFile::Ar, 0x0D, 0x3D}, {BiosFile::Ar, 0x0E, 0x3E}, {BiosFile::Ar, 0x0F, 0x3F},
    {BiosFile::Ar, 0x10, 0x0C}, {BiosFile::Ar, 0x13, 0x08},
};

// 320 x 200 in 256 colours: the standard VGA register set of mode 13h.
constexpr Write MODE_13[] = {
    {BiosFile::Misc, 0, 0x63},
    {BiosFile::Sr, 0x00, 0x03}, {BiosFile::Sr, 0x01, 0x01}, {BiosFile::Sr, 0x02, 0x0F},
    {BiosFile::Sr, 0x03, 0x00}, {BiosFile::Sr, 0x04, 0x0E}, {BiosFile::Sr, SR06_MODE, 0x00},
    {BiosFile::Cr, 0x00, 0x5F}, {BiosFile::Cr, 0x01, 0x4F}, {BiosFile::Cr, 0x02, 0x50},
    {BiosFile::Cr, 0x03, 0x82}, {BiosFile::Cr, 0x04, 0x54}, {BiosFile::Cr, 0x05, 0x80},
    {BiosFile::Cr, 0x06, 0xBF}, {BiosFile::Cr, 0x07, 0x1F}, {BiosFile::Cr, 0x08, 0x00},
    {BiosFile::Cr, 0x09, 0x41}, {BiosFile::Cr, 0x0A, 0x00}, {BiosFile::Cr, 0x0B, 0x00},
    {BiosFile::Cr, 0x10, 0x9C}, {BiosFile::Cr, 0x11, 0x8E}, {BiosFile::Cr, 0x12, 0x8F},
    {BiosFile::Cr, 0x13, 0x28}, {BiosFile::Cr, 0x14, 0x40}, {BiosFile::Cr, 0x15, 0x96},
    {BiosFile::Cr, 0x16, 0xB9}, {BiosFile::Cr, 0x17, 0xA3}, {BiosFile::Cr, 0x18, 0xFF},
    {BiosFile::Sr, SR12_HORIZONTAL, 0x00},
    {BiosFile::Gr, 0x05, 0x40}, {BiosFile::Gr, 0x06, 0x05}, {BiosFile::Gr, 0x07, 0x0F},
    {BiosFile::Ar, 0x10, 0x41}, {BiosFile::Ar, 0x13, 0x00},
};

struct VesaMode {
  uint16_t number;
  uint16_t width, height;
  uint8_t bitsPerPixel;
  uint16_t pitch;  // bytes
  const Write* writes;
  size_t count;
};
constexpr VesaMode MODES[] = {
    {0x101, 640, 480, 8, 640, nullptr, 0},
    {0x103, 800, 600, 8, 800, MODE_800X600, std::size(MODE_800X600)},
    {0x111, 640, 480, 16, 1280, MODE_640X480X16, std::size(MODE_640X480X16)},
    {0x112, 640, 480, 24, 1920, MODE_640X480X24, std::size(MODE_640X480X24)},
};

const VesaMode* findMode(uint16_t number) {
  for (const VesaMode& m : MODES)
    if (m.number == number) return &m;
  return nullptr;
}

// ---------------------------------------------------------------- mode info block
// Offsets of the VBE mode information block.
constexpr uint32_t MI_ATTRIBUTES = 0x00, MI_WIN_A_ATTRIBUTES = 0x02, MI_WIN_GRANULARITY = 0x04,
                   MI_WIN_SIZE = 0x06, MI_WIN_A_SEGMENT = 0x08, MI_BYTES_PER_LINE = 0x10,
                   MI_WIDTH = 0x12, MI_HEIGHT = 0x14, MI_CHAR_WIDTH = 0x16, MI_CHAR_HEIGHT = 0x17,
                   MI_PLANES = 0x18, MI_BITS_PER_PIXEL = 0x19, MI_BANKS = 0x1A,
                   MI_MEMORY_MODEL = 0x1B, MI_IMAGE_PAGES = 0x1D, MI_RESERVED_ONE = 0x1E,
                   MI_RED_MASK = 0x1F, MI_PHYS_BASE = 0x28;
constexpr uint32_t MODE_INFO_BYTES = 256;
// Supported, extended information, colour, graphics, linear frame buffer.
constexpr uint16_t MODE_ATTRIBUTES = 0x009B;
constexpr uint8_t WINDOW_READ_WRITE = 0x07;
constexpr uint16_t WINDOW_KIB = 64, WINDOW_SEGMENT = 0xA000;
constexpr uint8_t MODEL_PACKED = 4, MODEL_DIRECT = 6;

// Red, green, blue and reserved mask size and position of each direct depth.
constexpr uint8_t MASKS_16[8] = {5, 11, 6, 5, 5, 0, 0, 0};
constexpr uint8_t MASKS_24[8] = {8, 16, 8, 8, 8, 0, 0, 0};

void put16(uint8_t* b, uint32_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(uint8_t* b, uint32_t at, uint32_t v) {
  put16(b, at, uint16_t(v));
  put16(b, at + 2, uint16_t(v >> 16));
}

void modeInfo(const VesaMode& m, uint8_t* b) {
  std::memset(b, 0, MODE_INFO_BYTES);
  put16(b, MI_ATTRIBUTES, MODE_ATTRIBUTES);
  b[MI_WIN_A_ATTRIBUTES] = WINDOW_READ_WRITE;
  put16(b, MI_WIN_GRANULARITY, WINDOW_KIB);
  put16(b, MI_WIN_SIZE, WINDOW_KIB);
  put16(b, MI_WIN_A_SEGMENT, WINDOW_SEGMENT);
  put16(b, MI_BYTES_PER_LINE, m.pitch);
  put16(b, MI_WIDTH, m.width);
  put16(b, MI_HEIGHT, m.height);
  b[MI_CHAR_WIDTH] = 8;
  b[MI_CHAR_HEIGHT] = 16;
  b[MI_PLANES] = 1;
  b[MI_BITS_PER_PIXEL] = m.bitsPerPixel;
  b[MI_BANKS] = 1;
  b[MI_MEMORY_MODEL] = m.bitsPerPixel == 8 ? MODEL_PACKED : MODEL_DIRECT;
  const uint32_t pages = SiS6326Model::DISPLAY_MEMORY_BYTES / (uint32_t(m.pitch) * m.height);
  b[MI_IMAGE_PAGES] = uint8_t(std::min<uint32_t>(pages - 1, 255));
  b[MI_RESERVED_ONE] = 1;
  if (m.bitsPerPixel != 8)
    std::memcpy(b + MI_RED_MASK, m.bitsPerPixel == 16 ? MASKS_16 : MASKS_24, 8);
  put32(b, MI_PHYS_BASE, SiS6326Model::LINEAR_FRAME_BUFFER);
}

// ---------------------------------------------------------------- controller info block
constexpr uint32_t CI_SIGNATURE = 0x00, CI_VERSION = 0x04, CI_OEM_STRING = 0x06,
                   CI_CAPABILITIES = 0x0A, CI_MODE_LIST = 0x0E, CI_TOTAL_MEMORY = 0x12,
                   CI_OEM_SOFTWARE_REV = 0x14, CI_VENDOR_NAME = 0x16, CI_PRODUCT_NAME = 0x1A,
                   CI_PRODUCT_REV = 0x1E, CI_RESERVED = 0x22, CI_OEM_DATA = 0x100;
constexpr uint32_t CONTROLLER_INFO_BYTES = 256, CONTROLLER_INFO_VBE2_BYTES = 512;
constexpr uint16_t OEM_SOFTWARE_REV = 0x0100;
constexpr const char* OEM_STRING = "SiS 6326 (simulated)";
constexpr const char* VENDOR_NAME = "SiS";
constexpr const char* PRODUCT_NAME = "SiS 6326";
constexpr const char* PRODUCT_REV = "model 1.0";

uint32_t linearOf(uint16_t segment, uint16_t offset) { return uint32_t(segment) * 16 + offset; }

// ---------------------------------------------------------------- the ROM
// The ROM at C0000h as a card's BIOS lays it out: 55h AAh and the length in
// 512-byte blocks, the entry point (a far return: the model's BIOS runs no
// code of its own), "IBM" at 1Eh as VGA BIOSes
// carry it, the sign-on text (version 1.06, as on one of the real cards)
// and a build date, and the last byte making the sum of all bytes 0.
constexpr uint32_t ROM_ENTRY = 0x03, ROM_IBM = 0x1E, ROM_SIGN_ON = 0x50, ROM_DATE = 0x90;
constexpr const char* ROM_SIGN_ON_TEXT = "SiS 6326 Video BIOS (simulated) Version 1.06\r\n";
constexpr const char* ROM_DATE_TEXT = "03/12/98";

std::array<uint8_t, SiS6326Model::VIDEO_ROM_BYTES> makeVideoRom() {
  std::array<uint8_t, SiS6326Model::VIDEO_ROM_BYTES> rom{};
  rom[0] = 0x55;
  rom[1] = 0xAA;
  rom[2] = uint8_t(SiS6326Model::VIDEO_ROM_BYTES / 512);
  rom[ROM_ENTRY] = 0xCB;  // retf
  auto put = [&](uint32_t at, const char* text) { std::memcpy(rom.data() + at, text, std::strlen(text)); };
  put(ROM_IBM, "IBM");
  put(ROM_SIGN_ON, ROM_SIGN_ON_TEXT);
  put(ROM_DATE, ROM_DATE_TEXT);
  uint8_t sum = 0;
  for (uint8_t b : rom) sum = uint8_t(sum + b);
  rom.back() = uint8_t(0x100 - sum);
  return rom;
}

}  // namespace

bool SiS6326Model::readVideoRom(uint32_t offset, uint8_t* data, uint32_t size) {
  static const std::array<uint8_t, VIDEO_ROM_BYTES> rom = makeVideoRom();
  if (!insideDisplayMemory(offset, size, VIDEO_ROM_WINDOW)) return false;
  for (uint32_t i = 0; i < size; ++i) data[i] = offset + i < VIDEO_ROM_BYTES ? rom[offset + i] : 0xFF;
  return true;
}

void SiS6326Model::Chip::videoBios(RealModeRegs& regs) {
  const uint16_t ax = uint16_t(regs.eax);
  auto setAx = [&](uint16_t v) { regs.eax = (regs.eax & 0xFFFF0000u) | v; };

  // Registers of a mode: the power-on (640 x 480 x 8) set, then the mode's own.
  auto apply = [&](const Write* writes, size_t count, bool keepMemory) {
    const bool wasUnlocked = unlocked;
    loadPowerOnRegisters();
    unlocked = wasUnlocked;
    for (size_t i = 0; i < count; ++i) {
      const Write& w = writes[i];
      switch (w.file) {
        case BiosFile::Misc: storeMisc(w.value); break;
        case BiosFile::Sr: storeSeq(w.index, w.value); break;
        case BiosFile::Vclk: clockSets[0][clockSlot(w.index)] = w.value; break;
        case BiosFile::Cr: storeCrtc(w.index, w.value); break;
        case BiosFile::Gr: gfx[w.index] = w.value; break;
        case BiosFile::Ar: attr[w.index] = w.value; break;
      }
    }
    loadBiosPalette();
    if (!keepMemory && !memory.empty()) std::fill(memory.begin(), memory.end(), 0);
    timingDirty = true;
    refreshBeamTiming();
  };
  auto setMode = [&](uint16_t number, bool keepMemory) {
    if (number == TEXT_MODE_03) {
      apply(TEXT_03, std::size(TEXT_03), keepMemory);
    } else if (number == GRAPHICS_MODE_13) {
      apply(MODE_13, std::size(MODE_13), keepMemory);
    } else if (const VesaMode* m = findMode(number)) {
      apply(m->writes, m->count, keepMemory);
    } else {
      return false;
    }
    videoMode = number;
    return true;
  };

  if ((ax >> 8) == FN_SET_MODE) {
    setMode(ax & 0x7F, (ax & VGA_KEEP_MEMORY) != 0);
    return;
  }
  if ((ax >> 8) == FN_GET_MODE) {
    if (videoMode == TEXT_MODE_03 || videoMode == GRAPHICS_MODE_13) {
      const uint32_t columns = videoMode == TEXT_MODE_03 ? TEXT_03_COLUMNS : MODE_13_COLUMNS;
      regs.eax = (regs.eax & 0xFFFF0000u) | columns << 8 | videoMode;
      regs.ebx &= 0xFFFF00FFu;
    }
    return;
  }
  if ((ax >> 8) != VBE_FUNCTION) return;

  switch (uint8_t(ax)) {
    case VBE_CONTROLLER_INFO: {
      const uint32_t at = linearOf(regs.es, uint16_t(regs.edi));
      uint8_t* b = realMemoryAt(at, CONTROLLER_INFO_BYTES);
      if (!b) return setAx(VBE_FAILED);
      const bool vbe2 = std::memcmp(b, "VBE2", 4) == 0;
      const uint32_t size = vbe2 ? CONTROLLER_INFO_VBE2_BYTES : CONTROLLER_INFO_BYTES;
      if (!(b = realMemoryAt(at, size))) return setAx(VBE_FAILED);
      std::memset(b, 0, size);
      std::memcpy(b + CI_SIGNATURE, "VESA", 4);
      put16(b, CI_VERSION, VBE_VERSION);
      put32(b, CI_CAPABILITIES, 0);  // a 6-bit DAC, VGA compatible
      put16(b, CI_TOTAL_MEMORY, MEMORY_64K_BLOCKS);
      // The mode list in the reserved area, strings after it or in the OEM data.
      uint32_t cursor = CI_RESERVED;
      auto farPointer = [&](uint32_t slot, uint32_t offset) {
        put16(b, slot, uint16_t(regs.edi + offset));
        put16(b, slot + 2, regs.es);
      };
      farPointer(CI_MODE_LIST, cursor);
      for (const VesaMode& m : MODES) put16(b, cursor, m.number), cursor += 2;
      put16(b, cursor, 0xFFFF);
      cursor = vbe2 ? CI_OEM_DATA : cursor + 2;
      auto string = [&](uint32_t slot, const char* text) {
        farPointer(slot, cursor);
        const size_t n = std::strlen(text) + 1;
        std::memcpy(b + cursor, text, n);
        cursor += uint32_t(n);
      };
      string(CI_OEM_STRING, OEM_STRING);
      if (vbe2) {
        put16(b, CI_OEM_SOFTWARE_REV, OEM_SOFTWARE_REV);
        string(CI_VENDOR_NAME, VENDOR_NAME);
        string(CI_PRODUCT_NAME, PRODUCT_NAME);
        string(CI_PRODUCT_REV, PRODUCT_REV);
      }
      return setAx(VBE_SUCCESS);
    }
    case VBE_MODE_INFO: {
      const VesaMode* m = findMode(uint16_t(regs.ecx) & VBE_MODE_NUMBER);
      uint8_t* b = realMemoryAt(linearOf(regs.es, uint16_t(regs.edi)), MODE_INFO_BYTES);
      if (!m || !b) return setAx(VBE_FAILED);
      modeInfo(*m, b);
      return setAx(VBE_SUCCESS);
    }
    case VBE_SET_MODE: {
      const uint16_t bx = uint16_t(regs.ebx);
      const bool ok = setMode(bx & VBE_MODE_NUMBER, (bx & VBE_KEEP_MEMORY) != 0);
      return setAx(ok ? VBE_SUCCESS : VBE_FAILED);
    }
    case VBE_CURRENT_MODE:
      regs.ebx = (regs.ebx & 0xFFFF0000u) | videoMode;
      return setAx(VBE_SUCCESS);
    default:
      return;
  }
}

}  // namespace lowscan
