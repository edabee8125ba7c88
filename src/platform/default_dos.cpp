// Default platform of a DOS build: the real chip, for the whole run. The
// real-mode stack it may allocate goes back to DOS when the program exits.
#include "platform/dos/dos_platform.h"

namespace lowscan {

Platform& defaultPlatform() {
  static DosPlatform dos;
  return dos;
}

}  // namespace lowscan
