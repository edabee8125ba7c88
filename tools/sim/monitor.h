// The monitor a run is checked against, and the library's check of a
// measured signal against its range put into the words of the report.
#ifndef LOWSCAN_TOOLS_SIM_MONITOR_H
#define LOWSCAN_TOOLS_SIM_MONITOR_H

#include <string>
#include <vector>

#include "sis6326_monitor.h"

namespace lowscan::tool {

struct Signal;

struct Monitor {
  std::string name;  // preset name; empty for a range given on the command line
  std::string text;  // the range string
  SiS6326MonitorRange range{};
};

// A preset name or a range string, through the library's parser. On failure
// returns false with the parser's message.
bool parseMonitor(const std::string& arg, Monitor& monitor, std::string& error);

// What the monitor's limits concern, as measured.
SiS6326Scan scanOf(const Signal& signal);

struct LimitResult {
  std::string limit;     // "line rate"
  std::string measured;  // "15780.80 Hz"
  std::string range;     // "15625.00-15750.00 Hz"
  std::string distance;  // "+30.80 Hz (+0.196%)", "0"
  bool ok = false;
  bool tolerated = false;  // outside the published range, within the tolerance
};

struct PreferredValue {
  std::string what;     // "h front porch"
  std::string signal;   // "2.535 us"
  std::string monitor;  // "2.000 us"
};

struct MonitorCheck {
  std::vector<LimitResult> limits;
  std::vector<PreferredValue> preferred;
  bool fits() const;
  std::string failing() const;  // "line rate, field rate"
};

// tolerancePercent: how far, as a percentage of the bound, a measured rate may
// lie outside its range (a point is a range whose two ends are equal).
MonitorCheck checkMonitor(const Monitor& monitor, const Signal& signal, double tolerancePercent);

}  // namespace lowscan::tool

#endif
