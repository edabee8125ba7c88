// The monitor a run is checked against, and the library's check of a
// measured signal against its ranges put into the words of the report:
// verdicts, distances and hints worked out from the numbers.
#ifndef LOWSCAN_TOOLS_REHEARSE_MONITOR_H
#define LOWSCAN_TOOLS_REHEARSE_MONITOR_H

#include <string>
#include <vector>

#include "sis6326_monitor.h"

namespace lowscan::tool {

struct Signal;
struct Centring;

struct Monitor {
  std::vector<std::string> given;  // each --monitor value: a preset's name or a range's text
  SiS6326Monitor ranges{};
  std::string name() const;        // "arcade_15", "arcade_15 + the given range", "the given ranges"
};

// Adds a preset name or range text (several with ';') to the monitor, through
// the library's parser. On failure returns false with the parser's message.
bool addMonitor(const std::string& arg, Monitor& monitor, std::string& error);

// A range in the 14-field form, as the numbers hold it.
std::string rangeText(const SiS6326MonitorRange& range);

// What the monitor's limits concern, as measured.
SiS6326Scan scanOf(const Signal& signal);

const char* verdictWord(int verdict);  // "fits", "near", "out", "warning"

struct LimitResult {
  std::string limit;     // "line rate"
  std::string measured;  // "15780.80 Hz"
  std::string range;     // "15625.00-15750.00 Hz"
  std::string distance;  // "+30.80 Hz (+0.196%)", "0"
  int verdict = SIS6326_VERDICT_OUT;
};

struct PreferredValue {
  std::string what;     // "h front porch"
  std::string signal;   // "2.535 us"
  std::string monitor;  // "2.000 us"
};

struct MonitorCheck {
  SiS6326MonitorFit fit{};
  std::vector<LimitResult> limits;
  std::vector<PreferredValue> preferred;
  std::vector<std::string> hints;     // one line each
  std::vector<std::string> warnings;  // one line each
  int verdict() const { return fit.verdict; }
  bool fits() const { return fit.verdict != SIS6326_VERDICT_OUT; }
  std::string notFitting() const;  // "line rate, field rate": the limits near or out
  std::string distance() const;    // "+0.2 % line rate", "+3.1 % line rate, +16 active lines"
};

// tolerancePercent: how far, as a percentage of the bound, a measured rate may
// lie outside its range and be near (a point is a range whose two ends are
// equal). With the run's centring, hints for the back porches name the
// centring that puts the picture where the monitor expects it.
MonitorCheck checkMonitor(const Monitor& monitor, const Signal& signal, double tolerancePercent,
                          const Centring* centring = nullptr);

}  // namespace lowscan::tool

#endif
