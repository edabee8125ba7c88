// The 15 kHz text prompt: BIOS mode 03h's 80 x 25 characters of 9 dots with
// an 8-line cell, 720 x 200 progressive at about 15.7 kHz and 60 Hz, for a TV
// or an arcade monitor at the DOS prompt. Only standard VGA registers: the
// 28.322 MHz clock halved (SR01 bit 3) under mode 03h's horizontal timing of
// 100 characters a line, with a sync of 7 characters (4.4 us); a 262-line
// frame of 200 active lines, CR09 at 8 lines a character; the cursor in the
// cell's last two lines; both syncs negative. With the ROM 8x8 font loaded
// (LOWTSR asks the BIOS for it) and the BIOS data area's rows (40:84h = 24)
// and character height (40:85h = 8) set to match, text written through the
// BIOS or DOS reads as in mode 03h.
#ifndef LOWSCAN_TOOLS_RESIDENT_PROMPT_H
#define LOWSCAN_TOOLS_RESIDENT_PROMPT_H

#include <cstdint>

#include "lowscan/platform.h"

namespace lowscan::tool {

// The prompt's shape, for the checks and LOWTSR's BIOS data area.
inline constexpr int PROMPT_ROWS = 25;
inline constexpr int PROMPT_CHARACTER_HEIGHT = 8;
inline constexpr int PROMPT_ACTIVE_LINES = PROMPT_ROWS * PROMPT_CHARACTER_HEIGHT;  // 200

// Writes the prompt's timing over mode 03h through platform, in the order a
// mode set needs: the sequencer held in reset while the clock changes, the
// CRTC protection lifted before CR04-CR07 and set again last.
void setPrompt(Platform& platform);

}  // namespace lowscan::tool

#endif
