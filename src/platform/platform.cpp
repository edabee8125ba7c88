/*
 * Keeps one swappable global Platform, with the default behind it.
 */
#include "lowscan/platform.h"

namespace lowscan {

namespace {
Platform* installed = nullptr;
}

// Null reinstates the default; the result, never null, can be passed back.
Platform* setPlatform(Platform* next) {
  Platform* previous = installed ? installed : &defaultPlatform();
  installed = next;
  return previous;
}

Platform& platform() { return installed ? *installed : defaultPlatform(); }

}  // namespace lowscan
