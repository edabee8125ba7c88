// The thirty low line-rate modes: for each, a CRTC table (scrWxH) and a
// ModeMisc record (miscWxH). Constant data, laid out like the tables they
// come from. The two 24 kHz modes that share a size with a 15 kHz mode carry
// a trailing h (scr400x304h, misc368x288h).
#ifndef LOWSCAN_MODES_CATALOGUE_H
#define LOWSCAN_MODES_CATALOGUE_H

#include <cstdint>

#include "lowscan/driver.h"
#include "lowscan/vga.h"
#include "sis6326.h"
#include "sis6326_timing.h"

namespace lowscan {

// The mode record, ModeMisc, is the host's type (sis6326_timing.h), since a
// host builds records of its own.

// Every table writes CR00-CR09, CR10, CR11, CR12, CR15, CR16 in this order,
// all through the CRTC index port: the timing registers and nothing else (a
// table that wrote CR13 or CR0C would move the host's picture, one that wrote
// the sequencer could lock the extensions half-way through the set).
inline constexpr int CRTC_TABLE_ENTRIES = SIS6326_CRTC_TABLE_ENTRIES;
inline constexpr uint8_t CRTC_TABLE_ORDER[CRTC_TABLE_ENTRIES] = {
    vga::CR00_HTOTAL,      vga::CR01_HDISP_END,   vga::CR02_HBLANK_START, vga::CR03_HBLANK_END,
    vga::CR04_HSYNC_START, vga::CR05_HSYNC_END,   vga::CR06_VTOTAL,       vga::CR07_OVERFLOW,
    vga::CR08_PRESET_ROW_SCAN, vga::CR09_MAX_SCAN_LINE, vga::CR10_VSYNC_START, vga::CR11_VSYNC_END,
    vga::CR12_VDISP_END,   vga::CR15_VBLANK_START, vga::CR16_VBLANK_END};

// 15 kHz class
extern const RegisterSetting scr640x480[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc640x480;
extern const RegisterSetting scr512x480[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc512x480;
extern const RegisterSetting scr480x480[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc480x480;
extern const RegisterSetting scr400x304[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc400x304;
extern const RegisterSetting scr400x256[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc400x256;
extern const RegisterSetting scr384x256[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc384x256;
extern const RegisterSetting scr384x240[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc384x240;
extern const RegisterSetting scr368x288[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc368x288;
extern const RegisterSetting scr368x240[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc368x240;
extern const RegisterSetting scr352x240[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc352x240;
extern const RegisterSetting scr336x256[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc336x256;
extern const RegisterSetting scr336x240[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc336x240;
extern const RegisterSetting scr320x240[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc320x240;
extern const RegisterSetting scr304x240[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc304x240;
extern const RegisterSetting scr296x240[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc296x240;
extern const RegisterSetting scr288x240[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc288x240;
extern const RegisterSetting scr280x240[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc280x240;
extern const RegisterSetting scr272x240[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc272x240;
extern const RegisterSetting scr264x240[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc264x240;
extern const RegisterSetting scr256x256[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc256x256;
extern const RegisterSetting scr256x248[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc256x248;
extern const RegisterSetting scr256x240[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc256x240;
extern const RegisterSetting scr240x248[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc240x248;
extern const RegisterSetting scr240x240[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc240x240;
// 24 kHz class
extern const RegisterSetting scr512x384[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc512x384;
extern const RegisterSetting scr496x384[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc496x384;
extern const RegisterSetting scr456x384[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc456x384;
extern const RegisterSetting scr432x320[CRTC_TABLE_ENTRIES];  extern const ModeMisc misc432x320;
extern const RegisterSetting scr400x304h[CRTC_TABLE_ENTRIES]; extern const ModeMisc misc400x304h;
extern const RegisterSetting scr368x288h[CRTC_TABLE_ENTRIES]; extern const ModeMisc misc368x288h;

}  // namespace lowscan

#endif
