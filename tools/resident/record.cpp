/*
 * Sets a BIOS mode through INT 10h, reports the one in force, and captures the port accesses a
 * driver makes on top of it. The BIOS call runs on the installed platform before the recorder
 * replaces it, so the recording holds the driver's steps alone.
 */
#include "resident/record.h"

#include <cstdio>

#include "common/video_bios.h"
#include "resident/recorder.h"

namespace lowscan::tool {

namespace {

using namespace bios;

std::string modeName(uint16_t biosMode) {
  char text[16];
  std::snprintf(text, sizeof text, "%Xh", biosMode);
  return text;
}

}  // namespace

bool setBiosMode(Platform& platform, uint16_t biosMode, std::string& error) {
  RealModeRegs regs{};
  const bool vesa = biosMode >= VBE_FIRST_MODE;
  if (vesa) {
    regs.eax = VBE_SET_MODE;
    regs.ebx = biosMode;
  } else {
    // The function goes in AH and the mode in AL: mode 13h gives 0013h.
    regs.eax = uint32_t(SET_MODE) << 8 | biosMode;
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
  current.eax = uint32_t(GET_MODE) << 8;
  // AH of this answer carries the column count, so the mode bits are masked out before comparing.
  if (platform.realModeInterrupt(VIDEO_BIOS_VECTOR, current) != 0 ||
      (current.eax & MODE_BITS) != biosMode) {
    error = "the video BIOS did not set mode " + modeName(biosMode);
    return false;
  }
  return true;
}

bool currentBiosMode(Platform& platform, uint16_t& mode) {
  RealModeRegs r{};
  // VESA is asked first because AH=0Fh answers in AL, which cannot hold a number of 100h or more.
  r.eax = VBE_CURRENT_MODE;
  if (platform.realModeInterrupt(VIDEO_BIOS_VECTOR, r) == 0 && uint16_t(r.eax) == VBE_SUCCESS) {
    mode = uint16_t(r.ebx & VBE_MODE_NUMBER);
    return true;
  }
  r = {};
  r.eax = uint32_t(GET_MODE) << 8;
  if (platform.realModeInterrupt(VIDEO_BIOS_VECTOR, r) != 0) return false;
  mode = uint16_t(r.eax & MODE_BITS);
  return true;
}

bool recordBiosModeSet(uint16_t biosMode, const std::function<bool(std::string&)>& modeSet, ResidentMode& mode,
                       std::string& error) {
  // Checked before the BIOS is called, so a number past the limit leaves the screen as it was.
  if (biosMode > RESIDENT_MAX_BIOS_MODE) {
    error = "BIOS mode " + modeName(biosMode) + " is past " + modeName(RESIDENT_MAX_BIOS_MODE);
    return false;
  }
  if (!setBiosMode(platform(), biosMode, error)) return false;
  RecordingPlatform recorder(platform());
  Platform* previous = setPlatform(&recorder);
  const bool set = modeSet(error);
  // Put back before the result is examined, so a refusal restores it too; the recorder is a local
  // and must not stay installed after the return.
  setPlatform(previous);
  if (!set) return false;
  mode.biosMode = biosMode;
  mode.steps = recorder.steps();
  return true;
}

}  // namespace lowscan::tool
