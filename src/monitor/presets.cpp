// The published monitor presets, as constant data: one range in the 14-field
// form (see sis6326_monitor.h) per preset.
#include "monitor/presets.h"

namespace lowscan {

// clang-format off
const MonitorPreset MONITOR_PRESETS[] = {
    {"generic_15",  "15625-15750, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
    {"arcade_15",   "15625-16200, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
    {"arcade_15ex", "15625-16500, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
    {"ntsc",        "15734.26-15734.26, 59.94-59.94, 1.500, 4.700, 4.700, 0.191, 0.191, 0.953, 0, 0, 192, 240, 448, 480"},
    {"pal",         "15625.00-15625.00, 50.00-50.00, 1.500, 4.700, 5.800, 0.064, 0.160, 1.056, 0, 0, 192, 288, 448, 576"},
    {"arcade_25",   "24960-24960, 49.50-65.00, 0.800, 4.000, 3.200, 0.080, 0.200, 1.000, 0, 0, 384, 400, 768, 800"},
};
// clang-format on
const int MONITOR_PRESET_COUNT = int(sizeof MONITOR_PRESETS / sizeof MONITOR_PRESETS[0]);

const MonitorPreset* findMonitorPreset(std::string_view name) {
  for (const MonitorPreset& p : MONITOR_PRESETS)
    if (name == p.name) return &p;
  return nullptr;
}

}  // namespace lowscan
