// The fuzz targets' mode set: a mode set on a fresh simulated chip, unlocked,
// its beam stepping, no transcript kept; the chip's timing read back after.
#ifndef LOWSCAN_FUZZ_MODEL_MODE_H
#define LOWSCAN_FUZZ_MODEL_MODE_H

#include "lowscan/model.h"
#include "lowscan/platform.h"
#include "sis6326_timing.h"

// Whether the mode was set; timing is what the chip then generates.
inline bool SetOnModel(const SiS6326Mode& mode, lowscan::ModelTiming& timing) {
  lowscan::SiS6326Model::Config config;
  config.lock = lowscan::SiS6326Model::Lock::Unlocked;
  config.beam = lowscan::SiS6326Model::BeamClock::Stepping;
  config.transcript = false;
  lowscan::SiS6326Model chip(config);
  lowscan::Platform* previous = lowscan::setPlatform(&chip);
  const int set = SiS6326_SetMode(&mode);
  lowscan::setPlatform(previous);
  timing = chip.timing();
  return set == 1;
}

#endif
