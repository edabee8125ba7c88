// Register map of the simulated SiS 6326, as the chip decodes it.
//
// The model keeps its own definitions (it never includes driver headers): a
// field is bits Hi..Lo of one byte register, and a quantity the chip spreads
// over several registers is a list of slices gathered in list order.
//
//   constexpr Field<3, 2> MISC_CLOCK_SELECT;
//   MISC_CLOCK_SELECT.get(0xEF) == 3;
//   gather(crtc, seq, V_TOTAL_M2) == 523;   // CR06 = 0x0B, CR07 = 0x3E: 11 + 512
#ifndef LOWSCAN_PLATFORM_MODEL_REGISTERS_H
#define LOWSCAN_PLATFORM_MODEL_REGISTERS_H

#include <cstddef>
#include <cstdint>

namespace lowscan::sim {

template <unsigned Hi, unsigned Lo>
struct Field {
  static_assert(Hi >= Lo && Hi < 8, "a field lies inside one byte register, high bit first");
  static constexpr unsigned lo = Lo;
  static constexpr unsigned width = Hi - Lo + 1;
  static constexpr uint8_t max = uint8_t((1u << width) - 1u);
  static constexpr uint8_t mask = uint8_t(max << Lo);

  static constexpr unsigned get(uint8_t reg) { return unsigned(reg & mask) >> Lo; }
  static constexpr uint8_t put(uint8_t reg, unsigned value) {
    return uint8_t((reg & ~mask) | ((value << Lo) & mask));
  }
};

template <unsigned N>
using Bit = Field<N, N>;

// ---------------------------------------------------------------- ports
inline constexpr uint16_t PORT_ATTR = 0x3C0;        // index / data, by flip-flop
inline constexpr uint16_t PORT_ATTR_DATA = 0x3C1;   // read the latched register
inline constexpr uint16_t PORT_MISC_WRITE = 0x3C2;
inline constexpr uint16_t PORT_3C3 = 0x3C3;
inline constexpr uint16_t PORT_SEQ_INDEX = 0x3C4;
inline constexpr uint16_t PORT_SEQ_DATA = 0x3C5;
inline constexpr uint16_t PORT_DAC_MASK = 0x3C6;        // pixel mask, ANDed with each 8-bit pixel
inline constexpr uint16_t PORT_DAC_READ_INDEX = 0x3C7;  // write: read index; read: DAC state
inline constexpr uint16_t PORT_DAC_WRITE_INDEX = 0x3C8;
inline constexpr uint16_t PORT_DAC_DATA = 0x3C9;        // red, green, blue in turn, 6 bits each
inline constexpr uint16_t PORT_MISC_READ = 0x3CC;
inline constexpr uint16_t PORT_GFX_INDEX = 0x3CE;
inline constexpr uint16_t PORT_GFX_DATA = 0x3CF;
// The CRTC and Input Status 1 answer at 3Dx (colour) or 3Bx (mono), as Misc
// Output bit 0 selects; the port names below are the colour ones.
inline constexpr uint16_t PORT_CRTC_INDEX = 0x3D4;
inline constexpr uint16_t PORT_CRTC_DATA = 0x3D5;
inline constexpr uint16_t PORT_INPUT_STATUS_1 = 0x3DA;
inline constexpr uint16_t PORT_MONO_OFFSET = 0x20;  // 3Dx - 3Bx

// ---------------------------------------------------------------- Misc Output
//   7     6     5     4   3:2      1     0
//   VSP   HSP   PAGE  -   CLKSEL   RAM   IOS
inline constexpr Bit<7> MISC_VSYNC_NEGATIVE;
inline constexpr Bit<6> MISC_HSYNC_NEGATIVE;
inline constexpr Bit<0> MISC_IO_COLOUR;          // 1: CRTC and Input Status 1 at 3Dx, 0: at 3Bx
// 00 and 01 name the two standard clocks, which this chip makes in clock
// register sets 1 and 2 of its synthesizer (the BIOS programs them near
// 25.175 and 28.322 MHz); 10 names no clock; 11 the internal VCLK, set 0.
inline constexpr Field<3, 2> MISC_CLOCK_SELECT;
// The clock register set each selection runs from; -1 for none.
inline constexpr int CLOCK_SET_OF_SELECT[4] = {1, 2, -1, 0};

// ---------------------------------------------------------------- Input Status 1
//   7:4   3       2:1   0
//   -     VRETR   -     DISP_OFF
inline constexpr uint8_t IS1_VRETRACE = 0x08;
inline constexpr uint8_t IS1_DISPLAY_OFF = 0x01;

// ---------------------------------------------------------------- sequencer
inline constexpr uint8_t SR01_CLOCKING = 0x01;
//   7:4   3            2   1   0
//   -     DOT_HALVED   -   -   CHAR8
inline constexpr Bit<3> SR01_DOT_CLOCK_HALVED;
inline constexpr Bit<0> SR01_CHAR_8_DOTS;           // 1: 8-pixel characters, 0: 9-pixel

inline constexpr uint8_t SR05_LOCK = 0x05;           // extended registers start here
inline constexpr uint8_t SR05_UNLOCK_KEY = 0x86;
inline constexpr uint8_t SR05_READS_UNLOCKED = 0xA1;
inline constexpr uint8_t SR05_READS_LOCKED = 0x21;
// While locked, SR06 and up drop writes and read 21h (a card in the plain
// VGA driver reads 21h in every register from SR06 to SR3F).
inline constexpr uint8_t SR_FIRST_HIDDEN = 0x06;
inline constexpr uint8_t SR_HIDDEN_READS = 0x21;

inline constexpr uint8_t SR06_MODE = 0x06;
//   7:6   5           4      3      2      1          0
//   -     INTERLACE   24BPP  16BPP  15BPP  ENHANCED   -
inline constexpr Bit<5> SR06_INTERLACE;
inline constexpr Bit<4> SR06_24BPP;
inline constexpr Bit<3> SR06_16BPP;
inline constexpr Bit<2> SR06_15BPP;
// Enhanced graphics modes fetch start and flip addresses in 4-byte units,
// whatever CR14 bit 6 and CR17 bit 6 say.
inline constexpr Bit<1> SR06_ENHANCED;
inline constexpr unsigned ENHANCED_ADDRESS_SHIFT = 2;

inline constexpr uint8_t SR07_MODE_2 = 0x07;
//   7:3   2              1:0
//   -     24BPP_OFF      -
// 24 bits per pixel needs SR06 bit 4 set and this bit clear (active low).
inline constexpr Bit<2> SR07_24BPP_DISABLE;

inline constexpr uint8_t SR0A_OVERFLOW = 0x0A;
//   7:4          3       2       1       0
//   PITCH 11:8   VSS 10  VBS 10  VDE 10  VT 10

inline constexpr uint8_t SR12_HORIZONTAL = 0x12;
//   7:5     4                 3       2       1       0
//   HSKEW   HBLANK_END bit 6  HSS 8   HBS 8   HDE 8   HT 8
inline constexpr Field<7, 5> SR12_HSKEW;

inline constexpr uint8_t SR13_CLOCK_HIGH = 0x13;
//   7                   6                   5:0
//   MCLK post-scaler 2  VCLK post-scaler 2  -
inline constexpr Bit<7> SR13_MCLK_POST_HIGH;
inline constexpr Bit<6> SR13_VCLK_POST_HIGH;

inline constexpr uint8_t SR27_START_HIGH = 0x27;
//   7:4              3:0
//   other functions  START 19:16

// The memory clock synthesizer.
inline constexpr uint8_t SR28_MCLK_NUM = 0x28;
//   7         6:0
//   DIVIDER   NUMERATOR - 1
inline constexpr Bit<7> SR28_VCO_DIVIDER;
inline constexpr Field<6, 0> SR28_NUMERATOR;
inline constexpr uint8_t SR29_MCLK_DEN = 0x29;
//   7          6:5         4:0
//   VCO GAIN   POST CODE   DENOMINATOR - 1 (five bits)
inline constexpr Field<6, 5> SR29_POST_CODE;
inline constexpr Field<4, 0> SR29_DENOMINATOR;

// The video clock synthesizer: SR13, SR2A and SR2B address one of three
// register sets, chosen by SR38 bits 1:0. Set 0 drives the internal VCLK;
// sets 1 and 2 are the slots of the two standard clocks.
inline constexpr uint8_t SR2A_VCLK_NUM = 0x2A;
//   7         6:0
//   DIVIDER   NUMERATOR - 1
inline constexpr Bit<7> SR2A_VCO_DIVIDER;
inline constexpr Field<6, 0> SR2A_NUMERATOR;
inline constexpr uint8_t SR2B_VCLK_DEN = 0x2B;
//   7   6:5          4:0
//   -   POST CODE    DENOMINATOR - 1
inline constexpr Field<6, 5> SR2B_POST_CODE;
inline constexpr Field<4, 0> SR2B_DENOMINATOR;

inline constexpr uint8_t SR2F_FLIP = 0x2F;
//   7:5   4         3:0
//   -     FLIP_ON   -
inline constexpr Bit<4> SR2F_FLIP_ENABLE;
inline constexpr uint8_t SR30_FLIP_LOW = 0x30;   // flip address 7:0
inline constexpr uint8_t SR31_FLIP_MID = 0x31;   // flip address 15:8
inline constexpr uint8_t SR32_FLIP_HIGH = 0x32;  // flip address 19:16 in 3:0

inline constexpr uint8_t SR34_DRAM = 0x34;
//   7                 6                5:0
//   ONE_CYCLE_WRITE   ONE_CYCLE_READ   -
inline constexpr Bit<7> SR34_ONE_CYCLE_WRITE;  // set: one-cycle writes; clear: two-cycle

inline constexpr uint8_t SR38_CLOCK_SET = 0x38;
inline constexpr Field<1, 0> SR38_CLOCK_SET_SELECT;
inline constexpr int CLOCK_SETS = 3;  // set 3 aliases set 0
inline constexpr int CLOCK_SET_REGISTERS = 3;
// Where a banked register sits in its clock set; -1 for one that is not banked.
constexpr int clockSlot(uint8_t index) {
  return index == SR13_CLOCK_HIGH ? 0 : index == SR2A_VCLK_NUM ? 1 : index == SR2B_VCLK_DEN ? 2 : -1;
}

// Post-scaler divisor by (SR13 bit 6) * 4 + SR2B bits 6:5; 0 names no divisor.
inline constexpr int VCLK_POST_SCALER[8] = {1, 2, 3, 4, 0, 0, 6, 8};

inline constexpr double REFERENCE_MHZ = 14.31818;

// ---------------------------------------------------------------- CRT controller
inline constexpr uint8_t CR00_H_TOTAL = 0x00;        // total - 5, characters
inline constexpr uint8_t CR01_H_DISP_END = 0x01;     // display end - 1, characters
inline constexpr uint8_t CR02_H_BLANK_START = 0x02;
inline constexpr uint8_t CR03_H_BLANK_END = 0x03;    // 4:0 blank end bits 4:0
inline constexpr uint8_t CR04_H_SYNC_START = 0x04;
inline constexpr uint8_t CR05_H_SYNC_END = 0x05;     // 7 blank end bit 5, 4:0 sync end bits 4:0
inline constexpr uint8_t CR06_V_TOTAL = 0x06;        // total - 2, bits 7:0
inline constexpr uint8_t CR07_OVERFLOW = 0x07;
//   7       6        5       4         3        2       1        0
//   VSS 9   VDE 9    VT 9    LC 8      VBS 8    VSS 8   VDE 8    VT 8
inline constexpr Bit<4> CR07_LINE_COMPARE_8;        // writable under CR11 protection
inline constexpr uint8_t CR09_MAX_SCAN = 0x09;       // 7 scan doubling, 5 vertical blank start bit 9
inline constexpr Bit<7> CR09_SCAN_DOUBLING;         // each line scanned twice
inline constexpr uint8_t CR0C_START_HIGH = 0x0C;
inline constexpr uint8_t CR0D_START_LOW = 0x0D;
inline constexpr uint8_t CR10_V_SYNC_START = 0x10;
inline constexpr uint8_t CR11_VSYNC_END = 0x11;
//   7             6:4   3:0
//   PROTECT 0-7   -     VSYNC_END 3:0
inline constexpr Bit<7> CR11_PROTECT_CR0_CR7;
inline constexpr uint8_t CR_LAST_PROTECTED = 0x07;
inline constexpr uint8_t CR12_V_DISP_END = 0x12;     // display end - 1, bits 7:0
inline constexpr uint8_t CR13_PITCH = 0x13;          // pitch bits 7:0, 8-byte units
inline constexpr uint8_t CR14_UNDERLINE = 0x14;
inline constexpr Bit<6> CR14_DWORD_MODE;
inline constexpr uint8_t CR15_V_BLANK_START = 0x15;
inline constexpr uint8_t CR16_V_BLANK_END = 0x16;    // blank end bits 7:0
inline constexpr uint8_t CR17_MODE = 0x17;
//   7          6           5:0
//   SIGNAL_ON  BYTE_MODE   -
inline constexpr Bit<7> CR17_SIGNAL_ON;
inline constexpr Bit<6> CR17_BYTE_MODE;
inline constexpr uint8_t CR1B_COLUMN_LOW = 0x1B;     // latched character counter bits 7:0
inline constexpr uint8_t CR1C_LINE_LOW = 0x1C;       // latched line counter bits 7:0
inline constexpr uint8_t CR1D_LINE_HIGH = 0x1D;
//   7:5   4           3   2:0
//   -     COLUMN 8    -   LINE 10:8
inline constexpr Bit<4> CR1D_COLUMN_8;
inline constexpr Field<2, 0> CR1D_LINE_10_8;
inline constexpr uint8_t CR20_LINE_LATCH = 0x20;     // a read latches both counters
inline constexpr unsigned LINE_COUNTER_MASK = 0x7FF; // 11 bits
inline constexpr unsigned COLUMN_COUNTER_MASK = 0x1FF; // 9 bits

// ---------------------------------------------------------------- scattered quantities
enum class File : uint8_t { Crtc, Seq };

// Bits hi..lo of one register become bits at.. of the quantity.
struct Slice {
  File file;
  uint8_t index;
  uint8_t hi, lo;
  uint8_t at;
};

template <size_t N>
constexpr bool wellFormed(const Slice (&slices)[N]) {
  for (const Slice& s : slices)
    if (s.hi < s.lo || s.hi > 7 || s.at + (s.hi - s.lo) > 31) return false;
  return true;
}

template <size_t N>
constexpr unsigned gather(const uint8_t* crtc, const uint8_t* seq, const Slice (&slices)[N]) {
  unsigned value = 0;
  for (const Slice& s : slices) {
    const uint8_t reg = s.file == File::Crtc ? crtc[s.index] : seq[s.index];
    const unsigned width = s.hi - s.lo + 1u;
    value |= ((unsigned(reg) >> s.lo) & ((1u << width) - 1u)) << s.at;
  }
  return value;
}

#define LOWSCAN_SIM_QUANTITY(name, ...)                       \
  inline constexpr Slice name[] = {__VA_ARGS__};              \
  static_assert(wellFormed(name), #name " has a bad slice")

using enum File;
// Horizontal, in characters; SR12 bits 3:0 hold bit 8 of the four starts
// and totals.
LOWSCAN_SIM_QUANTITY(H_TOTAL_M5, {Crtc, CR00_H_TOTAL, 7, 0, 0}, {Seq, SR12_HORIZONTAL, 0, 0, 8});
LOWSCAN_SIM_QUANTITY(H_DISP_END_M1, {Crtc, CR01_H_DISP_END, 7, 0, 0}, {Seq, SR12_HORIZONTAL, 1, 1, 8});
LOWSCAN_SIM_QUANTITY(H_BLANK_START, {Crtc, CR02_H_BLANK_START, 7, 0, 0}, {Seq, SR12_HORIZONTAL, 2, 2, 8});
// Bits 6:0 of the end, matched after the start.
LOWSCAN_SIM_QUANTITY(H_BLANK_END_LOW7, {Crtc, CR03_H_BLANK_END, 4, 0, 0},
                     {Crtc, CR05_H_SYNC_END, 7, 7, 5}, {Seq, SR12_HORIZONTAL, 4, 4, 6});
inline constexpr unsigned H_BLANK_END_MATCH = 0x7F;
LOWSCAN_SIM_QUANTITY(H_SYNC_START, {Crtc, CR04_H_SYNC_START, 7, 0, 0}, {Seq, SR12_HORIZONTAL, 3, 3, 8});
LOWSCAN_SIM_QUANTITY(H_SYNC_END_LOW5, {Crtc, CR05_H_SYNC_END, 4, 0, 0});
inline constexpr unsigned H_SYNC_END_MATCH = 0x1F;
// Vertical, in lines; SR0A bits 3:0 hold bit 10 of the four.
LOWSCAN_SIM_QUANTITY(V_TOTAL_M2, {Crtc, CR06_V_TOTAL, 7, 0, 0}, {Crtc, CR07_OVERFLOW, 0, 0, 8},
                     {Crtc, CR07_OVERFLOW, 5, 5, 9}, {Seq, SR0A_OVERFLOW, 0, 0, 10});
LOWSCAN_SIM_QUANTITY(V_DISP_END_M1, {Crtc, CR12_V_DISP_END, 7, 0, 0},
                     {Crtc, CR07_OVERFLOW, 1, 1, 8}, {Crtc, CR07_OVERFLOW, 6, 6, 9},
                     {Seq, SR0A_OVERFLOW, 1, 1, 10});
LOWSCAN_SIM_QUANTITY(V_BLANK_START, {Crtc, CR15_V_BLANK_START, 7, 0, 0},
                     {Crtc, CR07_OVERFLOW, 3, 3, 8}, {Crtc, CR09_MAX_SCAN, 5, 5, 9},
                     {Seq, SR0A_OVERFLOW, 2, 2, 10});
LOWSCAN_SIM_QUANTITY(V_BLANK_END_LOW8, {Crtc, CR16_V_BLANK_END, 7, 0, 0});
inline constexpr unsigned V_BLANK_END_MATCH = 0xFF;
LOWSCAN_SIM_QUANTITY(V_SYNC_START, {Crtc, CR10_V_SYNC_START, 7, 0, 0},
                     {Crtc, CR07_OVERFLOW, 2, 2, 8}, {Crtc, CR07_OVERFLOW, 7, 7, 9},
                     {Seq, SR0A_OVERFLOW, 3, 3, 10});
LOWSCAN_SIM_QUANTITY(V_SYNC_END_LOW4, {Crtc, CR11_VSYNC_END, 3, 0, 0});
inline constexpr unsigned V_SYNC_END_MATCH = 0x0F;
// Memory layout: addresses in units of the address shift, the pitch in 8 bytes.
LOWSCAN_SIM_QUANTITY(START_ADDRESS, {Crtc, CR0D_START_LOW, 7, 0, 0},
                     {Crtc, CR0C_START_HIGH, 7, 0, 8}, {Seq, SR27_START_HIGH, 3, 0, 16});
LOWSCAN_SIM_QUANTITY(PITCH_UNITS, {Crtc, CR13_PITCH, 7, 0, 0}, {Seq, SR0A_OVERFLOW, 7, 4, 8});
LOWSCAN_SIM_QUANTITY(FLIP_ADDRESS, {Seq, SR30_FLIP_LOW, 7, 0, 0}, {Seq, SR31_FLIP_MID, 7, 0, 8},
                     {Seq, SR32_FLIP_HIGH, 3, 0, 16});
inline constexpr unsigned PITCH_UNIT_BYTES = 8;

#undef LOWSCAN_SIM_QUANTITY

// The first position after start whose low bits (mask) equal match: how the
// chip finds an end it keeps only the low bits of.
constexpr unsigned endAfter(unsigned start, unsigned match, unsigned mask) {
  unsigned c = start + 1;
  while ((c & mask) != (match & mask)) ++c;
  return c;
}

}  // namespace lowscan::sim

#endif
