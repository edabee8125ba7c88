#include "resident/record.h"

#include <cstdio>

#include "resident/recorder.h"

namespace lowscan::tool {

namespace {

constexpr uint16_t VBE_SET_MODE = 0x4F02;
constexpr uint16_t VBE_SUCCESS = 0x004F;
constexpr uint16_t FIRST_VESA_MODE = 0x100;
constexpr uint32_t GET_MODE = 0x0F;            // AH=0Fh: AL the current mode
constexpr uint32_t CURRENT_MODE_BITS = 0x7F;   // AL bit 7: display memory was kept

std::string modeName(uint16_t biosMode) {
  char text[16];
  std::snprintf(text, sizeof text, "%Xh", biosMode);
  return text;
}

}  // namespace

bool setBiosMode(Platform& platform, uint16_t biosMode, std::string& error) {
  RealModeRegs regs{};
  const bool vesa = biosMode >= FIRST_VESA_MODE;
  if (vesa) {
    regs.eax = VBE_SET_MODE;
    regs.ebx = biosMode;
  } else {
    regs.eax = biosMode;  // AH=00h: set mode AL
  }
  if (platform.realModeInterrupt(VIDEO_BIOS_VECTOR, regs) != 0) {
    error = "no video BIOS to set mode " + modeName(biosMode);
    return false;
  }
  if (vesa) {
    if ((regs.eax & 0xFFFF) == VBE_SUCCESS) return true;
    char status[8];
    std::snprintf(status, sizeof status, "%04X", static_cast<unsigned>(regs.eax & 0xFFFF));
    error = "the VESA BIOS refused mode " + modeName(biosMode) + " (status " + status + ")";
    return false;
  }
  // AH=00h answers nothing: the mode the BIOS reports now (AH=0Fh) tells.
  RealModeRegs current{};
  current.eax = GET_MODE << 8;
  if (platform.realModeInterrupt(VIDEO_BIOS_VECTOR, current) != 0 ||
      (current.eax & CURRENT_MODE_BITS) != biosMode) {
    error = "the video BIOS did not set mode " + modeName(biosMode);
    return false;
  }
  return true;
}

bool recordBiosModeSet(uint16_t biosMode, const std::function<bool(std::string&)>& modeSet, ResidentMode& mode,
                       std::string& error) {
  if (biosMode > RESIDENT_MAX_BIOS_MODE) {
    error = "BIOS mode " + modeName(biosMode) + " is past " + modeName(RESIDENT_MAX_BIOS_MODE);
    return false;
  }
  if (!setBiosMode(platform(), biosMode, error)) return false;
  RecordingPlatform recorder(platform());
  Platform* previous = setPlatform(&recorder);
  const bool set = modeSet(error);
  setPlatform(previous);
  if (!set) return false;
  mode.biosMode = biosMode;
  mode.steps = recorder.steps();
  return true;
}

}  // namespace lowscan::tool
