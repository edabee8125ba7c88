/* A C99 host: compiled as C, linked against the driver, run as a test. */
#include <stdio.h>

#include "sis6326.h"
#include "sis6326_monitor.h"
#include "sis6326_timing.h"

/* Walks the driver's C interface as a host would: log and sizes first, then raw registers,
   detection, a mode set, flip, centring and reset. A modeline mode and then a generated mode
   follow, each only while nothing has failed, and last a monitor check that needs no mode set. Any
   failure leaves status at 1, which becomes the exit code. */
int main(void) {
  RegisterSetting table[2] = {{0x3D4, 0x13, 0x50}, {0x3C2, 0, 0xE3}};
  /* May be NULL; the run then goes on without a log, and the close at the end is guarded for it. */
  FILE *log = tmpfile();
  int status = 0;

  errorlog = log;
  _gfx_width = 320;
  _gfx_height = 240;
  gfx_display_columns = 320;
  gfx_display_lines = 240;

  outRegArray(table, 2);
  if (detectSiS6326() != 1) {
    fprintf(stderr, "c host: no chip\n");
    status = 1;
  } else if (setSiS6326_15KHz() != 1) {
    fprintf(stderr, "c host: no mode\n");
    status = 1;
  } else {
    if (SiS6326_Flip(0, 0) != 0) status = 1;
    if (SiS6326_SetCentre(8, 1) != 1) status = 1;
    (void)SiS6326_GetCurrentScanLine();
    resetSiS6326_15KHz();
  }
  if (status == 0) {
    /* A mode of the host's own timing, through the same C interface. */
    SiS6326Timing timing;
    char why[SIS6326_TIMING_ERROR_SIZE];
    /* The || matters: the timing is handed on only once the parse has succeeded. */
    if (!SiS6326_ParseModeline("Modeline \"384x224\" 7.8 384 400 432 496 224 235 238 264 -HSync -VSync",
                               &timing, why, sizeof why) ||
        !SiS6326_SetTiming(&timing, why, sizeof why)) {
      fprintf(stderr, "c host: %s\n", why);
      status = 1;
    }
    resetSiS6326_15KHz();
  }
  if (status == 0) {
    /* A mode generated for a game's size and refresh inside a monitor's range. */
    SiS6326MonitorRange range;
    SiS6326Scan scan = {15780.8, 59.99, 480, 1, 0, 0};
    SiS6326Generated generated;
    /* Starts empty because SiS6326_SetMode is not given this buffer, yet its failure prints it. */
    char why[SIS6326_MONITOR_ERROR_SIZE] = "";
    if (!SiS6326_ParseMonitorRange("arcade_15", &range, why, sizeof why)) {
      fprintf(stderr, "c host: %s\n", why);
      status = 1;
    } else if (!SiS6326_CheckMonitorRange(&range, &scan, 0.0, NULL)) {
      fprintf(stderr, "c host: 640x480i does not fit arcade_15\n");
      status = 1;
    } else if (!SiS6326_GenerateMode(384, 224, 59.637, &range, 0.0, &generated, why, sizeof why) ||
               SiS6326_SetMode(&generated.mode) != 1) {
      fprintf(stderr, "c host: 384x224@59.637: %s\n", why);
      status = 1;
    }
    resetSiS6326_15KHz();
  }
  {
    SiS6326Monitor monitor = {0};
    SiS6326Scan scan = {24898.0, 60.0, 384, 0, 0, 0};
    SiS6326MonitorFit fit;
    char why[SIS6326_MONITOR_ERROR_SIZE];
    if (!SiS6326_AddMonitorRanges(&monitor, "arcade_15_25", why, sizeof why)) {
      fprintf(stderr, "c host: %s\n", why);
      /* Ranges count from 0, so fit.range 1 is the second one, the one expected for 24898.0. */
      status = 1;
    } else if (!SiS6326_CheckMonitor(&monitor, &scan, SIS6326_MONITOR_DEFAULT_TOLERANCE, &fit) ||
               fit.verdict != SIS6326_VERDICT_NEAR || fit.range != 1) {
      fprintf(stderr, "c host: 512x384 is not near the second range of arcade_15_25\n");
      status = 1;
    }
  }
  /* Cleared before the close, so the driver never holds a closed stream. */
  errorlog = NULL;
  if (log) fclose(log);
  return status;
}
