// The diagnostic log: every line the driver writes to errorlog goes through
// LOWSCAN_LOG. Without a log its arguments are not evaluated, so a getter
// that only feeds a log line touches no port when there is no log.
//
// While the mode set holds interrupts masked, output is held: each line is
// formatted into a fixed buffer and written, in order and one write per
// line as ever, once the caller's interrupt state is back. A DOS file write
// inside the masked stretch would keep the timer and the keyboard waiting
// on the disk, and the BIOS's disk code enables interrupts by itself.
//
//   holdOutput();                  // interrupts just masked
//   LOWSCAN_LOG("sis6326: ...");   // kept in the buffer
//   platform().restoreInterrupts(enabled);
//   releaseOutput();               // now written to errorlog
#ifndef LOWSCAN_ENTRY_LOG_H
#define LOWSCAN_ENTRY_LOG_H

#include <cstdio>

#include "sis6326.h"

#define LOWSCAN_LOG(...)                                  \
  do {                                                    \
    if (errorlog) ::lowscan::writeLine(errorlog, __VA_ARGS__); \
  } while (0)

namespace lowscan {

// fprintf, or into the held output while it is held. A line the buffer
// cannot take is written at once, after everything held before it.
[[gnu::format(printf, 2, 3)]] void writeLine(FILE* stream, const char* format, ...);

// Output held from here on, until releaseOutput() writes it.
void holdOutput();
void releaseOutput();

}  // namespace lowscan

#endif
