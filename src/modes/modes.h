// Mode lists, mode selection, and the mode state saved for page flipping.
#ifndef LOWSCAN_MODES_MODES_H
#define LOWSCAN_MODES_MODES_H

#include <cstdint>

#include "crtc/crtc.h"
#include "modes/catalogue.h"

namespace lowscan {

// Line-rate classes, one bit each.
inline constexpr int32_t FREQ_15KHZ = 0x1;
inline constexpr int32_t FREQ_24KHZ = 0x2;
inline constexpr int32_t FREQ_31KHZ = 0x4;
inline constexpr int32_t FREQ_35KHZ = 0x8;
inline constexpr int32_t FREQ_OVER_31KHZ = 0x10000;

struct ModeListEntry {
  int32_t width;   // key; 0 ends the list
  int32_t height;  // key; 0 ends the list
  const ModeMisc* misc;
  const RegisterSetting* scr;
  int32_t freqmask;
};

inline constexpr int SIS6326_LIST_ROWS = 31;       // 30 modes and the terminator
inline constexpr int AUTO_RESOLUTION_LIST_ROWS = 27;  // 26 rows and the terminator
extern const ModeListEntry SiS6326LIST[SIS6326_LIST_ROWS];
extern const ModeListEntry SiS6326AutoResolutionLIST[AUTO_RESOLUTION_LIST_ROWS];

// The size the selection searches for, from the settings alone: the size
// asked for in _gfx_width and _gfx_height, or the host's picture size when
// no size is asked for or _gfx_width holds a frequency-class selector.
struct RequestedSize {
  int width = 0, height = 0;
  bool selector = false;  // _gfx_width is a selector
};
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
// SiS6326_SetCentre moves the pulses from here, so that a shift gives the
// registers a mode set with that shift gives. A mode set keeps the positions
// of an axis it centres (centring reads them anyway, and afterwards the
// registers no longer show them); an axis it left alone is read by the first
// SiS6326_SetCentre, while its pulse still sits where the mode put it.
struct ModeSync {
  int32_t modeSet = 0;  // 1: a mode set has run, there is a mode of ours to centre
  SyncPositions h, v;
  bool operator==(const ModeSync&) const = default;
};
extern ModeSync ModeSyncPositions;

// The saved mode state as one record; a default record is the state at start.
struct SavedModeState {
  int32_t screenStartAddress = 0;
  int32_t bytePerPixel = 0;
  int32_t bytePerLine = 0;
  int32_t vSyncStartLine = 0;
  int32_t xoffset = 0;
  int32_t yoffset = 0;
  int32_t shownStartAddress = 0;
  ModeSync sync{};
  bool operator==(const SavedModeState&) const = default;
};
SavedModeState savedModeState();
// Puts a saved mode state in place, as if a mode set had left it.
void restoreSavedModeState(const SavedModeState& state);
// The saved mode state back at its start values, as a freshly loaded driver has it.
void clearSavedModeState();

// Byte address of pixel (column, line), counted from ScreenStartAddress with
// BytePerPixel and BytePerLine: the exact integer result, wrapped to 32 bits.
uint32_t PixelAddress(int64_t column, int64_t line);

}  // namespace lowscan

#endif
