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

#include "lowscan/driver.h"

namespace lowscan {

// GetHorizontalSkew, DisableFlip, FLIP_ADDRESS_BITS, the centring margins and
// SyncPositions are declared with the driver's interface for its tools
// (lowscan/driver.h).

// Horizontal timing, skew and sync polarity
int GetHTotal();
int GetHDispEnd();
unsigned int GetHBlankStart();
unsigned int GetHBlankEnd();
unsigned int GetHSyncStart();  // skew included
unsigned int GetHSyncEnd();
void SetHBlankEndExtBit(unsigned int blankEnd);
void SetHSyncStart(unsigned int position);
void SetHSyncEnd(unsigned int position);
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
void SetFlipAddress(uint32_t address);

// Picture centring: move the sync pulse inside its blanking interval, no
// nearer the blank edge it moves towards than the margin.
void SetCenterX(int shift);  // pixels, positive = later in the line
void SetCenterY(int shift);  // lines, positive = later in the frame

// A sync pulse and the blanking around it (SyncPositions), read in the order
// SetCenterX and SetCenterY read them.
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
