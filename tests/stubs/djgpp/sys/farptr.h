/* Stand-in for DJGPP's <sys/farptr.h>: bytes through a selector. DJGPP's
 * are inline functions; here they are plain declarations with fakes behind. */
#ifndef LOWSCAN_STUB_SYS_FARPTR_H
#define LOWSCAN_STUB_SYS_FARPTR_H

/* As DJGPP's: nothing under __STRICT_ANSI__ or _POSIX_SOURCE (see pc.h). */
#if !defined(__STRICT_ANSI__) && (!defined(_POSIX_SOURCE) || defined(_GNU_SOURCE))
#ifdef __cplusplus
extern "C" {
#endif

#include "../stub_dword.h"

void _farpokeb(unsigned short _selector, LOWSCAN_STUB_DWORD _offset, unsigned char _value);
unsigned char _farpeekb(unsigned short _selector, LOWSCAN_STUB_DWORD _offset);

#undef LOWSCAN_STUB_DWORD

#ifdef __cplusplus
}
#endif
#endif

#endif
