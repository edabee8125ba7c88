// The bus transcript as --trace prints it: register names in place of port
// numbers, worked out from the index each access was made at.
#ifndef LOWSCAN_TOOLS_SIM_TRACE_H
#define LOWSCAN_TOOLS_SIM_TRACE_H

#include <string>
#include <vector>

#include "lowscan/model.h"

namespace lowscan::tool {

// One line per entry, a write of an index register and the data access right
// after it as one line:
//   SR05 = 86            out 3C4 05, out 3C5 86
//   CR11 reads 0E        out 3D4 11, in 3D5 0E
//   AR10 = 41            the attribute index (bit 5 set) and data writes to 3C0
//   Misc = E3            out 3C2 E3;  Misc reads E3: in 3CC E3
//   Input Status 1 reads 09 x524288
//   CR20 CR1C CR1D: lines 247..246 x3012
// An index written and not followed by its data shows as "CR index 11";
// ports without a name, interrupts and the interrupt mask print as the model
// prints them. The transcript must start at power-on: the attribute
// flip-flop is followed from there.
std::string namedTranscript(const std::vector<ModelEvent>& events);

// The model's own text form, one folded event per line.
std::string rawTranscript(const std::vector<ModelEvent>& events);

}  // namespace lowscan::tool

#endif
