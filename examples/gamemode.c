/*
 * A host whose game has a timing of its own: a 384 by 224 picture at
 * 59.637 Hz, as its board drew it. No catalogue mode has that refresh, so
 * the host generates a mode for the game inside the range of an arcade
 * monitor, checks the mode against that range, sets it, and flips two
 * pages, one below the other, with the sync wait between frames.
 *
 * Generating and checking touch no port; only the mode set, the flips and
 * the reset reach the chip.
 */
#include <stdio.h>
#include <string.h>

#include "sis6326.h"
#include "sis6326_monitor.h"
#include "sis6326_timing.h"

enum { WIDTH = 384, HEIGHT = 224, PAGES = 2, FRAMES = 6 };
static const double REFRESH = 59.637; /* Hz */
static const char MONITOR[] = "arcade_15";
/* Percent a rate may pass the range by. 0 keeps the mode inside the range
 * as published; a monitor of a single line rate needs a little, for no
 * clock meets it exactly. */
static const double TOLERANCE = 0.0;

static unsigned char pages[PAGES][HEIGHT][WIDTH];

static const char *verdict_name(int verdict) {
  switch (verdict) {
    case SIS6326_VERDICT_FITS: return "fits";
    case SIS6326_VERDICT_NEAR: return "near";
    default: return "out";
  }
}

/* The scan a monitor sees from a generated mode: its achieved rates. */
static SiS6326Scan scan_of(const SiS6326Generated *g) {
  SiS6326Scan scan;
  scan.line_rate_hz = g->line_rate;
  scan.field_rate_hz = g->refresh;
  scan.active_lines = g->mode.achieved.v_display;
  scan.interlaced = g->mode.achieved.interlace;
  scan.hsync_positive = !g->mode.achieved.hsync_negative;
  scan.vsync_positive = !g->mode.achieved.vsync_negative;
  return scan;
}

int main(void) {
  SiS6326MonitorRange range;
  SiS6326Generated game;
  SiS6326Scan scan;
  SiS6326MonitorFit fit;
  char why[SIS6326_MONITOR_ERROR_SIZE]; /* room for the messages of both headers */
  int i, frame;

  /* A preset of one range is read as a range text is. */
  if (!SiS6326_ParseMonitorRange(MONITOR, &range, why, sizeof why)) {
    fprintf(stderr, "gamemode: %s\n", why);
    return 1;
  }
  if (!SiS6326_GenerateMode(WIDTH, HEIGHT, REFRESH, &range, TOLERANCE, &game, why, sizeof why)) {
    fprintf(stderr, "gamemode: %s\n", why);
    return 1;
  }
  printf("gamemode: %dx%d at %.3f Hz: %.3f Hz, line rate %.2f Hz, clock %.6f MHz\n", WIDTH, HEIGHT, REFRESH,
         game.refresh, game.line_rate, game.clock);
  for (i = 0; i < game.note_count; i++) printf("gamemode: %s\n", game.notes[i]);

  /* The check of the rates the chip will make, with the same tolerance. */
  scan = scan_of(&game);
  if (!SiS6326_CheckMonitorRange(&range, &scan, TOLERANCE, &fit)) {
    fprintf(stderr, "gamemode: the mode is outside %s\n", MONITOR);
    return 1;
  }
  printf("gamemode: %s: %s\n", MONITOR, verdict_name(fit.verdict));

  /* The host's picture, centred in the mode as for a catalogue mode. What
   * the host printed goes out before the driver's log. */
  fflush(stdout);
  gfx_display_columns = WIDTH;
  gfx_display_lines = HEIGHT;
  errorlog = stderr;
  if (detectSiS6326() != 1) {
    fprintf(stderr, "gamemode: no SiS 6326 found\n");
    return 1;
  }
  if (SiS6326_SetMode(&game.mode) != 1) {
    fprintf(stderr, "gamemode: the mode was refused\n");
    return 1;
  }

  /* Each flip shows the page just drawn from the next field on, and returns
   * once that field has begun. */
  for (frame = 0; frame < FRAMES; frame++) {
    int page = frame % PAGES;
    memset(pages[page], frame, sizeof pages[page]);
    SiS6326_Flip(0, page * HEIGHT);
  }

  resetSiS6326_15KHz();
  printf("gamemode: %d frames shown\n", FRAMES);
  return 0;
}
