// Monitor presets: a name and its range text, parsed like a range the user
// gives, so that one parser serves both.
#ifndef LOWSCAN_MONITOR_PRESETS_H
#define LOWSCAN_MONITOR_PRESETS_H

#include <string_view>

namespace lowscan {

struct MonitorPreset {
  const char* name;
  const char* range;
};

extern const MonitorPreset MONITOR_PRESETS[];
extern const int MONITOR_PRESET_COUNT;

// The preset of this name, in any case, or nullptr.
const MonitorPreset* findMonitorPreset(std::string_view name);

}  // namespace lowscan

#endif
