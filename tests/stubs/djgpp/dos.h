/* Stand-in for DJGPP's <dos.h>: the processor's interrupt flag. */
#ifndef LOWSCAN_STUB_DOS_H
#define LOWSCAN_STUB_DOS_H

#ifndef __STRICT_ANSI__
#ifdef __cplusplus
extern "C" {
#endif

int disable(void); /* cli; nonzero when interrupts were on */
int enable(void);  /* sti */

#ifdef __cplusplus
}
#endif
#endif

#endif
