/* Stand-in for DJGPP's <sys/movedata.h>: copies to and from conventional
 * (DOS) memory at a linear address below 1 MiB. */
#ifndef LOWSCAN_STUB_SYS_MOVEDATA_H
#define LOWSCAN_STUB_SYS_MOVEDATA_H

#include <stddef.h>

/* As DJGPP's: nothing under __STRICT_ANSI__ or _POSIX_SOURCE (see pc.h). */
#if !defined(__STRICT_ANSI__) && (!defined(_POSIX_SOURCE) || defined(_GNU_SOURCE))
#ifdef __cplusplus
extern "C" {
#endif

void dosmemget(unsigned long _offset, size_t _length, void *_buffer);
void dosmemput(const void *_buffer, size_t _length, unsigned long _offset);

#ifdef __cplusplus
}
#endif
#endif

#endif
