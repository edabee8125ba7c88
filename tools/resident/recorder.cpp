/*
 * Logs writes and Input Status 1 reads before forwarding them, so steps keep bus order.
 */
#include "resident/recorder.h"

namespace lowscan::tool {

void RecordingPlatform::outportb(uint16_t port, uint8_t value) {
  steps_.push_back(ReplayStep::write(port, value));
  ForwardingPlatform::outportb(port, value);
}

uint8_t RecordingPlatform::inportb(uint16_t port) {
  if (port == RESIDENT_STATUS_PORT) {
    // A write in between ends the run; a full count starts another step instead of wrapping.
    if (!steps_.empty() && steps_.back().kind == ReplayStep::Kind::StatusReads && steps_.back().count < UINT32_MAX)
      ++steps_.back().count;
    else
      steps_.push_back(ReplayStep::statusReads(1));
  }
  return ForwardingPlatform::inportb(port);
}

}  // namespace lowscan::tool
