// Where the CRT controller keeps each timing position: the biases of the
// totals and display ends, and the slice lists of the positions spread over
// several registers. The getters and setters here and the builder of custom
// mode tables share them, so each placement is written down once.
#ifndef LOWSCAN_CRTC_POSITIONS_H
#define LOWSCAN_CRTC_POSITIONS_H

#include "crtc/slices.h"
#include "lowscan/vga.h"

namespace lowscan {

// The registers hold these in characters or lines, less the bias.
inline constexpr int CR00_TOTAL_BIAS = 5;
inline constexpr int CR01_DISP_END_BIAS = 1;
inline constexpr int VTOTAL_BIAS = 2;
inline constexpr int VDISP_END_BIAS = 1;

// The blank end keeps six bits of its character position: bits 4:0 in CR03,
// bit 5 in CR05. The chip compares only those, so the blank lasts 1 to 64
// characters. SR12 bit 4 extends it by a seventh bit, which the end search
// does not use.
inline constexpr Field<5, 0> HBLANK_END_KEPT_BITS{};
inline constexpr Slice HBLANK_END_LOW[] = {
    part(RegisterFile::Crtc, vga::CR03_HBLANK_END, vga::CR03_HBLANK_END_LOW, 0),
    part(RegisterFile::Crtc, vga::CR05_HSYNC_END, vga::CR05_HBLANK_END_B5, 5),
};

// Each vertical start has ten bits: a low byte of its own plus bits 8 and 9
// in the overflow register CR07 (the blank start's bit 9 sits in CR09
// instead). The lists are in the order the bytes are read and written.
inline constexpr Slice VTOTAL[] = {
    sole(RegisterFile::Crtc, vga::CR06_VTOTAL, WHOLE_REGISTER, 0),
    part(RegisterFile::Crtc, vga::CR07_OVERFLOW, vga::CR07_VTOTAL_B8, 8),
    part(RegisterFile::Crtc, vga::CR07_OVERFLOW, vga::CR07_VTOTAL_B9, 9),
};
inline constexpr Slice VDISP_END[] = {
    sole(RegisterFile::Crtc, vga::CR12_VDISP_END, WHOLE_REGISTER, 0),
    part(RegisterFile::Crtc, vga::CR07_OVERFLOW, vga::CR07_VDISP_END_B8, 8),
    part(RegisterFile::Crtc, vga::CR07_OVERFLOW, vga::CR07_VDISP_END_B9, 9),
};
inline constexpr Slice VSYNC_START[] = {
    sole(RegisterFile::Crtc, vga::CR10_VSYNC_START, WHOLE_REGISTER, 0),
    part(RegisterFile::Crtc, vga::CR07_OVERFLOW, vga::CR07_VSYNC_START_B8, 8),
    part(RegisterFile::Crtc, vga::CR07_OVERFLOW, vga::CR07_VSYNC_START_B9, 9),
};
inline constexpr Slice VBLANK_START[] = {
    sole(RegisterFile::Crtc, vga::CR15_VBLANK_START, WHOLE_REGISTER, 0),
    part(RegisterFile::Crtc, vga::CR07_OVERFLOW, vga::CR07_VBLANK_START_B8, 8),
    part(RegisterFile::Crtc, vga::CR09_MAX_SCAN_LINE, vga::CR09_VBLANK_START_B9, 9),
};

// The line counter, read-only: eleven bits, the low byte in CR1C and bits
// 10:8 in CR1D (whose bit 4 is the character counter's bit 8). A read of CR20
// latches both, so gathering them after it gives one and the same line.
inline constexpr Slice LINE_COUNTER[] = {
    sole(RegisterFile::Crtc, vga::CR1C_LINE_COUNTER_LOW, WHOLE_REGISTER, 0),
    part(RegisterFile::Crtc, vga::CR1D_LINE_COUNTER_HIGH, vga::CR1D_LINE_COUNTER_HIGH_BITS, 8),
};

}  // namespace lowscan

#endif
