// The driver as its tools see it (C++): the host settings as one record, the
// mode state a mode set keeps for page flipping, one reset that starts a new
// run as a freshly loaded driver, the catalogue with its names, the mode the
// selection would choose (without setting it), and the numbers of the chip
// and of the selection that the tools repeat to the user.
//
//   lowscan::resetDriver(settings, log);       // a new run: settings, state, log
//   const lowscan::ModeSelection s = lowscan::chooseMode(settings);
//   if (s.reason == lowscan::ModeSelection::Reason::Exact) ...
//   for (int i = 0; i < lowscan::CATALOGUE_MODES; ++i) lowscan::catalogueEntry(i).name;
//
// A host of the driver uses the C interface of sis6326.h; this header serves
// the project's own programs and tests and is not installed.
#ifndef LOWSCAN_DRIVER_H
#define LOWSCAN_DRIVER_H

#include <cstdint>
#include <cstdio>

#include "sis6326.h"
#include "sis6326_timing.h"

namespace lowscan {

// ---- Settings

// Every host setting of sis6326.h but errorlog; a default record holds the
// initial values. A setting added to the host header is added here and to
// the driver's settings.cpp; whoever resets or applies settings does it
// through these calls and picks the new one up unchanged.
struct HostSettings {
  int gfxWidth = 640;
  int gfxHeight = 480;
  int use24KHz = 0;
  int displayColumns = 0;
  int displayLines = 0;
  int xOffset = 0;
  int yOffset = 0;
  int centerX = 0;
  int centerY = 0;
  int infoOnly = 0;
  int thresholdHigh = 0;
  int thresholdLow = 0;
  int pciBurstZeroWait = 0;
  int dramOneCycleWrite = 0;
  bool operator==(const HostSettings&) const = default;
};

// The settings in force.
HostSettings currentSettings();
// Puts every setting of the record in force; errorlog is left alone.
void applySettings(const HostSettings& settings);

// ---- The saved mode state

// A sync pulse and the blanking around it, as the timing getters read them:
// blank start, blank end, sync start, sync end. `known` is 0 for positions
// not read yet. (32-bit fields only: the record is part of the saved mode
// state.)
struct SyncPositions {
  int32_t known = 0;
  int32_t blankStart = 0, blankEnd = 0, syncStart = 0, syncEnd = 0;
  bool operator==(const SyncPositions&) const = default;
};

// Where the mode's own timing put the sync pulses, before any centring:
// SiS6326_SetCentre moves the pulses from here, so that a shift gives the
// registers a mode set with that shift gives.
struct ModeSync {
  int32_t modeSet = 0;  // 1: a mode set has run, there is a mode of ours to centre
  SyncPositions h, v;
  bool operator==(const ModeSync&) const = default;
};

// What a mode set leaves for page flipping and centring, as one record; a
// default record is the state of a freshly loaded driver.
struct SavedModeState {
  int32_t screenStartAddress = 0;
  int32_t bytePerPixel = 0;
  int32_t bytePerLine = 0;
  int32_t vSyncStartLine = 0;
  int32_t xoffset = 0;
  int32_t yoffset = 0;
  int32_t shownStartAddress = 0;  // the start address the last set left (bytes; 0 before any)
  ModeSync sync{};
  bool operator==(const SavedModeState&) const = default;
};
SavedModeState savedModeState();
// Puts a saved mode state in place, as if a mode set had left it.
void restoreSavedModeState(const SavedModeState& state);

// Byte address of pixel (column, line) of the mode set last, counted from
// its start address with its bytes per pixel and per line: the exact
// integer result, wrapped to 32 bits.
uint32_t PixelAddress(int64_t column, int64_t line);

// ---- A new run

// The driver as a freshly loaded one has it, for a new run in the same
// process: the settings of the record in force, no saved mode state (no mode
// of ours to flip or centre), and the log going to `log` (may be null).
// Detection keeps nothing between calls; there is nothing more to reset.
void resetDriver(const HostSettings& settings = {}, FILE* log = nullptr);

// ---- The catalogue

// Line-rate classes, one bit each.
inline constexpr int32_t FREQ_15KHZ = 0x1;
inline constexpr int32_t FREQ_24KHZ = 0x2;
inline constexpr int32_t FREQ_31KHZ = 0x4;
inline constexpr int32_t FREQ_35KHZ = 0x8;
inline constexpr int32_t FREQ_OVER_31KHZ = 0x10000;

// The mode record: clock, size, rates, scan and polarities.
using ModeMisc = ::SiS6326ModeMisc;

// A row of the driver's mode lists: the key the selection compares, the
// mode it sets, its class.
struct ModeListEntry {
  int32_t width;   // key; 0 ends the list
  int32_t height;  // key; 0 ends the list
  const ModeMisc* misc;
  const RegisterSetting* scr;
  int32_t freqmask;
};

// A catalogue mode: its name, class and size, and the row of the exact list
// whose key selects it (a key may be smaller than the mode: 292x240 selects
// 296x240).
struct CatalogueEntry {
  char name[16];  // "640x480"; "...i" interlaced; "...h" a 24 kHz mode of a 15 kHz mode's size
  int32_t lineClass = 0;  // FREQ_15KHZ or FREQ_24KHZ
  int width = 0, height = 0;
  bool interlaced = false;
  const ModeListEntry* row = nullptr;
};
inline constexpr int CATALOGUE_MODES = 30;
// Each mode once, 0 <= index < CATALOGUE_MODES: the 15 kHz class first, then
// the 24 kHz class, each in the order of the exact list.
CatalogueEntry catalogueEntry(int index);
// The catalogue entry of a row of either list (the mode it sets).
CatalogueEntry catalogueEntryOf(const ModeListEntry& row);

// ---- The selection

// _gfx_width outside these bounds is not a width but a frequency-class
// selector: two decimal digits per class, from the lowest.
inline constexpr int MIN_REQUEST_WIDTH = 100;
inline constexpr int MAX_REQUEST_WIDTH = 1500;
struct SelectorCode {
  int code;
  int32_t lineClass;
};
inline constexpr SelectorCode SELECTOR_CODES[] = {
    {15, FREQ_15KHZ}, {24, FREQ_24KHZ}, {31, FREQ_31KHZ}, {35, FREQ_35KHZ}, {93, FREQ_OVER_31KHZ},
};
// The classes a selector names (0: none).
int32_t selectorClasses(int selector);

// The size the selection searches for, from the settings alone: the size
// asked for in _gfx_width and _gfx_height, or the host's picture size when
// no size is asked for or _gfx_width holds a selector.
struct RequestedSize {
  int width = 0, height = 0;
  bool selector = false;  // _gfx_width is a selector
};

// What a mode set under these settings would choose, and why. Nothing is
// set, nothing is logged, and the settings in force stay as they are.
struct ModeSelection {
  enum class Reason {
    Exact,      // the exact list has the size in a class searched
    Automatic,  // the exact search missed; the first mode that holds the host's picture
    NoMode,     // neither list has a mode for the request: a mode set fails
  };
  RequestedSize asked;
  int32_t classes = 0;  // the line-rate classes searched
  const ModeListEntry* row = nullptr;
  Reason reason = Reason::NoMode;
};
ModeSelection chooseMode(const HostSettings& settings);

// ---- Numbers of the chip's timing the tools repeat

// Every mode the driver sets runs 8-pixel characters (SR01 bit 0): the grid
// of horizontal positions.
inline constexpr int CHAR_PIXELS = 8;
// The flip address registers hold this many bits of address units.
inline constexpr int FLIP_ADDRESS_BITS = 20;
// Picture centring moves a sync pulse inside its blanking interval, no
// nearer the blank edge it moves towards than these.
inline constexpr int CENTER_X_MARGIN = 8;  // pixels
inline constexpr int CENTER_Y_MARGIN = 1;  // lines

// ---- The chip as the driver reaches it, on the installed platform

// Byte port I/O; ports are cut to 16 bits and bytes to 8.
void _out(int port, int byte);
int _in(int port);  // 0..255
// The indexed register files: each access writes its index first.
void SetSeqData(int index, int data);
int GetSeqData(int index);
void SetCrtcData(int index, int data);
int GetCrtcData(int index);
void SetAtrbData(int index, int data);
int GetAtrbData(int index);
// Detection's first half: 1 when the PCI BIOS finds a SiS 6326. No port is
// touched, so a program may read the chip as found (its lock) before
// detectSiS6326 unlocks it.
int FindSiS6326();
// The horizontal skew (SR12 bits 7:5, 0-7), read and set.
int GetHorizontalSkew();
void SetHorizontalSkew(int skew);
// Page flipping off (SR2F), as resetSiS6326_15KHz leaves it.
void DisableFlip();

}  // namespace lowscan

#endif
