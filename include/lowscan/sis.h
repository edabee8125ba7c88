// SiS 6326 extended sequencer registers (SR05 and up) used by this driver,
// with the standard sequencer registers it touches. SRnn is the sequencer
// register at index nn; all are reached through ports 0x3C4/0x3C5. Public
// facts of the chip, named once for the driver and the tools alike.
#ifndef LOWSCAN_SIS_H
#define LOWSCAN_SIS_H

#include <cstdint>

#include "lowscan/field.h"

namespace lowscan::sis {

inline constexpr uint8_t SR01_CLOCKING_MODE = 0x01;
inline constexpr uint8_t SR05_LOCK = 0x05;
inline constexpr uint8_t SR06_GRAPHICS_MODE = 0x06;
inline constexpr uint8_t SR08_THRESHOLD_LOW = 0x08;
inline constexpr uint8_t SR09_THRESHOLD_HIGH = 0x09;
inline constexpr uint8_t SR0A_EXT_OVERFLOW = 0x0A;
inline constexpr uint8_t SR12_EXT_HORIZONTAL = 0x12;
inline constexpr uint8_t SR13_EXT_CLOCK = 0x13;
inline constexpr uint8_t SR26_PCI_BUS = 0x26;
inline constexpr uint8_t SR27_EXT_START = 0x27;
inline constexpr uint8_t SR28_MCLK_NUMERATOR = 0x28;
inline constexpr uint8_t SR29_MCLK_DENOMINATOR = 0x29;
inline constexpr uint8_t SR2A_VCLK_NUMERATOR = 0x2A;
inline constexpr uint8_t SR2B_VCLK_DENOMINATOR = 0x2B;
inline constexpr uint8_t SR2F_FLIP_CONTROL = 0x2F;
inline constexpr uint8_t SR30_FLIP_ADDRESS_LOW = 0x30;
inline constexpr uint8_t SR31_FLIP_ADDRESS_MID = 0x31;
inline constexpr uint8_t SR32_FLIP_ADDRESS_HIGH = 0x32;
inline constexpr uint8_t SR34_DRAM_CONTROL = 0x34;
inline constexpr uint8_t SR35_PCI_CONTROL = 0x35;
inline constexpr uint8_t SR38_CLOCK_SELECT = 0x38;

// SR01: 3 dot clock halved | 0 8-pixel characters
inline constexpr Bit<3> SR01_DOT_CLOCK_HALF{};
inline constexpr Bit<0> SR01_CHAR_8_DOTS{};
inline constexpr uint8_t SR01_SEQ_DIVIDER_2 = 0x09;  // whole register: halved, 8-pixel characters
inline constexpr uint8_t SR01_SEQ_DIVIDER_1 = 0x01;

// SR05: reads 0xA1 unlocked (0x21 locked); writing 0x86 unlocks, writing
// any other value locks (0x00 is the value written to lock)
inline constexpr uint8_t SR05_UNLOCKED = 0xA1;
inline constexpr uint8_t SR05_LOCKED = 0x21;
inline constexpr uint8_t SR05_UNLOCK_KEY = 0x86;
inline constexpr uint8_t SR05_LOCK_KEY = 0x00;

// SR06: 5 interlace | 4 24 bpp | 3 16 bpp | 2 15 bpp | 1 enhanced graphics mode
inline constexpr Bit<5> SR06_INTERLACE{};
inline constexpr Bit<4> SR06_24BPP{};
inline constexpr Bit<3> SR06_16BPP{};
inline constexpr Bit<2> SR06_15BPP{};
// In enhanced graphics modes the CRTC fetches start and flip addresses in
// 4-byte units, whatever CR14 and CR17 say.
inline constexpr Bit<1> SR06_ENHANCED_MODE{};
inline constexpr int ENHANCED_ADDRESS_SHIFT = 2;

// SR08: 7:4 low threshold;  SR09: 3:0 high threshold
inline constexpr Field<7, 4> SR08_LOW_THRESHOLD{};
inline constexpr Field<3, 0> SR09_HIGH_THRESHOLD{};

// SR0A: 7:4 line pitch bits 11:8 | 3:0 extended vertical bits
inline constexpr Field<7, 4> SR0A_PITCH_B11_8{};
inline constexpr Field<3, 0> SR0A_EXT_VERTICAL_BITS{};

// SR12: 7:5 horizontal skew | 4 HBLANK_END bit 6 | 3:0 extended horizontal bits
inline constexpr Field<7, 5> SR12_HSKEW{};
inline constexpr Bit<4> SR12_HBLANK_END_B6{};
inline constexpr Field<3, 0> SR12_EXT_HORIZONTAL_BITS{};
inline constexpr Bit<0> SR12_HTOTAL_B8{};  // the first of them: bit 8 of the horizontal total

// SR13: 7 MCLK post-scaler high bit | 6 VCLK post-scaler high bit
inline constexpr Bit<7> SR13_MCLK_POST_HIGH{};
inline constexpr Bit<6> SR13_VCLK_POST_HIGH{};

// SR27: 3:0 display start address bits 19:16
inline constexpr Field<3, 0> SR27_START_B19_16{};
// CR0C, CR0D and SR27 hold 20 bits of 4-byte units: the display memory a
// start address reaches, and so all a platform maps of the frame buffer.
inline constexpr int START_ADDRESS_BITS = 16 + SR27_START_B19_16.width;
inline constexpr uint32_t DISPLAY_MEMORY_REACH = uint32_t{1} << (START_ADDRESS_BITS + ENHANCED_ADDRESS_SHIFT);

// SR28 / SR2A: 7 divider (VCO x2) | 6:0 numerator - 1
inline constexpr Bit<7> SR28_MCLK_DIVIDER{};
inline constexpr Field<6, 0> SR28_MCLK_NUMERATOR_M1{};
inline constexpr Bit<7> SR2A_VCLK_DIVIDER{};
inline constexpr Field<6, 0> SR2A_VCLK_NUMERATOR_M1{};
// SR29: 7 VCO gain | 6:5 post-scaler code | 4:0 denominator - 1
inline constexpr Field<6, 5> SR29_MCLK_POST{};
inline constexpr Field<4, 0> SR29_MCLK_DENOMINATOR_M1{};
// SR2B: 7 (0) | 6:5 post-scaler code | 4:0 denominator - 1
inline constexpr Field<6, 5> SR2B_VCLK_POST{};
inline constexpr Field<4, 0> SR2B_VCLK_DENOMINATOR_M1{};

// SR2F: 5 fast change of mode timing | 4 fast page flip enable. Bits 7, 6
// and 2 are undocumented, and real cards hold them at 0: only bit 4 is ever
// changed, by read-modify-write.
inline constexpr Bit<4> SR2F_FAST_FLIP{};

// SR32: 3:0 flip address bits 19:16 (7:4 written 0)
inline constexpr Field<3, 0> SR32_FLIP_ADDRESS_B19_16{};

// SR34: 7 DRAM controller one-cycle write enabled (clear: two-cycle writes)
inline constexpr Bit<7> SR34_ONE_CYCLE_WRITE{};
// SR26: 5 PCI burst write mode;  SR35: 4 PCI burst write zero-wait (set with it)
inline constexpr Bit<5> SR26_PCI_BURST_WRITE{};
inline constexpr Bit<4> SR35_PCI_BURST_ZERO_WAIT{};

// SR38: 1:0 clock register set that SR2A/SR2B address
inline constexpr Field<1, 0> SR38_CLOCK_REGISTER_SET{};

// The post-scaler of either clock, from its high bit (SR13 bit 6 for the
// video clock, bit 7 for the memory clock) and its two-bit code (SR2B or
// SR29 bits 6:5) to the divisor, indexed by high x 4 + code. Entries 4 and 5
// name no divisor.
inline constexpr int32_t POST_SCALER[8] = {1, 2, 3, 4, 0, 0, 6, 8};
// The synthesizer's reference: the card's 14.31818 MHz crystal (four times
// the 3.579545 MHz colour subcarrier).
inline constexpr double CRYSTAL_MHZ = 14.31818;

}  // namespace lowscan::sis

#endif
