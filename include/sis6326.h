/*
 * lowscan: low line-rate (15 kHz / 24 kHz class) modes on the SiS 6326.
 *
 * Host API. A host assigns the settings below, calls detectSiS6326() and,
 * only when it returns 1, setSiS6326_15KHz(). It may then flip pages and
 * wait for vertical sync, and finally calls resetSiS6326_15KHz(), which
 * switches flipping off and leaves the mode on the screen.
 *
 * A mode of the host's own timing (sis6326_timing.h) is set in place of
 * setSiS6326_15KHz() and is flipped and reset the same way.
 *
 * Threads: the settings below and the mode state saved by the last mode set
 * are the driver's only state; call the calls of this header from one thread
 * at a time. The calls of sis6326_monitor.h, and those of sis6326_timing.h
 * that set no mode, keep no state and read none of these settings.
 *
 * Compiles as C99 and as C++.
 */
#ifndef SIS6326_H
#define SIS6326_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Requested mode size. A width outside 100..1500 is a frequency-class
 * selector (two decimal digits per class: 15, 24, 31, 35, 93); width and
 * height both 0 take the size from the host's visible area. */
extern int _gfx_width;            /* 640 */
extern int _gfx_height;           /* 480 */
/* 1: allow the 24 kHz class besides the 15 kHz class (only exactly 1 counts). */
extern int use24KHz;              /* 0 */
/* The picture the host draws: its size and its position in display memory. */
extern int gfx_display_columns;   /* 0 */
extern int gfx_display_lines;     /* 0 */
extern int gfx_xoffset;           /* 0 */
extern int gfx_yoffset;           /* 0 */
/* Sync-pulse shifts in pixels and lines; 0 leaves the pulse where it is. */
extern int center_x;              /* 0 */
extern int center_y;              /* 0 */
/* Nonzero: only report the timing and apply the tuning below; set no mode. */
extern int info_only;             /* 0 */
/* Tuning changes, each applied when nonzero. */
extern int SiS6326_ThresholdHigh_flag;                      /* 0 */
extern int SiS6326_ThresholdLow_flag;                       /* 0 */
extern int SiS6326_Enable_PCI_burst_write_zero_wait;        /* 0 */
extern int SiS6326_DRAM_controller_one_cycle_write_enable;  /* 0 */
/* Diagnostic log; NULL writes none. The host owns the stream. */
extern FILE *errorlog;            /* NULL */

/* One register write of a register table. */
typedef struct RegisterSetting {
  uint32_t port;
  uint8_t index;
  uint8_t value;
} RegisterSetting;

/* 1: the first SiS 6326 on the PCI bus was found and its extended registers
 * unlocked; 0: none found, or no PCI BIOS (a reason goes to errorlog). */
int  detectSiS6326(void);
/* Sets the catalogue mode the size settings choose: 1 when set (or, with
 * info_only, reported), 0 when no mode of the allowed classes holds the
 * request (nothing is then written to the chip). */
int  setSiS6326_15KHz(void);
/* Switches flipping off; the mode stays on the screen. */
void resetSiS6326_15KHz(void);
/* Centres the mode set last again: moves its sync pulses x pixels and y lines
 * from where the mode's timing put them (positive: later, which moves the
 * picture left or up), limited as the mode set limits center_x and center_y,
 * so the registers end as a mode set with those shifts leaves them; 0 puts a
 * pulse back. Only the sync position registers are written: the signal runs
 * on and the clock is not touched. The settings are not read or changed.
 * 1 when done (the shifts applied go to errorlog), 0 when no mode has been
 * set (nothing is then written). */
int  SiS6326_SetCentre(int x, int y);
/* Shows the page whose top left is pixel (x, y) of the host's picture from
 * the next field on, and returns once that field has begun (the sync wait
 * below). Always returns 0: there is nothing to refuse. */
int  SiS6326_Flip(int x, int y);
/* Waits for the start of the next vertical sync. There is no time limit. */
void SiS6326_VSync(void);
/* The beam's line, counted from the vertical sync start of the mode set
 * last: negative while the beam is above the sync line, 0 or more from it. */
int  SiS6326_GetCurrentScanLine(void);
/* Register writes as the mode set makes them: readyVgaRegs lifts the write
 * protection of CR00-CR07 (CR11 bit 7); outReg writes one setting; outRegArray
 * readies the registers, then writes count settings in order. */
void readyVgaRegs(void);
void outReg(RegisterSetting setting);
void outRegArray(const RegisterSetting *table, int count);

#ifdef __cplusplus
}
#endif

#endif
