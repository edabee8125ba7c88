// The keys of lowmode --adjust: from the BIOS keyboard on DOS, from the
// terminal in raw mode where standard input is one, else from the bytes of
// standard input (the simulated chip's scripted sessions).
#ifndef LOWSCAN_TOOLS_MODE_KEYS_H
#define LOWSCAN_TOOLS_MODE_KEYS_H

#include <cstdio>

#include "lowscan/platform.h"

namespace lowscan::tool {

// Escape also stands for q, which quits as Esc does; Skew for s.
enum class Key { Left, Right, Up, Down, Enter, Escape, Skew, Other, End };

// How long the rest of an escape sequence may take: a terminal sends an
// arrow's three bytes at once, so an ESC with nothing after it for this long
// is the Esc key itself.
inline constexpr int ESCAPE_SEQUENCE_MS = 100;

// Keys from the bytes a terminal sends: ESC [ A..D (or ESC O A..D) for the
// arrows, CR or LF for Enter, q or Q and a lone ESC (followed by anything
// else, by the end, or by nothing within the wait) for Escape, s or S for
// Skew. End: no more bytes. A stream with a descriptor (a terminal, a pipe)
// is read byte by byte through it, so that nothing waits in a buffer while
// the wait runs; any other stream through stdio, where all its bytes are
// already there.
class TerminalKeys {
 public:
  explicit TerminalKeys(FILE* in, int escapeWaitMs = ESCAPE_SEQUENCE_MS);
  Key next();

 private:
  static constexpr int NONE = -2, TIMEOUT = -3;
  int byte(bool wait);  // a byte, EOF at the end, TIMEOUT after the wait
  FILE* in_;
  int fd_;
  int waitMs_;
  int pending_ = NONE;  // the byte after a lone ESC, for the next key
};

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
