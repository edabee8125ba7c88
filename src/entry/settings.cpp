// The host-visible settings with their initial values, and the reset that
// starts a new run.
#include "lowscan/driver.h"
#include "modes/modes.h"
#include "sis6326.h"

namespace {
// The defaults are the member initialisers of HostSettings, so they are kept in one place. Being
// constexpr, they also initialise the ints below before any constructor runs.
constexpr lowscan::HostSettings INITIAL{};
}

extern "C" {
int _gfx_width = INITIAL.gfxWidth;
int _gfx_height = INITIAL.gfxHeight;
int use24KHz = INITIAL.use24KHz;
int gfx_display_columns = INITIAL.displayColumns;
int gfx_display_lines = INITIAL.displayLines;
int gfx_xoffset = INITIAL.xOffset;
int gfx_yoffset = INITIAL.yOffset;
int center_x = INITIAL.centerX;
int center_y = INITIAL.centerY;
int info_only = INITIAL.infoOnly;
int SiS6326_ThresholdHigh_flag = INITIAL.thresholdHigh;
int SiS6326_ThresholdLow_flag = INITIAL.thresholdLow;
int SiS6326_Enable_PCI_burst_write_zero_wait = INITIAL.pciBurstZeroWait;
int SiS6326_DRAM_controller_one_cycle_write_enable = INITIAL.dramOneCycleWrite;
// Null means no log: LOWSCAN_LOG tests this pointer first and then skips its arguments.
FILE* errorlog = nullptr;
}

namespace lowscan {

// Takes a copy, so later changes to the globals do not reach it. A new setting needs a line here
// and in applySettings, or it is lost when settings are saved and put back.
HostSettings currentSettings() {
  HostSettings s;
  s.gfxWidth = _gfx_width;
  s.gfxHeight = _gfx_height;
  s.use24KHz = use24KHz;
  s.displayColumns = gfx_display_columns;
  s.displayLines = gfx_display_lines;
  s.xOffset = gfx_xoffset;
  s.yOffset = gfx_yoffset;
  s.centerX = center_x;
  s.centerY = center_y;
  s.infoOnly = info_only;
  s.thresholdHigh = SiS6326_ThresholdHigh_flag;
  s.thresholdLow = SiS6326_ThresholdLow_flag;
  s.pciBurstZeroWait = SiS6326_Enable_PCI_burst_write_zero_wait;
  s.dramOneCycleWrite = SiS6326_DRAM_controller_one_cycle_write_enable;
  return s;
}

// Stores the values as they come, without a range check, and touches no register.
void applySettings(const HostSettings& s) {
  _gfx_width = s.gfxWidth;
  _gfx_height = s.gfxHeight;
  use24KHz = s.use24KHz;
  gfx_display_columns = s.displayColumns;
  gfx_display_lines = s.displayLines;
  gfx_xoffset = s.xOffset;
  gfx_yoffset = s.yOffset;
  center_x = s.centerX;
  center_y = s.centerY;
  info_only = s.infoOnly;
  SiS6326_ThresholdHigh_flag = s.thresholdHigh;
  SiS6326_ThresholdLow_flag = s.thresholdLow;
  SiS6326_Enable_PCI_burst_write_zero_wait = s.pciBurstZeroWait;
  SiS6326_DRAM_controller_one_cycle_write_enable = s.dramOneCycleWrite;
}

// The old log is neither flushed nor closed here; only the pointer is replaced, and a null log
// turns logging off.
void resetDriver(const HostSettings& settings, FILE* log) {
  applySettings(settings);
  errorlog = log;
  clearSavedModeState();
}

}  // namespace lowscan
