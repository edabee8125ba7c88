// The host settings of sis6326.h as one record, for code that sets them all
// at once (tools and tests) or puts them back as a freshly loaded driver has
// them. A setting added to the host header is added to this record and to
// settings.cpp; whoever resets or applies settings does it through these
// functions and picks the new one up unchanged.
#ifndef LOWSCAN_ENTRY_SETTINGS_H
#define LOWSCAN_ENTRY_SETTINGS_H

namespace lowscan {

// Every host setting but errorlog; a default record holds the initial values.
struct HostSettings {
  int gfxWidth = 640;
  int gfxHeight = 480;
  int use24KHz = 0;
  int displayColumns = 0;
  int displayLines = 0;
  int xOffset = 0;
  int yOffset = 0;
  int centerX = 0;
  int centerY = 0;
  int infoOnly = 0;
  int thresholdHigh = 0;
  int thresholdLow = 0;
  int pciBurstZeroWait = 0;
  int dramOneCycleWrite = 0;
  bool operator==(const HostSettings&) const = default;
};

// The settings in force.
HostSettings currentSettings();
// Puts every setting of the record in force; errorlog is left alone.
void applySettings(const HostSettings& settings);
// Every setting back at its initial value, errorlog null.
void restoreInitialSettings();

}  // namespace lowscan

#endif
