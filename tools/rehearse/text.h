// What lowscan-sim prints: the summary of a run, the catalogue table, the
// monitor check and modelines. Fixed formats, the same on every run.
#ifndef LOWSCAN_TOOLS_REHEARSE_TEXT_H
#define LOWSCAN_TOOLS_REHEARSE_TEXT_H

#include <cstdio>
#include <string>
#include <vector>

#include "rehearse/monitor.h"
#include "rehearse/run.h"
#include "rehearse/measure.h"
#include "sis6326_timing.h"

namespace lowscan::tool {

void printSummary(FILE* out, const RunRecord& run, const Signal& signal, const BeamCheck& beam,
                  const Placement& placement, const Centring& centring);

// A resident table's entry replayed on the chip: the rates, the timing and
// what the replay cost.
void printReplaySummary(FILE* out, const RunRecord& run, const Signal& signal, const BeamCheck& beam);

// A timing of the user's own: what was asked for against what the chip makes
// (refresh, line rate, clock, positions), then each compromise made.
void printRequestedAchieved(FILE* out, const SiS6326Timing& requested, const SiS6326Timing& achieved);

// A generated mode: the size and rates asked for against what the chip makes,
// the achieved positions, then each compromise the generator made.
void printGenerated(FILE* out, int width, int height, const SiS6326Generated& generated);

void printMonitorCheck(FILE* out, const Monitor& range, const MonitorCheck& check,
                       const std::string& signalName, double tolerancePercent);

// A modeline in the X convention, then a comment with the chip's own field
// arithmetic:
//   Modeline "640x480_60.00i" 12.624632 640 672 728 800 480 494 498 527 Interlace -HSync -VSync
//   # the chip: 263 lines a field at 15.781 kHz, 60.0030 Hz (the modeline's own ...)
// An interlaced mode's vertical numbers count the frame: positions twice the
// lines of one field, the total 2N + 1 for N lines a field, which an X server
// halves back to N.
std::string modeline(const std::string& label, const Signal& signal);
// "640x480_60.00i": the visible size, the field rate, i when interlaced.
std::string modelineLabel(const Signal& signal);

struct ListRow {
  std::string name;  // the catalogue mode asked for
  bool set = false;  // the driver set it
  Signal signal;
  bool checked = false;  // a monitor check was made
  MonitorCheck check;
};
void printCatalogueTable(FILE* out, const std::vector<ListRow>& rows, const Monitor* monitor,
                         double tolerancePercent);

// Every catalogue mode set in turn with the host's settings, each on a chip
// of its own (at power-on, or as a dump found a card), measured and, with a
// monitor, judged.
struct CatalogueList {
  std::vector<ListRow> rows;
  bool allSet = true;    // the driver set every mode
  bool anyFits = false;  // with a monitor: some mode set fits it
  bool passes(const Monitor* monitor) const { return allSet && (!monitor || anyFits); }
};
CatalogueList listCatalogue(const HostSettings& host, const Monitor* monitor, double tolerancePercent,
                            const ModelRegisters* dump = nullptr);
// The table; with modelines, then a blank line and every mode set as a modeline.
void printCatalogueList(FILE* out, const CatalogueList& list, const Monitor* monitor, double tolerancePercent,
                        bool modelines);

}  // namespace lowscan::tool

#endif
