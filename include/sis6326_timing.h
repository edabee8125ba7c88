/*
 * lowscan: modes of the host's own timing on the SiS 6326.
 *
 * Beside the catalogue of sis6326.h a host can set any timing the chip can
 * make: parse an X11 modeline into a timing record, build a mode from it
 * (the clock synthesizer's nearest setting, a CRTC table and a mode record,
 * with the timing actually achieved), and set the built mode through the
 * same sequence as a catalogue mode, after detectSiS6326() returned 1.
 * Flipping, the sync wait and the reset then work as for a catalogue mode.
 *
 *   SiS6326Timing t;
 *   SiS6326Mode mode;
 *   char why[SIS6326_TIMING_ERROR_SIZE];
 *   if (SiS6326_ParseModeline("6.7 320 336 368 424 240 244 247 263 -HSync -VSync",
 *                             &t, why, sizeof why) &&
 *       SiS6326_BuildMode(&t, &mode, why, sizeof why))
 *     SiS6326_SetMode(&mode);
 *   else
 *     puts(why);
 *
 * Every call but SiS6326_ClockFitRange returns 1 on success and 0 on
 * refusal; a refusal writes one line (no newline) saying which field and why
 * into error, when error is not NULL and error_size above 0 (cut to fit,
 * always ended with a NUL; a success leaves error as it was). What a refused call was to fill in is not to be used. The
 * caller owns every record and buffer; none is kept after the call returns.
 * Pointers other than error must not be NULL, except where a call says so.
 *
 * Only SiS6326_SetMode and SiS6326_SetTiming touch the chip, and only they
 * read the settings of sis6326.h and write to errorlog. The other calls keep
 * no state: they may run on any thread, at any time, before detection too.
 *
 * Compiles as C99 and as C++.
 */
#ifndef SIS6326_TIMING_H
#define SIS6326_TIMING_H

#include <stddef.h>
#include <stdint.h>

#include "sis6326.h"
#include "sis6326_monitor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Room enough for any refusal line. */
#define SIS6326_TIMING_ERROR_SIZE 512

/* A video timing as X11 modelines give it. Horizontal positions are pixels
 * from the start of the line, vertical ones lines from the start of the
 * frame. An interlaced frame counts both fields as X servers count them:
 * positions are twice the lines of one field, and the total is odd, 2N + 1
 * for N lines a field (an X server halves each value, rounding down, and so
 * does the chip's mode built from it). Each sync lies after its display end
 * and ends within its total. */
typedef struct SiS6326Timing {
  double pixel_clock;  /* MHz */
  int h_display, h_sync_start, h_sync_end, h_total;
  int v_display, v_sync_start, v_sync_end, v_total;
  int interlace;       /* nonzero: interlaced */
  int hsync_negative;  /* nonzero: negative sync (high to low) */
  int vsync_negative;
  /* nonzero: each line scanned twice (CRTC scan doubling). Vertical
   * positions then count the picture's lines, as X servers count them; the
   * tube gets twice as many. Not with interlace. */
  int doublescan;
} SiS6326Timing;

/* A setting of the video clock synthesizer:
 *   dot clock = 14.31818 MHz x numerator / denominator x divider / postscaler / seqdivider */
typedef struct SiS6326Clock {
  int numerator;    /* 1..128 */
  int denominator;  /* 1..32 */
  int divider;      /* 1, 2 */
  int postscaler;   /* 1, 2, 3, 4, 6, 8 */
  int seqdivider;   /* 1, 2 */
  double mhz;       /* the dot clock this setting makes */
} SiS6326Clock;

/* What a mode set needs besides its CRTC table: the clock, the size the host's
 * picture is centred in, the rates (information only), the scan and the sync
 * polarities. The catalogue's modes are records of this type. */
typedef struct SiS6326ModeMisc {
  int32_t denominator;
  int32_t postscaler;
  int32_t divider;
  int32_t numerator;
  int32_t seqdivider;
  double dotclock;  /* MHz, information only */
  int32_t width;
  int32_t height;   /* both fields together for an interlaced mode */
  double hfreq;     /* kHz, information only */
  double vfreq;     /* Hz (field rate) */
  int32_t interlace;
  int32_t hpolarity;  /* nonzero = negative */
  int32_t vpolarity;  /* nonzero = negative */
  int32_t hskew;
} SiS6326ModeMisc;

/* A CRTC table writes CR00-CR09, CR10, CR11, CR12, CR15, CR16 in this order. */
#define SIS6326_CRTC_TABLE_ENTRIES 15

/* A mode built from a timing: what a mode set programs, and the timing the
 * chip will generate from it: horizontal positions on the 8-pixel character
 * grid, whole lines in each field, and the synthesizer's clock nearest to the
 * one that keeps the requested line rate with the total made. */
typedef struct SiS6326Mode {
  RegisterSetting crtc[SIS6326_CRTC_TABLE_ENTRIES];
  SiS6326ModeMisc misc;
  SiS6326Timing achieved;
} SiS6326Mode;

/* An X11 modeline, with or without the Modeline keyword and the name:
 *   Modeline "name" 6.7 320 336 368 424 240 244 247 263 -HSync -VSync
 * Flags in any case: Interlace, DoubleScan, +HSync, -HSync, +VSync, -VSync
 * (Interlace and DoubleScan together are refused). A polarity not given is
 * negative. */
int SiS6326_ParseModeline(const char *text, SiS6326Timing *timing, char *error, size_t error_size);
/* The name a modeline carries (without its quotes), cut to name_size; 0 and
 * an empty name when it has none. */
int SiS6326_ModelineName(const char *text, char *name, size_t name_size);

/* The synthesizer setting nearest to mhz, searched over every setting whose
 * two oscillator stages stay where the catalogue's own settings run them.
 * Of settings that make that same clock, the one with the highest VCO
 * (14.31818 MHz x numerator / denominator x divider) wins; then the one
 * without the divider; then the smallest denominator.
 * Refuses a clock outside [lowest, highest] of SiS6326_ClockFitRange. */
int SiS6326_FitClock(double mhz, SiS6326Clock *clock, char *error, size_t error_size);
/* The lowest and highest dot clock a fit can reach, in MHz. */
void SiS6326_ClockFitRange(double *lowest, double *highest);

/* The mode the chip makes closest to timing, with no port access. Refuses a
 * timing whose fields do not fit the registers the driver programs, or whose
 * clock is outside the fit range. */
int SiS6326_BuildMode(const SiS6326Timing *timing, SiS6326Mode *mode, char *error, size_t error_size);

/* The checks SiS6326_SetMode makes before it touches a port, for a record a
 * host fills in by hand: the CRTC table writes exactly CR00-CR09, CR10,
 * CR11, CR12, CR15 and CR16 at port 3D4h, in this order, and the clock
 * setting is one SiS6326_FitClock could choose. No port is touched. */
int SiS6326_CheckMode(const SiS6326Mode *mode, char *error, size_t error_size);
/* Sets a built (or generated) mode as setSiS6326_15KHz sets a catalogue mode,
 * after detectSiS6326() returned 1: the host's picture is centred in the
 * mode's size by gfx_display_columns and gfx_display_lines from gfx_xoffset
 * and gfx_yoffset, center_x and center_y shift the syncs, the tuning changes
 * are applied, and the timing read back from the chip is logged to errorlog.
 * _gfx_width, _gfx_height and use24KHz are not read. With info_only nonzero
 * it programs no timing: it logs the timing the chip has now (not the mode's)
 * and applies the tuning changes. Returns 1; or 0, with no port access, for
 * a mode SiS6326_CheckMode refuses (a record filled in by hand), its reason
 * logged to errorlog as one line "sis6326: mode refused: ...". */
int SiS6326_SetMode(const SiS6326Mode *mode);
/* SiS6326_BuildMode, then SiS6326_SetMode. A refusal of the build touches no
 * port. */
int SiS6326_SetTiming(const SiS6326Timing *timing, char *error, size_t error_size);

/* Generating a mode for a picture size and refresh inside a monitor's range
 * (sis6326_monitor.h): what a careful calibrator would choose, each
 * compromise said. Geometry first, refresh exact:
 *  - the width goes up to the 8-pixel character grid;
 *  - the scan is progressive where the height allows it, else interlaced,
 *    else one of the fallbacks below;
 *  - the line rate is the lowest of the range that leaves the height its
 *    vertical blanking (on a range whose line rate is a single point: the
 *    total nearest the point, within 0.5 % of it);
 *  - the horizontal blanking is the monitor's front porch, sync and back
 *    porch at that line rate, to within one character, each porch and the
 *    sync at least 90 % of its time where a character allows;
 *  - the refresh is reached by the vertical total and the synthesizer's
 *    clock: totals a few lines above the lowest, and horizontal totals no
 *    more than porch_tuning characters from the ideal, each ask for a clock;
 *    a candidate that keeps the picture's width within 1 % of the monitor's
 *    at its line rate (porch_tuning % when more than 1) and the refresh
 *    within 0.005 Hz beats one that does not, the refresh nearest winning
 *    among those; where none keeps both, the one least beyond the two limits
 *    wins (exactly equal refreshes, and errors under 0.0001 Hz, go to the one
 *    nearest the ideal totals).
 * The mode is built and ready for SiS6326_SetMode. No port is touched. */
#define SIS6326_GENERATED_WIDTH_ROUNDED    0x001u /* width up to the character grid */
#define SIS6326_GENERATED_HEIGHT_ROUNDED   0x002u /* interlaced height up to an even frame */
#define SIS6326_GENERATED_INTERLACED       0x004u /* more lines than the progressive maximum */
#define SIS6326_GENERATED_VBLANK_STRETCHED 0x008u /* vertical porches longer than preferred */
#define SIS6326_GENERATED_HBLANK_CHANGED   0x010u /* a horizontal porch or the sync off the preference */
#define SIS6326_GENERATED_REFRESH_OFF      0x020u /* achieved refresh not the target */
#define SIS6326_GENERATED_REFRESH_MOVED    0x040u /* a refresh the monitor cannot take: its nearest */
#define SIS6326_GENERATED_ROTATED          0x080u /* width and height swapped: the picture on its side */
#define SIS6326_GENERATED_CROPPED          0x100u /* fewer lines than the picture: the progressive maximum */
#define SIS6326_GENERATED_LETTERBOXED      0x200u /* more lines than the picture: a border above and below */
#define SIS6326_GENERATED_DOUBLESCAN       0x400u /* each line scanned twice */
#define SIS6326_GENERATED_RATE_NEAR        0x800u /* a rate beside a single-rate range, or in the tolerance */

#define SIS6326_GENERATED_NOTES 12
#define SIS6326_GENERATED_NOTE_SIZE 160

typedef struct SiS6326Generated {
  SiS6326Mode mode;            /* ready for SiS6326_SetMode; mode.achieved is the timing */
  int width, height;           /* the mode's visible size; height per frame (a doubled
                                  mode: the picture's lines, half the tube's) */
  int picture_width, picture_height; /* the request (rotated when asked); cropped or
                                  letterboxed into width x height: a host sets
                                  gfx_display_columns and gfx_display_lines to
                                  them, so that the mode set centres the picture
                                  (a letterbox's border above it is the display
                                  memory before it: the picture at least that many
                                  lines in, by gfx_yoffset) */
  double refresh_requested;    /* Hz, field rate */
  double refresh_target;       /* Hz: the request, or the monitor's nearest field rate */
  double refresh;              /* Hz, achieved */
  double line_rate_requested;  /* Hz: the chosen totals at the exact clock */
  double line_rate;            /* Hz, achieved */
  double clock_requested;      /* MHz: the clock the chosen totals want */
  double clock;                /* MHz, the synthesizer's */
  int range;                   /* SiS6326_GenerateModeForMonitor: the range used */
  unsigned compromises;        /* SIS6326_GENERATED_* bits */
  int note_count;              /* one line per compromise */
  char notes[SIS6326_GENERATED_NOTES][SIS6326_GENERATED_NOTE_SIZE];
} SiS6326Generated;

/* What a picture too tall for progressive and too short for interlace gets. */
enum {
  SIS6326_FALLBACK_AUTO,      /* letterbox when cropping would lose picture lines, else crop */
  SIS6326_FALLBACK_CROP,      /* the progressive maximum, lines lost above and below */
  SIS6326_FALLBACK_LETTERBOX  /* the interlaced minimum, a border above and below */
};

#define SIS6326_PORCH_TUNING_DEFAULT 1
#define SIS6326_PORCH_TUNING_MAX 16

typedef struct SiS6326GenerateOptions {
  /* Widens the line and field rates as SiS6326_CheckMonitorRange does; the
   * range as published is tried first, the widening used only when nothing
   * inside it works. NaN or negative: 0. */
  double tolerance_percent;
  /* Characters the horizontal total may lie from the ideal (0: the nearest;
   * at most SIS6326_PORCH_TUNING_MAX); above 1, the picture's width is kept
   * within as many per cent. */
  int porch_tuning;
  /* Nonzero: a refresh outside the monitor's field rates is refused instead
   * of made at the nearest the monitor takes. */
  int exact_refresh;
  int fallback;        /* SIS6326_FALLBACK_* */
  int rotate;          /* nonzero: width and height swapped, a vertical game on its side */
  /* Lines of the picture that matter (0: all of the height): with
   * SIS6326_FALLBACK_AUTO, a crop that keeps them is taken before a letterbox. */
  int picture_lines;
} SiS6326GenerateOptions;

/* The defaults: tolerance 0, porch tuning SIS6326_PORCH_TUNING_DEFAULT,
 * the nearest field rate, the automatic fallback, no rotation. */
void SiS6326_DefaultGenerateOptions(SiS6326GenerateOptions *options);

/* width and height in pixels and lines (height per frame), refresh in Hz.
 * The achieved rates may lie outside the published range by up to the
 * tolerance, and beside a single-rate range by up to 0.5 %: checked with
 * such a tolerance, the mode is SIS6326_VERDICT_NEAR and fits. The scan to
 * check is the achieved one:
 *
 *   SiS6326Scan scan = {g.line_rate, g.refresh, g.mode.achieved.v_display,
 *                       g.mode.achieved.interlace, !g.mode.achieved.hsync_negative,
 *                       !g.mode.achieved.vsync_negative};
 *
 * range and options may be NULL (refused, and the defaults). Refuses, naming
 * the limit that stops it, a request no timing for the range can meet (a
 * height outside every line limit and fallback, one that needs a line rate
 * above the range, a refresh outside the field rates with exact_refresh, ...).
 * To generate for a preset, read it into a range first:
 * SiS6326_ParseMonitorRange takes the name of a preset of one range. */
int SiS6326_GenerateModeWith(int width, int height, double refresh, const SiS6326MonitorRange *range,
                             const SiS6326GenerateOptions *options, SiS6326Generated *generated,
                             char *error, size_t error_size);

/* SiS6326_GenerateModeWith with the defaults and this tolerance. */
int SiS6326_GenerateMode(int width, int height, double refresh, const SiS6326MonitorRange *range,
                         double tolerance_percent, SiS6326Generated *generated, char *error,
                         size_t error_size);

/* For a monitor of several ranges: the best range's mode, generated->range
 * saying which. Best is the one that needs no fallback (progressive, then
 * interlaced, then line doubling, then a crop or letterbox), then no
 * widening of its rates, then the refresh nearest the request, then the first.
 * A refusal names each range's reason, "; " between them. */
int SiS6326_GenerateModeForMonitor(int width, int height, double refresh, const SiS6326Monitor *monitor,
                                   const SiS6326GenerateOptions *options, SiS6326Generated *generated,
                                   char *error, size_t error_size);

#ifdef __cplusplus
}
#endif

#endif
