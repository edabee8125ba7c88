// The held output: one static buffer (the driver allocates nothing), large
// enough for a mode set's whole report with room to spare.
#include "entry/log.h"

#include <cstdarg>
#include <cstddef>

namespace lowscan {

namespace {

constexpr size_t HELD_BYTES = 8192;
constexpr size_t HELD_LINES = 256;

struct HeldLine {
  FILE* stream;
  size_t begin, length;
};

struct Held {
  bool on = false;
  char text[HELD_BYTES];
  HeldLine lines[HELD_LINES];
  size_t used = 0, count = 0;
};

Held held;

void writeHeld() {
  for (size_t i = 0; i < held.count; ++i)
    std::fwrite(held.text + held.lines[i].begin, 1, held.lines[i].length, held.lines[i].stream);
  held.used = held.count = 0;
}

}  // namespace

void writeLine(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (held.on && held.count < HELD_LINES) {
    va_list again;
    va_copy(again, args);
    const size_t room = HELD_BYTES - held.used;
    const int n = std::vsnprintf(held.text + held.used, room, format, again);
    va_end(again);
    if (n >= 0 && size_t(n) < room) {
      held.lines[held.count++] = {stream, held.used, size_t(n)};
      held.used += size_t(n);
      va_end(args);
      return;
    }
  }
  writeHeld();
  std::vfprintf(stream, format, args);
  va_end(args);
}

void holdOutput() { held.on = true; }

void releaseOutput() {
  held.on = false;
  writeHeld();
}

}  // namespace lowscan
