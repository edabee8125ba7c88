// Recording the driver's mode set after a BIOS mode set: what lowmode
// --resident does for each BIOS mode the user mapped.
#ifndef LOWSCAN_TOOLS_RESIDENT_RECORD_H
#define LOWSCAN_TOOLS_RESIDENT_RECORD_H

#include <cstdint>
#include <functional>
#include <string>

#include "lowscan/model.h"
#include "lowscan/platform.h"
#include "resident/table.h"

namespace lowscan::tool {

// Sets a BIOS mode through INT 10h on platform: AH=00h for a
// mode below 100h (then AH=0Fh must report it), VESA's 4F02h otherwise. False
// with a one-line reason when the platform has no video BIOS, or the BIOS
// did not set the mode.
bool setBiosMode(Platform& platform, uint16_t biosMode, std::string& error);

// The BIOS mode in force: VESA's 4F03h, else AH=0Fh. False when the
// platform has no video BIOS.
bool currentBiosMode(Platform& platform, uint16_t& mode);

// The SiS 6326's PCI identity through the PCI BIOS: find device (B102h), then
// the revision from its configuration dword 08h (B10Ah). False with a
// one-line reason when the PCI BIOS does not find the card.
bool readCardIdentity(Platform& platform, CardIdentity& card, std::string& error);

// Sets biosMode, runs fromLocked (when given: it locks the extended
// registers, so that the recording starts from the chip as the BIOS leaves
// it after a cold boot and the entry stands alone), then runs modeSet on a
// RecordingPlatform over the installed platform; the steps it made become
// mode. modeSet returns false with its reason in error when the driver
// refused. The installed platform is put back either way.
bool recordBiosModeSet(uint16_t biosMode, const std::function<bool(std::string&)>& modeSet, ResidentMode& mode,
                       std::string& error, const std::function<void()>& fromLocked = {});

// Whether an entry replays alone to what the driver sets: on two fresh
// simulated chips of config, each after the entry's BIOS mode, modeSet runs
// on one (installed as the platform meanwhile) and the entry is replayed on
// the other; the signals they make are compared.
enum class EntryCheck { Same, Differs, NoBiosMode };
EntryCheck checkStandsAlone(const ResidentMode& mode, const std::function<bool(std::string&)>& modeSet,
                            const SiS6326Model::Config& config, std::string& difference);

}  // namespace lowscan::tool

#endif
