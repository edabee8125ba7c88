// The signal on the wire, as a monitor measures it, taken from the simulated
// chip's decoded registers and its beam; never from the driver's tables or
// its report.
//
//   Signal s = measureSignal(chip.timing());
//   s.hFrontPorch == 32;  s.lineRateHz ~ 15780.8   (640x480i)
#ifndef LOWSCAN_TOOLS_REHEARSE_MEASURE_H
#define LOWSCAN_TOOLS_REHEARSE_MEASURE_H

#include <string>

#include "lowscan/model.h"

namespace lowscan::tool {

struct Signal {
  ModelTiming chip;  // the decoded view it is computed from
  bool clocked = false;  // a dot clock drives the beam
  double pixelClockMHz = 0;
  double lineRateHz = 0;
  double fieldRateHz = 0;
  int fields = 1;  // 2 when interlaced: the frame interleaves two fields
  // Horizontal, in pixels, counted from the first active pixel of a line.
  int hTotal = 0, hActive = 0, hFrontPorch = 0, hSync = 0, hBackPorch = 0;
  // Vertical, in lines of one field.
  int vTotal = 0, vActive = 0, vFrontPorch = 0, vSync = 0, vBackPorch = 0;

  int frameLines() const { return vActive * fields; }  // visible lines per frame
  double pixelsToUs(double pixels) const { return clocked ? pixels / pixelClockMHz : 0; }
  double linesToUs(double lines) const { return clocked ? lines * 1e6 / lineRateHz : 0; }
};

Signal measureSignal(const ModelTiming& timing);

// The catalogue mode this signal is, by visible size, scan and line-rate
// class ("640x480i", "400x304h"), and its class ("15 kHz"); both empty for a
// signal that is no catalogue mode.
struct ModeIdentity {
  std::string name;
  std::string lineClass;
};
ModeIdentity identifyMode(const Signal& signal);
// A name for any signal: the catalogue name, else visible size and scan.
std::string signalName(const Signal& signal);

// Vertical sync as the beam produces it, timed over whole frames.
struct BeamCheck {
  bool seen = false;   // vertical sync came round within the watch time
  int fields = 0;      // fields timed
  double fieldPeriodMs = 0;
};
// Watches Input Status 1 on the chip's timed beam. Costs port accesses and
// simulated time, so it runs after every other figure of the run is taken.
BeamCheck watchVerticalSync(SiS6326Model& chip, const Signal& signal);

}  // namespace lowscan::tool

#endif
