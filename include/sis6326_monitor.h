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
 * lines counted per frame; a line pair of 0, 0 means the monitor takes no
 * modes of that kind. Numbers may carry an exponent (1.5e4-1.62e4). Rates and
 * active lines are limits a signal must keep; porches, pulses and polarities
 * are what the monitor prefers.
 *
 * A multi-sync monitor has several ranges and takes a signal that fits any
 * one of them:
 *
 *   SiS6326Monitor monitor = {0};
 *   char why[SIS6326_MONITOR_ERROR_SIZE];
 *   if (!SiS6326_AddMonitorRanges(&monitor, "arcade_15; crt_range1 24960-24960, ...",
 *                                 why, sizeof why)) puts(why);
 *   SiS6326Scan scan = {15780.8, 59.99, 480, 1, 0, 0};
 *   SiS6326MonitorFit fit;
 *   SiS6326_CheckMonitor(&monitor, &scan, SIS6326_MONITOR_DEFAULT_TOLERANCE, &fit);
 *   (fit.verdict == SIS6326_VERDICT_FITS, fit.range == 0)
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
#define SIS6326_MONITOR_ERROR_SIZE 512

typedef struct SiS6326MonitorRange {
  double hfreq_min_hz, hfreq_max_hz;
  double vfreq_min_hz, vfreq_max_hz;
  double hfront_porch_us, hsync_pulse_us, hback_porch_us;
  double vfront_porch_ms, vsync_pulse_ms, vback_porch_ms;
  int hsync_positive, vsync_positive;
  int progressive_lines_min, progressive_lines_max;
  int interlaced_lines_min, interlaced_lines_max;
} SiS6326MonitorRange;

/* The ranges of a multi-sync monitor, as many as the tools' configuration
 * lines crt_range0 to crt_range9. */
#define SIS6326_MONITOR_MAX_RANGES 10
typedef struct SiS6326Monitor {
  int count;
  SiS6326MonitorRange range[SIS6326_MONITOR_MAX_RANGES];
} SiS6326Monitor;

/* The tolerance, in percent of the bound passed, that X servers allow a line
 * or field rate before they refuse a mode. */
#define SIS6326_MONITOR_DEFAULT_TOLERANCE 1.0
/* The most a tolerance can be: a tolerance is a few per cent, never a way
 * round the range. Every function here that takes a tolerance counts a larger
 * one as this, and a negative or NaN one as 0 (strict). */
#define SIS6326_MONITOR_MAX_TOLERANCE 5.0

/* The published presets, a constant table: index 0 up to the count. Name and
 * range text are NULL for an index outside the table. A preset's text is one
 * or more ranges or preset names separated by ';'. */
int SiS6326_MonitorPresetCount(void);
const char *SiS6326_MonitorPresetName(int index);
const char *SiS6326_MonitorPresetRange(int index);
/* The preset the text names, in any case (blanks around it ignored), or -1. */
int SiS6326_FindMonitorPreset(const char *text);

/* Adds to *monitor the ranges text gives: items separated by ';', each a
 * preset name (any case) or a range in the 14-field form, which may follow a
 * configuration line's key (crt_range0 to crt_range9). Every range is checked
 * as SiS6326_CheckMonitorRangeRules checks it. Returns 1; or 0 with *monitor
 * untouched and, when error is not NULL, a one-line reason that names the
 * field or the rule at fault ("monitor range field 4 (HSyncPulse): 'abc' is
 * not a number"). "auto" is refused: it stands for the monitor's EDID, which
 * a 15 kHz monitor does not have. */
int SiS6326_AddMonitorRanges(SiS6326Monitor *monitor, const char *text, char *error, size_t error_size);

/* As SiS6326_AddMonitorRanges, for text that gives exactly one range: a
 * range, or the name of a preset of one range ("arcade_15"; a preset of
 * several, such as arcade_15_25, is refused). On refusal *range is not to
 * be used. */
int SiS6326_ParseMonitorRange(const char *text, SiS6326MonitorRange *range, char *error,
                              size_t error_size);

/* Whether a range is one a monitor can have: line rate 14000 to 540672 Hz and
 * field rate 40 to 200 Hz, each maximum at least its minimum; every porch and
 * pulse longer than 0 and at most one line (at the top line rate) or one frame
 * (at the top field rate); polarities 0 or 1; a progressive minimum, when not
 * 0, of at least 128 lines; an interlaced minimum, when not 0, of at least 256
 * and not below the progressive maximum, and an interlaced maximum of 0 when
 * the minimum is 0; and each maximum reachable: (lines + top line rate x
 * vertical blanking) x lowest field rate within the top line rate, with half
 * the lines for interlace. Returns 1, or 0 with the rule broken. */
int SiS6326_CheckMonitorRangeRules(const SiS6326MonitorRange *range, char *error, size_t error_size);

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

/* A limit's verdict, and the whole check's (the worst of its limits). */
enum {
  SIS6326_VERDICT_FITS, /* inside the range */
  SIS6326_VERDICT_NEAR, /* a rate outside the range by no more than the tolerance */
  SIS6326_VERDICT_OUT,  /* outside, beyond the tolerance */
  /* A polarity that differs from the monitor's: a warning, never a failure
   * (the monitor's polarity is the one it prefers). */
  SIS6326_VERDICT_WARNING
};

typedef struct SiS6326LimitResult {
  double value;     /* the signal's: Hz, lines, or polarity 1 = positive */
  double min, max;  /* the range's; a point or a polarity has min == max */
  double distance;  /* signed distance outside [min, max]; 0 inside */
  double bound;     /* the end of the range that the value passes, else max */
  int ok;           /* not SIS6326_VERDICT_OUT */
  int tolerated;    /* SIS6326_VERDICT_NEAR */
  int verdict;
} SiS6326LimitResult;

typedef struct SiS6326MonitorFit {
  SiS6326LimitResult limit[SIS6326_LIMIT_COUNT];
  int verdict;  /* FITS, NEAR or OUT: the worst of the rates and lines */
  int fits;     /* verdict is not OUT */
  int warnings; /* polarities that differ */
  int range;    /* SiS6326_CheckMonitor: the range the check is for */
} SiS6326MonitorFit;

/* Checks a scan against a range. tolerance_percent: how far, as a percentage
 * of the bound it passes, a line or field rate may lie outside its range and
 * still be near (0: strict; at most SIS6326_MONITOR_MAX_TOLERANCE; lines and
 * polarities have no tolerance). Returns fit->fits; fit may be NULL.
 *
 * Fails closed: a rate or a range bound that is not a finite number puts its
 * limit out, a line pair of 0, 0 takes no lines at all, and a range that
 * SiS6326_CheckMonitorRangeRules refuses takes no scan (the verdict is OUT
 * whatever the single limits say). */
int SiS6326_CheckMonitorRange(const SiS6326MonitorRange *range, const SiS6326Scan *scan,
                              double tolerance_percent, SiS6326MonitorFit *fit);

/* Checks a scan against every range of a monitor and keeps the best: the
 * lowest verdict, then the fewest limits outside, then the smallest distance
 * (as a share of its bound) of the furthest. Returns fit->fits; a monitor of
 * no ranges fits nothing. */
int SiS6326_CheckMonitor(const SiS6326Monitor *monitor, const SiS6326Scan *scan, double tolerance_percent,
                         SiS6326MonitorFit *fit);

#ifdef __cplusplus
}
#endif

#endif
