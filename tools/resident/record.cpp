/*
 * Sets and reads BIOS video modes through real-mode interrupts, identifies the card, and captures
 * a mode set as steps that can be replayed. Recording and checking both rest on the global
 * platform: setPlatform swaps in a recorder or a simulated chip, the modeSet callback runs against
 * it, and the previous platform is put back at once. A BIOS mode must be set first in either case,
 * because the recorded steps build on its registers. checkStandsAlone then proves an entry by
 * comparing a chip set directly with one that got the BIOS mode and the replay.
 */
#include "resident/record.h"

#include <cstdio>

#include "chipstate/video_bios.h"
#include "lowscan/pci_bios.h"
#include "resident/recorder.h"

namespace lowscan::tool {

namespace {

using namespace bios;

// Hexadecimal with the h suffix of BIOS listings: 0x13 becomes "13h".
std::string modeName(uint16_t biosMode) {
  char text[16];
  std::snprintf(text, sizeof text, "%Xh", biosMode);
  return text;
}

}  // namespace

// Numbers from VBE_FIRST_MODE up go to the VESA call, which takes the mode in BX and answers with
// a status; lower ones go to the classic call with the function in AH and the mode in AL. error is
// written only on failure.
bool setBiosMode(Platform& platform, uint16_t biosMode, std::string& error) {
  RealModeRegs regs{};
  const bool vesa = biosMode >= VBE_FIRST_MODE;
  if (vesa) {
    regs.eax = VBE_SET_MODE;
    regs.ebx = biosMode;
  } else {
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
  // The mask drops what else the call returns in EAX, such as the column count in AH, which would
  // otherwise make the comparison fail for a mode that was set.
  if (platform.realModeInterrupt(VIDEO_BIOS_VECTOR, current) != 0 ||
      (current.eax & MODE_BITS) != biosMode) {
    error = "the video BIOS did not set mode " + modeName(biosMode);
    return false;
  }
  return true;
}

// Asks the VESA BIOS first and falls back to AH=0Fh when that call fails or reports no success.
// mode is left alone when both fail.
bool currentBiosMode(Platform& platform, uint16_t& mode) {
  RealModeRegs r{};
  r.eax = VBE_CURRENT_MODE;
  if (platform.realModeInterrupt(VIDEO_BIOS_VECTOR, r) == 0 && uint16_t(r.eax) == VBE_SUCCESS) {
    mode = uint16_t(r.ebx & VBE_MODE_NUMBER);
    return true;
  }
  // The first call may have changed the registers, so they are cleared before the second.
  r = {};
  r.eax = uint32_t(GET_MODE) << 8;
  if (platform.realModeInterrupt(VIDEO_BIOS_VECTOR, r) != 0) return false;
  mode = uint16_t(r.eax & MODE_BITS);
  return true;
}

// Finds the device, then reads its revision. card is filled only after both calls succeed, so a
// failure leaves the caller's copy as it was.
bool readCardIdentity(Platform& platform, CardIdentity& card, std::string& error) {
  // The configuration dword whose low byte is the revision.
  constexpr uint16_t CLASS_REVISION = 0x08;
  const CardIdentity wanted{pci_bios::SIS_VENDOR_ID, pci_bios::SIS6326_DEVICE_ID, 0};
  RealModeRegs find{};
  find.eax = pci_bios::FIND_DEVICE;
  find.ecx = wanted.device;
  find.edx = wanted.vendor;
  if (platform.realModeInterrupt(pci_bios::VECTOR, find) != 0 || !pci_bios::succeeded(find)) {
    error = "the PCI BIOS finds no SiS 6326";
    return false;
  }
  RealModeRegs read{};
  read.eax = pci_bios::READ_CONFIG_DWORD;
  // The find call returns the bus, device and function in BX, and the read call takes them there,
  // so the value is passed on unchanged.
  read.ebx = find.ebx & 0xFFFF;
  read.edi = CLASS_REVISION;
  if (platform.realModeInterrupt(pci_bios::VECTOR, read) != 0 || !pci_bios::succeeded(read)) {
    error = "the PCI BIOS does not read the SiS 6326's revision";
    return false;
  }
  card = wanted;
  // The class code fills the upper three bytes: a dword of 0300000Bh gives revision 0Bh.
  card.revision = uint8_t(read.ecx & 0xFF);
  return true;
}

bool recordBiosModeSet(uint16_t biosMode, const std::function<bool(std::string&)>& modeSet, ResidentMode& mode,
                       std::string& error, const std::function<void()>& fromLocked) {
  if (biosMode > RESIDENT_MAX_BIOS_MODE) {
    error = "BIOS mode " + modeName(biosMode) + " is past " + modeName(RESIDENT_MAX_BIOS_MODE);
    return false;
  }
  if (!setBiosMode(platform(), biosMode, error)) return false;
  // Runs after the BIOS mode but before the recorder is in place, so whatever it does to the card
  // is not among the recorded steps.
  if (fromLocked) fromLocked();
  RecordingPlatform recorder(platform());
  Platform* previous = setPlatform(&recorder);
  const bool set = modeSet(error);
  // Put back before the result is tested, so a refused mode set does not leave the global platform
  // pointing at a recorder that is about to be destroyed. mode is written only after success.
  setPlatform(previous);
  if (!set) return false;
  mode.biosMode = biosMode;
  mode.steps = recorder.steps();
  return true;
}

namespace {

// The first way two chips' signals differ ("line rate 41.60 kHz replayed,
// 15.73 kHz set"), empty when they agree.
std::string signalDifference(const SiS6326Model& set, const SiS6326Model& replayed) {
  const ModelTiming a = set.timing(), b = replayed.timing();
  char text[96];
  auto differs = [&text](const char* what, double x, double y, const char* unit) {
    if (x == y) return false;
    std::snprintf(text, sizeof text, "%s %.6g%s replayed, %.6g%s set", what, y, unit, x, unit);
    return true;
  };
  if (set.extendedUnlocked() != replayed.extendedUnlocked())
    return replayed.extendedUnlocked() ? "extended registers unlocked replayed, locked set"
                                       : "extended registers locked replayed, unlocked set";
  if (differs("line rate", a.lineRateKHz, b.lineRateKHz, " kHz") ||
      differs("field rate", a.fieldRateHz, b.fieldRateHz, " Hz") ||
      differs("pixel clock", a.pixelClockMHz, b.pixelClockMHz, " MHz") ||
      differs("character width", a.charWidth, b.charWidth, "") || differs("h total", a.hTotal, b.hTotal, "") ||
      differs("h display end", a.hDispEnd, b.hDispEnd, "") ||
      differs("h blank start", a.hBlankStart, b.hBlankStart, "") ||
      differs("h blank end", a.hBlankEnd, b.hBlankEnd, "") || differs("h sync start", a.hSyncStart, b.hSyncStart, "") ||
      differs("h sync end", a.hSyncEnd, b.hSyncEnd, "") || differs("h skew", a.hSkew, b.hSkew, "") ||
      differs("v total", a.vTotal, b.vTotal, "") || differs("v display end", a.vDispEnd, b.vDispEnd, "") ||
      differs("v blank start", a.vBlankStart, b.vBlankStart, "") ||
      differs("v blank end", a.vBlankEnd, b.vBlankEnd, "") || differs("v sync start", a.vSyncStart, b.vSyncStart, "") ||
      differs("v sync end", a.vSyncEnd, b.vSyncEnd, "") || differs("interlace", a.interlaced, b.interlaced, "") ||
      differs("hsync negative", a.hSyncNegative, b.hSyncNegative, "") ||
      differs("vsync negative", a.vSyncNegative, b.vSyncNegative, "") ||
      differs("signal generated", a.signalGenerated, b.signalGenerated, "") ||
      differs("start address", a.startAddress, b.startAddress, "") ||
      differs("address shift", a.addressShift, b.addressShift, "") ||
      differs("pitch", a.pitchBytes, b.pitchBytes, " bytes") ||
      differs("bytes per pixel", a.bytesPerPixel, b.bytesPerPixel, "") ||
      differs("enhanced mode", a.enhancedMode, b.enhancedMode, "") ||
      differs("flipping", a.flipEnabled, b.flipEnabled, "") || differs("flip address", a.flipAddress, b.flipAddress, ""))
    return text;
  return "";
}

}  // namespace

// Both chips share one configuration and start from the same BIOS mode, so a difference can come
// only from the steps. A BIOS mode that cannot be set is reported as NoBiosMode, apart from
// Differs, since nothing was compared.
EntryCheck checkStandsAlone(const ResidentMode& mode, const std::function<bool(std::string&)>& modeSet,
                            const SiS6326Model::Config& config, std::string& difference) {
  SiS6326Model set(config), replayed(config);
  std::string why;
  if (!setBiosMode(set, mode.biosMode, why) || !setBiosMode(replayed, mode.biosMode, why)) {
    difference = why;
    return EntryCheck::NoBiosMode;
  }
  Platform* previous = setPlatform(&set);
  const bool ok = modeSet(why);
  setPlatform(previous);
  if (!ok) {
    difference = "the simulated chip refused it: " + why;
    return EntryCheck::Differs;
  }
  // replay is handed its chip directly, so the global platform needs no swap here.
  replay(mode, replayed);
  difference = signalDifference(set, replayed);
  return difference.empty() ? EntryCheck::Same : EntryCheck::Differs;
}

}  // namespace lowscan::tool
