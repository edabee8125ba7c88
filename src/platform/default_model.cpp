// Default platform of a non-DOS build: one simulated SiS 6326 for the whole run.
#include "lowscan/model.h"

namespace lowscan {

Platform& defaultPlatform() {
  static SiS6326Model chip;
  return chip;
}

}  // namespace lowscan
