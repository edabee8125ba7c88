// Mode lists, mode selection, and the mode state saved for page flipping.
#ifndef LOWSCAN_MODES_MODES_H
#define LOWSCAN_MODES_MODES_H

#include <cstdint>

#include "crtc/crtc.h"
#include "lowscan/driver.h"
#include "modes/catalogue.h"

namespace lowscan {

// The line-rate classes, ModeListEntry, RequestedSize, the saved mode state's
// records (SavedModeState, ModeSync) and their calls are declared with the
// driver's interface for its tools (lowscan/driver.h).

inline constexpr int SIS6326_LIST_ROWS = CATALOGUE_MODES + 1;  // 30 modes and the terminator
inline constexpr int AUTO_RESOLUTION_LIST_ROWS = 27;  // 26 rows and the terminator
extern const ModeListEntry SiS6326LIST[SIS6326_LIST_ROWS];
extern const ModeListEntry SiS6326AutoResolutionLIST[AUTO_RESOLUTION_LIST_ROWS];

// The size the selection searches for under the settings in force.
RequestedSize RequestedModeSize();
// The chosen row, in whichever list it was found, or nullptr.
const ModeListEntry* SelectMode();
// Sets xoffset and yoffset for the chosen mode.
void CalcOffset(const ModeMisc* misc);

// Saved mode state: written by a mode set, read by page flipping.
extern int32_t ScreenStartAddress;
extern int32_t BytePerPixel;
extern int32_t BytePerLine;
extern int32_t VSyncStartLine;
extern int32_t xoffset;
extern int32_t yoffset;

// The start address the last mode set left in the registers (bytes, as they
// read back; 0 before any set): how the next set knows whether its mode is
// still in force.
extern int32_t ShownStartAddress;

// Where the mode's own timing put the sync pulses, before any centring:
// SiS6326_SetCentre moves the pulses from here. A mode set keeps the
// positions of an axis it centres (centring reads them anyway, and afterwards
// the registers no longer show them); an axis it left alone is read by the
// first SiS6326_SetCentre, while its pulse still sits where the mode put it.
extern ModeSync ModeSyncPositions;

// The saved mode state back at its start values, as a freshly loaded driver has it.
void clearSavedModeState();

}  // namespace lowscan

#endif
