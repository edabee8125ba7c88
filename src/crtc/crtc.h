// CRT timing fields as plain pixel and line positions, the display-memory
// layout, signal and flip registers, and picture centring.
//
// Horizontal positions are pixels from the start of the line, vertical ones
// lines from the start of the field. Where the registers keep only the low
// bits of an end position, the getter finds the end as the first position
// after the start whose low bits match. Arguments are not validated: a value
// wider than its field is cut to the field.
#ifndef LOWSCAN_CRTC_CRTC_H
#define LOWSCAN_CRTC_CRTC_H

#include <cstdint>

namespace lowscan {

// Horizontal timing, skew and sync polarity
int GetHTotal();
int GetHDispEnd();
unsigned int GetHBlankStart();
unsigned int GetHBlankEnd();
unsigned int GetHSyncStart();  // skew included
unsigned int GetHSyncEnd();
int GetHorizontalSkew();
void SetHBlankEndExtBit(unsigned int blankEnd);
void SetHSyncStart(unsigned int position);
void SetHSyncEnd(unsigned int position);
void SetHorizontalSkew(int skew);
void SiS6326ClearExtHorzVertRegister();
void SetHVPolarity(int hpolarity, int vpolarity);  // non-zero = negative sync

// Vertical timing
int GetVTotal();
int GetVDispEnd();
unsigned int GetVSyncStart();
unsigned int GetVSyncEnd();
unsigned int GetVBlankStart();
unsigned int GetVBlankEnd();
void SetVSyncStart(unsigned int line);
void SetVSyncEnd(unsigned int line);

// Display-memory layout, signal generation and page flipping
void DisableGenerateSignal();
void EnableGenerateSignal();
int GetInterlace();
void SetInterlace(int on);
int GetAddressShiftCount();
int GetCrtcAddressShiftCount();
int GetScreenStartAddress();
// Returns the start address the registers now hold, in bytes: what
// GetScreenStartAddress reads back (no further port access).
uint32_t SetScreenStartAddress(uint32_t address);
int GetBytePerLine();
void SetBytePerLine(int bytes);
// The pitch SetBytePerLine(bytes) leaves in the registers, with no port access.
int StoredBytePerLine(int bytes);
int GetBytePerPixel();
void EnableFlip();
void DisableFlip();
void SetFlipAddress(uint32_t address);
// The flip address registers hold this many bits of address units.
inline constexpr int FLIP_ADDRESS_BITS = 20;

// Picture centring: move the sync pulse inside its blanking interval, no
// nearer the blank edge it moves towards than the margin.
inline constexpr int CENTER_X_MARGIN = 8;  // pixels
inline constexpr int CENTER_Y_MARGIN = 1;  // lines
void SetCenterX(int shift);  // pixels, positive = later in the line
void SetCenterY(int shift);  // lines, positive = later in the frame

// A sync pulse and the blanking around it, as the getters read them, in the
// order SetCenterX and SetCenterY read them: blank start, blank end, sync
// start, sync end. `known` is 0 for positions not read yet. (32-bit fields
// only: the record is part of the saved mode state.)
struct SyncPositions {
  int32_t known = 0;
  int32_t blankStart = 0, blankEnd = 0, syncStart = 0, syncEnd = 0;
  bool operator==(const SyncPositions&) const = default;
};
SyncPositions ReadHSyncPositions();
SyncPositions ReadVSyncPositions();
// The shift SetCenterX or SetCenterY would apply to a pulse at these positions.
int LimitCenterX(const SyncPositions& at, int shift);
int LimitCenterY(const SyncPositions& at, int shift);
// Writes the pulse at `at` moved by `applied` (already limited) and logs the
// applied shift as SetCenterX and SetCenterY do.
void MoveHSync(const SyncPositions& at, int applied);
void MoveVSync(const SyncPositions& at, int applied);

}  // namespace lowscan

#endif
