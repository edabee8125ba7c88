// The video BIOS calls the tools make through INT 10h: the mode set and the
// mode in force, and the VESA BIOS's functions (AX = 4F0xh, answered with
// AX = 004Fh when done).
#ifndef LOWSCAN_TOOLS_CHIPSTATE_VIDEO_BIOS_H
#define LOWSCAN_TOOLS_CHIPSTATE_VIDEO_BIOS_H

#include <cstdint>

namespace lowscan::bios {

inline constexpr int VIDEO_BIOS_VECTOR = 0x10;

inline constexpr uint8_t SET_MODE = 0x00;  // AH: set mode AL
inline constexpr uint8_t GET_MODE = 0x0F;  // AH: AL the mode in force
inline constexpr uint8_t MODE_BITS = 0x7F;  // AL without bit 7, display memory kept

inline constexpr uint16_t VBE_CONTROLLER_INFO = 0x4F00, VBE_MODE_INFO = 0x4F01, VBE_SET_MODE = 0x4F02,
                          VBE_CURRENT_MODE = 0x4F03;
inline constexpr uint16_t VBE_SUCCESS = 0x004F;
inline constexpr uint16_t VBE_FIRST_MODE = 0x100;
inline constexpr uint16_t VBE_MODE_NUMBER = 0x01FF;  // BX bits 8-0 of 4F02h and 4F03h
inline constexpr uint16_t VBE_LINEAR = 0x4000;       // BX bit 14 of 4F02h: the linear frame buffer

}  // namespace lowscan::bios

#endif
