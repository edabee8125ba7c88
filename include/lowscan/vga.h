// Standard VGA registers of the colour register set, as this driver uses them.
// Ports are 16-bit I/O addresses; CRnn is the CRT controller register at index
// nn. A field is named once here and used by getter and setter alike, in the
// driver and in the tools.
#ifndef LOWSCAN_VGA_H
#define LOWSCAN_VGA_H

#include <cstdint>

#include "lowscan/field.h"

namespace lowscan::vga {

// Ports
inline constexpr uint16_t ATTR_INDEX_DATA = 0x3C0;  // write: index and data, alternating
inline constexpr uint16_t ATTR_DATA_READ = 0x3C1;
inline constexpr uint16_t MISC_WRITE = 0x3C2;
inline constexpr uint16_t PORT_3C3 = 0x3C3;         // single-byte register, no index
inline constexpr uint16_t SEQ_INDEX = 0x3C4;
inline constexpr uint16_t SEQ_DATA = 0x3C5;
inline constexpr uint16_t MISC_READ = 0x3CC;
inline constexpr uint16_t GFX_INDEX = 0x3CE;
inline constexpr uint16_t GFX_DATA = 0x3CF;
inline constexpr uint16_t CRTC_INDEX = 0x3D4;
inline constexpr uint16_t CRTC_DATA = 0x3D5;
inline constexpr uint16_t INPUT_STATUS_1 = 0x3DA;   // read: also resets the attribute flip-flop
// With Misc Output bit 0 clear the CRT controller and Input Status 1 answer
// at 3Bx instead; the driver always uses 3Dx.
inline constexpr uint16_t CRTC_INDEX_MONO = 0x3B4;
inline constexpr uint16_t INPUT_STATUS_1_FROM_CRTC_INDEX = INPUT_STATUS_1 - CRTC_INDEX;

// Input Status 1: 3 vertical retrace | 0 display disabled (either blank)
inline constexpr Bit<3> IS1_VERTICAL_RETRACE{};

// Attribute controller index byte: bit 5 keeps the palette (and so the screen)
// enabled; bits 4:0 are the register.
inline constexpr uint8_t ATTR_PALETTE_ADDRESS_SOURCE = 0x20;
inline constexpr Field<4, 0> ATTR_INDEX{};

// Misc Output (write 0x3C2, read 0x3CC)
//   7 VSYNC_NEG | 6 HSYNC_NEG | 5 4 | 3:2 CLOCK_SELECT | 1 | 0 IO_COLOUR
inline constexpr Bit<7> MISC_VSYNC_NEGATIVE{};
inline constexpr Bit<6> MISC_HSYNC_NEGATIVE{};
inline constexpr Field<3, 2> MISC_CLOCK_SELECT{};   // 00 25.175 MHz, 01 28.322 MHz, 11 internal
inline constexpr uint8_t MISC_CLOCK_SELECT_INTERNAL = 3;  // the programmable synthesizer
inline constexpr Bit<0> MISC_IO_COLOUR{};           // 1: CRTC and Input Status 1 at 3Dx, 0: at 3Bx

// CRT controller indices
inline constexpr uint8_t CR00_HTOTAL = 0x00;        // characters - 5
inline constexpr uint8_t CR01_HDISP_END = 0x01;     // characters - 1
inline constexpr uint8_t CR02_HBLANK_START = 0x02;  // characters
inline constexpr uint8_t CR03_HBLANK_END = 0x03;
inline constexpr uint8_t CR04_HSYNC_START = 0x04;   // characters
inline constexpr uint8_t CR05_HSYNC_END = 0x05;
inline constexpr uint8_t CR06_VTOTAL = 0x06;        // lines - 2, bits 7:0
inline constexpr uint8_t CR07_OVERFLOW = 0x07;
inline constexpr uint8_t CR08_PRESET_ROW_SCAN = 0x08;
inline constexpr uint8_t CR09_MAX_SCAN_LINE = 0x09;
inline constexpr uint8_t CR0C_START_HIGH = 0x0C;
inline constexpr uint8_t CR0D_START_LOW = 0x0D;
inline constexpr uint8_t CR10_VSYNC_START = 0x10;
inline constexpr uint8_t CR11_VSYNC_END = 0x11;
inline constexpr uint8_t CR12_VDISP_END = 0x12;     // lines - 1, bits 7:0
inline constexpr uint8_t CR13_OFFSET = 0x13;        // line pitch in 8-byte units, bits 7:0
inline constexpr uint8_t CR14_UNDERLINE = 0x14;
inline constexpr uint8_t CR15_VBLANK_START = 0x15;
inline constexpr uint8_t CR16_VBLANK_END = 0x16;
inline constexpr uint8_t CR17_MODE_CONTROL = 0x17;
inline constexpr uint8_t CR1B_COLUMN_COUNTER_LOW = 0x1B;  // latched character counter bits 7:0
inline constexpr uint8_t CR1C_LINE_COUNTER_LOW = 0x1C;
inline constexpr uint8_t CR1D_LINE_COUNTER_HIGH = 0x1D;
inline constexpr uint8_t CR20_LINE_COUNTER_LATCH = 0x20;

// CR03: 7 vertical retrace registers readable | 6:5 | 4:0 HBLANK_END bits 4:0
inline constexpr Bit<7> CR03_RETRACE_ACCESS{};
inline constexpr Field<4, 0> CR03_HBLANK_END_LOW{};
// CR05: 7 HBLANK_END bit 5 | 6:5 | 4:0 HSYNC_END bits 4:0
inline constexpr Bit<7> CR05_HBLANK_END_B5{};
inline constexpr Field<4, 0> CR05_HSYNC_END_LOW{};

// CR07 overflow: 7 VRS9 | 6 VDE9 | 5 VT9 | 4 LC8 | 3 VBS8 | 2 VRS8 | 1 VDE8 | 0 VT8
inline constexpr Bit<0> CR07_VTOTAL_B8{};
inline constexpr Bit<1> CR07_VDISP_END_B8{};
inline constexpr Bit<2> CR07_VSYNC_START_B8{};
inline constexpr Bit<3> CR07_VBLANK_START_B8{};
inline constexpr Bit<4> CR07_LINE_COMPARE_B8{};
inline constexpr Bit<5> CR07_VTOTAL_B9{};
inline constexpr Bit<6> CR07_VDISP_END_B9{};
inline constexpr Bit<7> CR07_VSYNC_START_B9{};
// CR09: 7 scan doubling | 6 LC9 | 5 VBS9
inline constexpr Bit<7> CR09_SCAN_DOUBLING{};
inline constexpr Bit<6> CR09_LINE_COMPARE_B9{};
inline constexpr Bit<5> CR09_VBLANK_START_B9{};
// CR11: 7 PROTECT CR00-CR07 | 6:4 | 3:0 VSYNC_END bits 3:0
inline constexpr Bit<7> CR11_PROTECT_CR0_CR7{};
inline constexpr Field<3, 0> CR11_VSYNC_END_LOW{};
// CR14: 6 doubleword addressing
inline constexpr Bit<6> CR14_DOUBLEWORD{};
// CR17: 7 sync signals generated | 6 byte mode
inline constexpr Bit<7> CR17_SYNC_ENABLE{};
inline constexpr Bit<6> CR17_BYTE_MODE{};
// CR1D: 4 character counter bit 8 | 2:0 line counter bits 10:8
inline constexpr Bit<4> CR1D_COLUMN_COUNTER_B8{};
inline constexpr Field<2, 0> CR1D_LINE_COUNTER_HIGH_BITS{};

}  // namespace lowscan::vga

#endif
