// A platform that passes everything to another one and keeps the steps a
// replay needs: every port write, and every run of Input Status 1 reads as
// one step with its count (the clock's settle delay is one such run). Other
// reads change nothing on the chip and are not kept; interrupts, the mask
// display memory and the real-mode buffer pass through unrecorded.
//
//   RecordingPlatform recorder(platform());
//   Platform* previous = setPlatform(&recorder);
//   detectSiS6326();
//   setSiS6326_15KHz();
//   setPlatform(previous);
//   ResidentMode mode{0x13, recorder.steps()};
#ifndef LOWSCAN_TOOLS_RESIDENT_RECORDER_H
#define LOWSCAN_TOOLS_RESIDENT_RECORDER_H

#include <vector>

#include "lowscan/platform.h"
#include "resident/table.h"

namespace lowscan::tool {

class RecordingPlatform final : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;

  void outportb(uint16_t port, uint8_t value) override;
  uint8_t inportb(uint16_t port) override;

  const std::vector<ReplayStep>& steps() const { return steps_; }
  void clear() { steps_.clear(); }

 private:
  std::vector<ReplayStep> steps_;
};

}  // namespace lowscan::tool

#endif
