/*
 * lowscan: monitor ranges, for hosts in C or C++.
 *
 * A monitor's range in the 14-field form that 15 kHz tools share:
 *
 *   HfreqMin-HfreqMax, VfreqMin-VfreqMax, HFrontPorch, HSyncPulse, HBackPorch,
 *   VFrontPorch, VSyncPulse, VBackPorch, HSyncPol, VSyncPol,
 *   ProgressiveLinesMin, ProgressiveLinesMax, InterlacedLinesMin, InterlacedLinesMax
 *
 * Line and field rates in Hz, horizontal times in microseconds, vertical
 * times in milliseconds, polarity 0 = negative and 1 = positive, interlaced
 * lines counted per frame. Rates, active lines and polarities are limits a
 * signal must keep; porches and pulses are what the monitor prefers.
 *
 *   SiS6326MonitorRange range;
 *   char why[SIS6326_MONITOR_ERROR_SIZE];
 *   if (!SiS6326_ParseMonitorRange("arcade_15", &range, why, sizeof why)) puts(why);
 *   SiS6326Scan scan = {15780.8, 59.99, 480, 1, 0, 0};
 *   SiS6326MonitorFit fit;
 *   SiS6326_CheckMonitorRange(&range, &scan, 0.0, &fit);   (fit.fits == 1)
 *
 * Nothing here touches the chip. Compiles as C99 and as C++.
 */
#ifndef SIS6326_MONITOR_H
#define SIS6326_MONITOR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIS6326_MONITOR_RANGE_FIELDS 14
/* Room for any message the parser writes (longer ones are cut). */
#define SIS6326_MONITOR_ERROR_SIZE 256

typedef struct SiS6326MonitorRange {
  double hfreq_min_hz, hfreq_max_hz;
  double vfreq_min_hz, vfreq_max_hz;
  double hfront_porch_us, hsync_pulse_us, hback_porch_us;
  double vfront_porch_ms, vsync_pulse_ms, vback_porch_ms;
  int hsync_positive, vsync_positive;
  int progressive_lines_min, progressive_lines_max;
  int interlaced_lines_min, interlaced_lines_max;
} SiS6326MonitorRange;

/* The published presets, a constant table: index 0 up to the count. Name and
 * range text are NULL for an index outside the table. */
int SiS6326_MonitorPresetCount(void);
const char *SiS6326_MonitorPresetName(int index);
const char *SiS6326_MonitorPresetRange(int index);
/* The preset the text names (blanks around it ignored), or -1. */
int SiS6326_FindMonitorPreset(const char *text);

/* A preset name or a range in the 14-field form into *range. Returns 1; or 0
 * with *range untouched and, when error is not NULL, a one-line reason that
 * names the field at fault ("monitor range field 4 (HSyncPulse): 'abc' is
 * not a number"). */
int SiS6326_ParseMonitorRange(const char *text, SiS6326MonitorRange *range, char *error,
                              size_t error_size);

/* What a monitor's limits concern, however the signal is known. */
typedef struct SiS6326Scan {
  double line_rate_hz;
  double field_rate_hz;
  int active_lines;    /* per frame: both fields of an interlaced frame */
  int interlaced;
  int hsync_positive, vsync_positive;
} SiS6326Scan;

/* The limits, in the order SiS6326MonitorFit holds them. */
enum {
  SIS6326_LIMIT_LINE_RATE,
  SIS6326_LIMIT_FIELD_RATE,
  SIS6326_LIMIT_ACTIVE_LINES, /* against the progressive or interlaced pair */
  SIS6326_LIMIT_HSYNC_POLARITY,
  SIS6326_LIMIT_VSYNC_POLARITY,
  SIS6326_LIMIT_COUNT
};

typedef struct SiS6326LimitResult {
  double value;     /* the signal's: Hz, lines, or polarity 1 = positive */
  double min, max;  /* the range's; a point or a polarity has min == max */
  double distance;  /* signed distance outside [min, max]; 0 inside */
  double bound;     /* the end of the range that the value passes, else max */
  int ok;           /* inside, or within the tolerance */
  int tolerated;    /* outside, but within the tolerance */
} SiS6326LimitResult;

typedef struct SiS6326MonitorFit {
  SiS6326LimitResult limit[SIS6326_LIMIT_COUNT];
  int fits; /* every limit ok */
} SiS6326MonitorFit;

/* Checks a scan against a range. tolerance_percent: how far, as a percentage
 * of the bound it passes, a line or field rate may lie outside its range
 * (lines and polarities have no tolerance). Returns fit->fits. */
int SiS6326_CheckMonitorRange(const SiS6326MonitorRange *range, const SiS6326Scan *scan,
                              double tolerance_percent, SiS6326MonitorFit *fit);

#ifdef __cplusplus
}
#endif

#endif
