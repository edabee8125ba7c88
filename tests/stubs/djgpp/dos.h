/* Stand-in for DJGPP's <dos.h>: the processor's interrupt flag. */
#ifndef LOWSCAN_STUB_DOS_H
#define LOWSCAN_STUB_DOS_H

/* As DJGPP's: nothing under __STRICT_ANSI__ or _POSIX_SOURCE. glibc defines
 * _POSIX_SOURCE itself under _GNU_SOURCE, which g++ sets here (DJGPP's sets
 * neither), so on this host _GNU_SOURCE lets it pass. */
#if !defined(__STRICT_ANSI__) && (!defined(_POSIX_SOURCE) || defined(_GNU_SOURCE))
#ifdef __cplusplus
extern "C" {
#endif

int enable(void);  /* sti */
int disable(void); /* cli; nonzero when interrupts were on */

#ifdef __cplusplus
}
#endif
#endif

#endif
