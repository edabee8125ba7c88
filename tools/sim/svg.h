// A standalone SVG picture of a measured signal: the horizontal line and the
// vertical frame as timing bars, and the raster as the monitor scans it, with
// the host's picture where it lands.
#ifndef LOWSCAN_TOOLS_SIM_SVG_H
#define LOWSCAN_TOOLS_SIM_SVG_H

#include <string>

#include "sim/run.h"
#include "sim/measure.h"

namespace lowscan::tool {

std::string renderSvg(const std::string& name, const Signal& signal, const Placement& placement,
                      const HostSettings& host);

}  // namespace lowscan::tool

#endif
