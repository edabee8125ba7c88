// Default platform of a DOS build: the real chip, for the whole run.
//
// It is never destroyed, so that a call made while the program exits (a
// host's atexit handler, a static destructor) still reaches a live platform;
// its real-mode stack goes back to DOS at exit, and a real-mode call after
// that refuses.
#include <cstdlib>

#include "platform/dos/dos_platform.h"

namespace lowscan {

namespace {
DosPlatform* dos = nullptr;
void closeAtExit() { dos->close(); }
}  // namespace

Platform& defaultPlatform() {
  if (!dos) {
    dos = new DosPlatform;
    std::atexit(closeAtExit);
  }
  return *dos;
}

}  // namespace lowscan
