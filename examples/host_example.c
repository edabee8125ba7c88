/*
 * A host as an emulator links the driver: its game draws a 320 by 240
 * picture into two pages of display memory, one below the other, and the
 * driver shows it on a 15 kHz monitor.
 *
 * The host sets up its graphics mode (memory layout, bytes per pixel) before
 * it calls the driver; the driver keeps that layout and replaces only the
 * timing, so all the host tells it is the size of its picture.
 */
#include <stdio.h>
#include <string.h>

#include "sis6326.h"
#ifdef EXAMPLE_ON_LINUX_HARDWARE
#include "sis6326_linux.h"
#endif

enum { WIDTH = 320, HEIGHT = 240, PAGES = 2, FRAMES = 8 };

/* The host's view of its two pages. Where the pixels really go (on DOS, a
 * mapped linear frame buffer) is the host's own business: the driver only
 * chooses which page the chip shows. */
static unsigned char pages[PAGES][HEIGHT][WIDTH];

/* One frame of the game: a bar that moves down the picture. */
static void draw(int page, int frame) {
  int top = frame * HEIGHT / FRAMES, line;
  memset(pages[page], 0, sizeof pages[page]);
  for (line = top; line < top + 4; line++) memset(pages[page][line], 15, WIDTH);
}

int main(void) {
  int frame;

#ifdef EXAMPLE_ON_LINUX_HARDWARE
  /* Else the driver runs on its simulated chip. A refusal touches no port. */
  if (!SiS6326_UseLinuxHardware()) {
    fprintf(stderr, "example: %s\n", SiS6326_LinuxHardwareError());
    return 1;
  }
  fprintf(stderr, "example: driving the SiS 6326 at %s\n", SiS6326_LinuxHardwareDevice());
#endif
  /* Width and height 0: the smallest 15 kHz mode that holds the picture. */
  _gfx_width = 0;
  _gfx_height = 0;
  gfx_display_columns = WIDTH;
  gfx_display_lines = HEIGHT;
  errorlog = stderr;

  if (detectSiS6326() != 1) {
    fprintf(stderr, "example: no SiS 6326 found\n");
    return 1;
  }
  if (setSiS6326_15KHz() != 1) {
    fprintf(stderr, "example: no 15 kHz mode holds %dx%d\n", WIDTH, HEIGHT);
    return 1;
  }

  /* Draw into the page that is not on the screen, then show it; the flip
   * returns once the chip has started the next field with it. */
  for (frame = 0; frame < FRAMES; frame++) {
    int page = frame % PAGES;
    draw(page, frame);
    SiS6326_Flip(0, page * HEIGHT);
  }

  /* Flipping off; the mode stays on the screen for whatever comes next. */
  resetSiS6326_15KHz();
  printf("example: %d frames shown\n", FRAMES);
  return 0;
}
