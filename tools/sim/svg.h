// A standalone SVG picture of a measured signal: the horizontal line and the
// vertical frame as timing bars, and the raster as the monitor scans it, with
// the host's picture where it lands.
#ifndef LOWSCAN_TOOLS_SIM_SVG_H
#define LOWSCAN_TOOLS_SIM_SVG_H

#include <string>

#include "rehearse/run.h"
#include "rehearse/measure.h"
#include "rehearse/monitor.h"

namespace lowscan::tool {

// What the run adds to the picture beside the signal: the centring asked
// for and applied, and the monitor check (both may be null).
struct SvgNotes {
  const Centring* centring = nullptr;
  const Monitor* monitor = nullptr;
  const MonitorCheck* check = nullptr;
};

std::string renderSvg(const std::string& name, const Signal& signal, const Placement& placement,
                      const SvgNotes& notes);

}  // namespace lowscan::tool

#endif
