// The keys of lowmode --adjust: from the BIOS keyboard on DOS, from the
// terminal in raw mode where standard input is one, else from the bytes of
// standard input (the simulated chip's scripted sessions).
#ifndef LOWSCAN_TOOLS_MODE_KEYS_H
#define LOWSCAN_TOOLS_MODE_KEYS_H

#include <cstdio>

#include "lowscan/platform.h"

namespace lowscan::tool {

enum class Key { Left, Right, Up, Down, Enter, Escape, Other, End };

// Bytes as a terminal sends them: ESC [ A..D (or ESC O A..D) for the arrows,
// CR or LF for Enter, a lone ESC (followed by anything else, or by the end)
// for Escape. End: no more bytes.
Key readTerminalKey(FILE* in);

// INT 16h, AH = 00h through the platform: the scan code in AH names the key.
// End when the platform has no BIOS keyboard.
Key readBiosKey(Platform& platform);

// Raw mode on a terminal for the lifetime of the object, put back on every
// exit path: destruction, exit() and the signals that stop a program (the
// handler restores the terminal, then lets the signal do what it would).
// Nothing happens where `in` is not a terminal.
class RawTerminal {
 public:
  explicit RawTerminal(FILE* in);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
};

}  // namespace lowscan::tool

#endif
