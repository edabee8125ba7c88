/* Stand-in for DJGPP's <pc.h>: byte port I/O, port first. */
#ifndef LOWSCAN_STUB_PC_H
#define LOWSCAN_STUB_PC_H

/* As DJGPP's: nothing under __STRICT_ANSI__ or _POSIX_SOURCE. glibc defines
 * _POSIX_SOURCE itself under _GNU_SOURCE, which g++ sets here (DJGPP's sets
 * neither), so on this host _GNU_SOURCE lets it pass. */
#if !defined(__STRICT_ANSI__) && (!defined(_POSIX_SOURCE) || defined(_GNU_SOURCE))
#ifdef __cplusplus
extern "C" {
#endif

unsigned char inportb(unsigned short _port);
void outportb(unsigned short _port, unsigned char _data);

#ifdef __cplusplus
}
#endif
#endif

#endif
