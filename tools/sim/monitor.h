// A monitor's range in the 14-field form that 15 kHz tools share, and the
// check of a measured signal against it:
//
//   HfreqMin-HfreqMax, VfreqMin-VfreqMax, HFrontPorch, HSyncPulse, HBackPorch,
//   VFrontPorch, VSyncPulse, VBackPorch, HSyncPol, VSyncPol,
//   ProgressiveLinesMin, ProgressiveLinesMax, InterlacedLinesMin, InterlacedLinesMax
//
// Line and field rates in Hz, horizontal times in microseconds, vertical
// times in milliseconds, polarity 0 = negative and 1 = positive, interlaced
// lines counted per frame. Rates, active lines and polarities are limits;
// porches and pulses are what the monitor prefers.
#ifndef LOWSCAN_TOOLS_SIM_MONITOR_H
#define LOWSCAN_TOOLS_SIM_MONITOR_H

#include <string>
#include <vector>

namespace lowscan::tool {

struct Signal;

struct MonitorRange {
  std::string name;  // preset name; empty for a range given on the command line
  std::string text;  // the range string
  double hFreqMinHz = 0, hFreqMaxHz = 0;
  double vFreqMinHz = 0, vFreqMaxHz = 0;
  double hFrontPorchUs = 0, hSyncPulseUs = 0, hBackPorchUs = 0;
  double vFrontPorchMs = 0, vSyncPulseMs = 0, vBackPorchMs = 0;
  int hSyncPositive = 0, vSyncPositive = 0;
  int progressiveLinesMin = 0, progressiveLinesMax = 0;
  int interlacedLinesMin = 0, interlacedLinesMax = 0;
};

// A preset name or a range string. On failure returns false with a message
// that names the field at fault.
bool parseMonitor(const std::string& arg, MonitorRange& range, std::string& error);
// "generic_15, arcade_15, ..."
std::string presetNames();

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
MonitorCheck checkMonitor(const MonitorRange& range, const Signal& signal,
                          double tolerancePercent);

}  // namespace lowscan::tool

#endif
