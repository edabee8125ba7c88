// The thirty low line-rate modes: for each, a CRTC table (scrWxH) and a
// ModeMisc record (miscWxH). Constant data, laid out like the tables they
// come from. The two 24 kHz modes that share a size with a 15 kHz mode carry
// a trailing h (scr400x304h, misc368x288h).
#ifndef LOWSCAN_MODES_CATALOGUE_H
#define LOWSCAN_MODES_CATALOGUE_H

#include <cstdint>

#include "sis6326.h"

namespace lowscan {

struct ModeMisc {
  int32_t denominator;
  int32_t postscaler;
  int32_t divider;
  int32_t numerator;
  int32_t seqdivider;
  double dotclock;  // MHz, information only
  int32_t width;
  int32_t height;   // both fields together for an interlaced mode
  double hfreq;     // kHz, information only
  double vfreq;     // Hz (field rate)
  int32_t interlace;
  int32_t hpolarity;  // non-zero = negative
  int32_t vpolarity;  // non-zero = negative
  int32_t hskew;
};

// Every table writes CR00-CR09, CR10, CR11, CR12, CR15, CR16 in this order.
inline constexpr int CRTC_TABLE_ENTRIES = 15;

#define LOWSCAN_MODE(size)                                  \
  extern const RegisterSetting scr##size[CRTC_TABLE_ENTRIES]; \
  extern const ModeMisc misc##size;
LOWSCAN_MODE(640x480)
LOWSCAN_MODE(512x480)
LOWSCAN_MODE(480x480)
LOWSCAN_MODE(400x304)
LOWSCAN_MODE(400x256)
LOWSCAN_MODE(384x256)
LOWSCAN_MODE(384x240)
LOWSCAN_MODE(368x288)
LOWSCAN_MODE(368x240)
LOWSCAN_MODE(352x240)
LOWSCAN_MODE(336x256)
LOWSCAN_MODE(336x240)
LOWSCAN_MODE(320x240)
LOWSCAN_MODE(304x240)
LOWSCAN_MODE(296x240)
LOWSCAN_MODE(288x240)
LOWSCAN_MODE(280x240)
LOWSCAN_MODE(272x240)
LOWSCAN_MODE(264x240)
LOWSCAN_MODE(256x256)
LOWSCAN_MODE(256x248)
LOWSCAN_MODE(256x240)
LOWSCAN_MODE(240x248)
LOWSCAN_MODE(240x240)
LOWSCAN_MODE(512x384)
LOWSCAN_MODE(496x384)
LOWSCAN_MODE(456x384)
LOWSCAN_MODE(432x320)
LOWSCAN_MODE(400x304h)
LOWSCAN_MODE(368x288h)
#undef LOWSCAN_MODE

}  // namespace lowscan

#endif
