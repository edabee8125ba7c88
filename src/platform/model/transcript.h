// The transcript's folding of line-counter reads, used by the bus path.
#ifndef LOWSCAN_MODEL_TRANSCRIPT_H
#define LOWSCAN_MODEL_TRANSCRIPT_H

#include <vector>

#include "lowscan/model.h"

namespace lowscan::sim {

// Called after a read of a CRTC data port became the last entry: when the
// last six entries are one whole line-counter read, they become a LineRead
// entry, or one more read of the LineRead entry before them.
void foldLineRead(std::vector<ModelEvent>& events);

}  // namespace lowscan::sim

#endif
