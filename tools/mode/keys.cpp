/*
 * Turns key presses into Key values and puts a terminal in raw mode so that they arrive one by
 * one. TerminalKeys::next draws bytes from byte() and folds an arrow's escape sequence into one
 * Key, while readBiosKey maps the scan codes of INT 16h. RawTerminal keeps its descriptor and
 * saved settings at file level, since the exit and signal handlers that share them receive no
 * object.
 */
#include "mode/keys.h"

#if !defined(__DJGPP__)
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#endif

namespace lowscan::tool {

namespace {
constexpr int ESC = 0x1B;
constexpr int BIOS_KEYBOARD = 0x16;
// Scan codes of the BIOS keyboard.
constexpr unsigned SCAN_ESC = 0x01, SCAN_Q = 0x10, SCAN_S = 0x1F, SCAN_ENTER = 0x1C, SCAN_KEYPAD_ENTER = 0xE0,
                   SCAN_UP = 0x48, SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D, SCAN_DOWN = 0x50;
}  // namespace

TerminalKeys::TerminalKeys(FILE* in, int escapeWaitMs) : in_(in), fd_(-1), waitMs_(escapeWaitMs) {
#if !defined(__DJGPP__)
  fd_ = in ? fileno(in) : -1;
#endif
}

int TerminalKeys::byte(bool wait) {
  if (pending_ != NONE) {
    const int b = pending_;
    pending_ = NONE;
    return b;
  }
#if !defined(__DJGPP__)
  if (fd_ >= 0) {
    if (wait) {
      pollfd p{fd_, POLLIN, 0};
      int ready;
      // An interrupting signal starts the wait again, so it is not taken for a lone Esc.
      do ready = poll(&p, 1, waitMs_);
      while (ready < 0 && errno == EINTR);
      if (ready == 0) return TIMEOUT;
    }
    unsigned char b;
    ssize_t n;
    do n = read(fd_, &b, 1);
    while (n < 0 && errno == EINTR);
    return n == 1 ? b : EOF;
  }
#endif
  (void)wait;
  return in_ ? std::fgetc(in_) : EOF;
}

Key TerminalKeys::next() {
  const int c = byte(false);
  if (c == EOF) return Key::End;
  if (c == '\r' || c == '\n') return Key::Enter;
  if (c == 'q' || c == 'Q') return Key::Escape;
  if (c == 's' || c == 'S') return Key::Skew;
  if (c != ESC) return Key::Other;
  const int next = byte(true);
  if (next != '[' && next != 'O') {
    // ESC then s gives Escape now and Skew on the next call; EOF and TIMEOUT are not bytes, so
    // they are not kept.
    if (next != EOF && next != TIMEOUT) pending_ = next;
    return Key::Escape;
  }
  switch (byte(true)) {
    case 'A': return Key::Up;
    case 'B': return Key::Down;
    case 'C': return Key::Right;
    case 'D': return Key::Left;
    default: return Key::Other;
  }
}

Key readBiosKey(Platform& platform) {
  RealModeRegs r{};
  r.eax = 0x0000;  // AH = 00h: wait for a key
  if (platform.realModeInterrupt(BIOS_KEYBOARD, r) != 0) return Key::End;
  // EAX = 0x4B00 shifted right by 8 gives 0x4B, the left arrow.
  switch ((r.eax >> 8) & 0xFF) {
    case SCAN_ESC:
    case SCAN_Q: return Key::Escape;
    case SCAN_S: return Key::Skew;
    case SCAN_ENTER:
    case SCAN_KEYPAD_ENTER: return Key::Enter;
    case SCAN_UP: return Key::Up;
    case SCAN_DOWN: return Key::Down;
    case SCAN_LEFT: return Key::Left;
    case SCAN_RIGHT: return Key::Right;
    default: return Key::Other;
  }
}

#if defined(__DJGPP__)

RawTerminal::RawTerminal(FILE*) {}
RawTerminal::~RawTerminal() {}

#else

namespace {
// One terminal in raw mode at a time: its descriptor and the settings to put back.
int rawFd = -1;
termios saved{};
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restoreTerminal() {
  if (rawFd >= 0) tcsetattr(rawFd, TCSAFLUSH, &saved);
}

extern "C" void restoreAndRaise(int signal) {
  restoreTerminal();
  // With this handler still installed the raise would come back here instead of ending the
  // program.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
}  // namespace

RawTerminal::RawTerminal(FILE* in) {
  const int fd = in ? fileno(in) : -1;
  // rawFd is tested before tcgetattr, so that a terminal already raw does not overwrite the
  // settings to put back.
  if (fd < 0 || !isatty(fd) || rawFd >= 0 || tcgetattr(fd, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Set before the handlers and the switch to raw, so that restoreTerminal has its descriptor by
  // then.
  rawFd = fd;
  std::atexit(restoreTerminal);
  for (int s : STOP_SIGNALS) std::signal(s, restoreAndRaise);
  tcsetattr(fd, TCSAFLUSH, &raw);
}

RawTerminal::~RawTerminal() {
  if (rawFd < 0) return;
  restoreTerminal();
  for (int s : STOP_SIGNALS) std::signal(s, SIG_DFL);
  rawFd = -1;
}

#endif

}  // namespace lowscan::tool
