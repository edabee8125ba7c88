// The thirty low line-rate modes, as constant data laid out like their tables.
#include "modes/catalogue.h"

#include "lowscan/vga.h"

// One CRTC table: CR00-CR09, CR10, CR11, CR12, CR15, CR16 in this order, all
// through the CRTC index port. Every table writes CR11 with bit 7 clear, so
// CR00-CR07 stay writable for the fix-ups that follow it.
#define CRTC_TABLE(cr00, cr01, cr02, cr03, cr04, cr05, cr06, cr07, cr08, cr09, cr10, cr11, cr12, \
                   cr15, cr16)                                                                  \
  {                                                                                             \
    {vga::CRTC_INDEX, vga::CR00_HTOTAL, cr00},                                                  \
    {vga::CRTC_INDEX, vga::CR01_HDISP_END, cr01},                                               \
    {vga::CRTC_INDEX, vga::CR02_HBLANK_START, cr02},                                            \
    {vga::CRTC_INDEX, vga::CR03_HBLANK_END, cr03},                                              \
    {vga::CRTC_INDEX, vga::CR04_HSYNC_START, cr04},                                             \
    {vga::CRTC_INDEX, vga::CR05_HSYNC_END, cr05},                                               \
    {vga::CRTC_INDEX, vga::CR06_VTOTAL, cr06},                                                  \
    {vga::CRTC_INDEX, vga::CR07_OVERFLOW, cr07},                                                \
    {vga::CRTC_INDEX, vga::CR08_PRESET_ROW_SCAN, cr08},                                         \
    {vga::CRTC_INDEX, vga::CR09_MAX_SCAN_LINE, cr09},                                           \
    {vga::CRTC_INDEX, vga::CR10_VSYNC_START, cr10},                                             \
    {vga::CRTC_INDEX, vga::CR11_VSYNC_END, cr11},                                               \
    {vga::CRTC_INDEX, vga::CR12_VDISP_END, cr12},                                               \
    {vga::CRTC_INDEX, vga::CR15_VBLANK_START, cr15},                                            \
    {vga::CRTC_INDEX, vga::CR16_VBLANK_END, cr16},                                              \
  }

namespace lowscan {

// clang-format off
//                                                CR00  CR01  CR02  CR03  CR04  CR05  CR06  CR07  CR08  CR09  CR10  CR11  CR12  CR15  CR16
const RegisterSetting scr640x480[]   = CRTC_TABLE(0x5F, 0x4F, 0x51, 0x83, 0x54, 0x9B, 0x05, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05);
// Horizontal values count characters of 8 dots. CR00 holds the total less 5 and CR01 the shown
// width less 1: 0x4B is 75, so 80 characters or 640 dots a line, and 0x3F is 63, so 64 characters
// or 512 dots shown. The 10.0994 MHz of misc512x480 over 640 dots gives 15.78 kHz, so a new CR00
// needs a new clock to keep the line rate.
const RegisterSetting scr512x480[]   = CRTC_TABLE(0x4B, 0x3F, 0x41, 0x8F, 0x43, 0x08, 0x05, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05);
// The 480-line tables show 240 lines a field: CR12 is 0xEF, 239, plus 1. The record's interlace
// flag makes up the other half. CR07 bit 0 adds 256 to CR06, so the total is 0x105 + 2 = 263
// lines, and 15.78 kHz over 263 gives 60 Hz.
const RegisterSetting scr480x480[]   = CRTC_TABLE(0x46, 0x3B, 0x3D, 0x8A, 0x40, 0x05, 0x05, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05);
// CR07 carries the ninth bits: bit 0 for the total, 1 for the display end, 2 for the sync start, 3
// for the blank start. 0x1F sets them all: total 0x148 + 2 = 330, display 0x12F + 1 = 304, sync
// from 0x138 = 312, blank from 0x132 = 306.
const RegisterSetting scr400x304[]   = CRTC_TABLE(0x3B, 0x31, 0x33, 0x9F, 0x36, 0x9A, 0x48, 0x1F, 0x00, 0x40, 0x38, 0x0B, 0x2F, 0x32, 0x48);
// With 256 lines the last one, 255, still fits in CR12, so CR07 bit 1 stays clear. 0x1F in place
// of 0x1D would show 0x1FF + 1 = 512 lines.
const RegisterSetting scr400x256[]   = CRTC_TABLE(0x3B, 0x31, 0x33, 0x9F, 0x36, 0x9A, 0x15, 0x1D, 0x00, 0x40, 0x07, 0x09, 0xFF, 0x02, 0x15);
const RegisterSetting scr384x256[]   = CRTC_TABLE(0x37, 0x2F, 0x31, 0x9B, 0x33, 0x97, 0x1D, 0x1D, 0x00, 0x40, 0x0B, 0x0D, 0xFF, 0x02, 0x1D);
// The horizontal blank end is split: five bits in CR03, the sixth in CR05 bit 7. Here 27 + 32 =
// 59, the last of 60 characters. The low five bits of CR05 end the sync: from 51, the next
// character whose low five bits are 23 is 55, a pulse of 4 characters.
const RegisterSetting scr384x240[]   = CRTC_TABLE(0x37, 0x2F, 0x31, 0x9B, 0x33, 0x97, 0x05, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05);
const RegisterSetting scr368x288[]   = CRTC_TABLE(0x35, 0x2D, 0x2F, 0x99, 0x31, 0x95, 0x39, 0x1F, 0x00, 0x40, 0x29, 0x0C, 0x1F, 0x22, 0x39);
const RegisterSetting scr368x240[]   = CRTC_TABLE(0x35, 0x2D, 0x2F, 0x99, 0x31, 0x95, 0x05, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05);
// CR16 equals CR06 in every table, so the blank ends on the line named by the total's register
// value. From 0xF2 = 242 the next line with low byte 0x07 is 0x107 = 263. Change the two together.
const RegisterSetting scr352x240[]   = CRTC_TABLE(0x32, 0x2B, 0x2D, 0x96, 0x2F, 0x92, 0x07, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x07);
const RegisterSetting scr336x256[]   = CRTC_TABLE(0x2F, 0x29, 0x2B, 0x93, 0x2D, 0x90, 0x16, 0x1D, 0x00, 0x40, 0x08, 0x0A, 0xFF, 0x02, 0x16);
const RegisterSetting scr336x240[]   = CRTC_TABLE(0x2F, 0x29, 0x2B, 0x93, 0x2D, 0x90, 0x06, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x06);
// CR09 is 0x40 in every table: each row is scanned once, and bit 9 of the line compare is set.
// CR07 bit 4 sets its bit 8, so the split line is 768 or more, past the longest total here, 422
// lines.
const RegisterSetting scr320x240[]   = CRTC_TABLE(0x2D, 0x27, 0x29, 0x91, 0x2B, 0x8E, 0x05, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05);
const RegisterSetting scr304x240[]   = CRTC_TABLE(0x2B, 0x25, 0x27, 0x8F, 0x29, 0x8C, 0x04, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x04);
const RegisterSetting scr296x240[]   = CRTC_TABLE(0x2A, 0x24, 0x26, 0x8E, 0x28, 0x8B, 0x05, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05);
const RegisterSetting scr288x240[]   = CRTC_TABLE(0x28, 0x23, 0x25, 0x8C, 0x27, 0x8A, 0x05, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05);
const RegisterSetting scr280x240[]   = CRTC_TABLE(0x27, 0x22, 0x24, 0x8B, 0x26, 0x89, 0x05, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05);
const RegisterSetting scr272x240[]   = CRTC_TABLE(0x26, 0x21, 0x23, 0x8A, 0x25, 0x88, 0x05, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05);
const RegisterSetting scr264x240[]   = CRTC_TABLE(0x24, 0x20, 0x22, 0x88, 0x24, 0x86, 0x04, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x04);
const RegisterSetting scr256x256[]   = CRTC_TABLE(0x23, 0x1F, 0x21, 0x87, 0x23, 0x85, 0x1D, 0x1D, 0x00, 0x40, 0x0B, 0x0D, 0xFF, 0x02, 0x1D);
const RegisterSetting scr256x248[]   = CRTC_TABLE(0x23, 0x1F, 0x21, 0x87, 0x23, 0x85, 0x14, 0x15, 0x00, 0x40, 0x02, 0x04, 0xF7, 0xFA, 0x14);
const RegisterSetting scr256x240[]   = CRTC_TABLE(0x23, 0x1F, 0x21, 0x87, 0x23, 0x85, 0x05, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05);
const RegisterSetting scr240x248[]   = CRTC_TABLE(0x21, 0x1D, 0x1F, 0x85, 0x21, 0x83, 0x14, 0x15, 0x00, 0x40, 0x02, 0x04, 0xF7, 0xFA, 0x14);
const RegisterSetting scr240x240[]   = CRTC_TABLE(0x21, 0x1D, 0x1F, 0x85, 0x21, 0x83, 0x06, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x06);
const RegisterSetting scr512x384[]   = CRTC_TABLE(0x4B, 0x3F, 0x40, 0x8D, 0x42, 0x0C, 0x9D, 0x1F, 0x00, 0x40, 0x82, 0x06, 0x7F, 0x80, 0x9D);
const RegisterSetting scr496x384[]   = CRTC_TABLE(0x49, 0x3D, 0x3F, 0x8D, 0x41, 0x06, 0xA4, 0x1F, 0x00, 0x40, 0x89, 0x0D, 0x7F, 0x82, 0xA4);
const RegisterSetting scr456x384[]   = CRTC_TABLE(0x43, 0x38, 0x39, 0x85, 0x3B, 0x04, 0x9D, 0x1F, 0x00, 0x40, 0x82, 0x06, 0x7F, 0x80, 0x9D);
// A sync end below the start's low bits is a wrap, not an error: the start 0x38 = 56 has low five
// bits 24, the end is 0, and the next match is character 64, a pulse of 8.
const RegisterSetting scr432x320[]   = CRTC_TABLE(0x3F, 0x35, 0x36, 0x81, 0x38, 0x00, 0x98, 0x1F, 0x00, 0x40, 0x5B, 0x0F, 0x3F, 0x40, 0x98);
const RegisterSetting scr400x304h[]  = CRTC_TABLE(0x3A, 0x31, 0x32, 0x9D, 0x34, 0x9C, 0x98, 0x1F, 0x00, 0x40, 0x56, 0x0A, 0x2F, 0x30, 0x98);
// The line has 58 characters, as in scr368x288, but the frame has 410 lines instead of 315. Paired
// with misc368x288 it would run at about 40 Hz, so keep table and record together.
const RegisterSetting scr368x288h[]  = CRTC_TABLE(0x35, 0x2D, 0x2E, 0x98, 0x30, 0x97, 0x98, 0x1F, 0x00, 0x40, 0x51, 0x05, 0x1F, 0x20, 0x98);

// Clock: denominator, postscaler, divider, numerator, seqdivider; dotclock MHz; width, height;
// hfreq kHz, vfreq Hz; interlace, hpolarity, vpolarity (1 = negative), hskew.
const ModeMisc misc640x480  = {31, 3, 2,  82, 2,  12.6246,  640, 480,  15.78,  60.0,  1, 1, 1, 0};
// From a 14.31818 MHz reference, the clock is reference x numerator / denominator x divider /
// postscaler / seqdivider; the field called divider multiplies. Here 14.31818 x 79 / 14 = 80.80, x
// 2 / 8 = 20.20, / 2 = 10.0994 MHz.
const ModeMisc misc512x480  = {14, 8, 2,  79, 2,  10.0994,  512, 480,  15.78,  60.0,  1, 1, 1, 7};
const ModeMisc misc480x480  = {31, 6, 2, 123, 2,   9.4685,  480, 480,  15.78,  60.0,  1, 1, 1, 0};
const ModeMisc misc400x304  = {25, 8, 2, 118, 2,   8.4477,  400, 304,   16.5,  50.0,  0, 1, 1, 0};
// A divider of 1 leaves the product as it is: 14.31818 x 116 / 17 = 97.70, / 6 = 16.28, / 2 =
// 8.1417 MHz.
const ModeMisc misc400x256  = {17, 6, 1, 116, 2,   8.1417,  400, 256,   15.9,  57.0,  0, 1, 1, 0};
const ModeMisc misc384x256  = {30, 8, 2, 127, 2,   7.5767,  384, 256,  15.78,  55.0,  0, 1, 1, 2};
const ModeMisc misc384x240  = {23, 6, 2,  73, 2,   7.5741,  384, 240,  15.78,  60.0,  0, 1, 1, 2};
const ModeMisc misc368x288  = {27, 6, 2,  86, 2,    7.601,  368, 288,  16.38,  52.0,  0, 1, 1, 2};
const ModeMisc misc368x240  = {22, 8, 2,  90, 2,   7.3218,  368, 240,  15.78,  60.0,  0, 1, 1, 2};
const ModeMisc misc352x240  = {22, 8, 2,  86, 2,   6.9964,  352, 240,   15.9,  60.0,  0, 1, 1, 3};
const ModeMisc misc336x256  = {31, 8, 2, 115, 2,   6.6395,  336, 256,  15.96,  57.0,  0, 1, 1, 0};
const ModeMisc misc336x240  = {22, 8, 2,  81, 2,   6.5896,  336, 240,  15.84,  60.0,  0, 1, 1, 0};
const ModeMisc misc320x240  = {31, 6, 2,  82, 2,   6.3123,  320, 240,  15.78,  60.0,  0, 1, 1, 2};
const ModeMisc misc304x240  = {17, 6, 1,  86, 2,   6.0361,  304, 240,  15.72,  60.0,  0, 1, 1, 3};
const ModeMisc misc296x240  = {19, 8, 1, 126, 2,   5.9345,  296, 240,  15.78, 60.01,  0, 1, 1, 1};
const ModeMisc misc288x240  = {23, 8, 2,  73, 2,   5.6806,  288, 240,  15.78,  60.0,  0, 1, 1, 0};
const ModeMisc misc280x240  = {29, 8, 2,  90, 2,   5.5545,  280, 240,  15.78,  60.0,  0, 1, 1, 1};
const ModeMisc misc272x240  = {30, 8, 2,  91, 2,    5.429,  272, 240,  15.78, 60.01,  0, 1, 1, 0};
const ModeMisc misc264x240  = {21, 8, 1, 121, 2,   5.1562,  264, 240,  15.72,  60.0,  0, 1, 1, 0};
// The line is 320 dots as in the 256x240 mode, at nearly the same clock; the 287 lines of its
// table instead of 263 bring the refresh down to 55 Hz.
const ModeMisc misc256x256  = {30, 6, 1, 127, 2,   5.0511,  256, 256,  15.78,  55.0,  0, 1, 1, 2};
const ModeMisc misc256x248  = {30, 8, 2,  85, 2,    5.071,  256, 248,  15.85,  57.0,  0, 1, 1, 2};
const ModeMisc misc256x240  = {28, 8, 2,  79, 2,   5.0497,  256, 240,  15.78,  60.0,  0, 1, 1, 2};
const ModeMisc misc240x248  = {27, 6, 1, 109, 2,   4.8169,  240, 248,  15.85,  57.0,  0, 1, 1, 3};
const ModeMisc misc240x240  = {21, 8, 1, 113, 2,   4.8153,  240, 240,  15.84,  60.0,  0, 1, 1, 3};
const ModeMisc misc512x384  = {31, 2, 2,  69, 2,  15.9347,  512, 384,   24.9,  60.0,  0, 1, 1, 0};
const ModeMisc misc496x384  = {20, 6, 2, 128, 2,  15.2727,  496, 384,  24.48,  58.0,  0, 1, 1, 2};
const ModeMisc misc456x384  = {16, 8, 2, 128, 2,  14.3182,  456, 384,  24.86,  59.9,  0, 1, 1, 0};
const ModeMisc misc432x320  = {23, 4, 2,  86, 2,  13.3844,  432, 320,   24.6, 60.01,  0, 1, 1, 0};
const ModeMisc misc400x304h = {14, 8, 2,  97, 2,  12.4006,  400, 304,   24.6, 60.01,  0, 1, 1, 0};
const ModeMisc misc368x288h = {23, 6, 2, 110, 2,   11.413,  368, 288,   24.6, 59.99,  0, 1, 1, 0};
// clang-format on

#undef CRTC_TABLE

}  // namespace lowscan
