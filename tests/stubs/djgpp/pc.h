/* Stand-in for DJGPP's <pc.h>: byte port I/O, port first. */
#ifndef LOWSCAN_STUB_PC_H
#define LOWSCAN_STUB_PC_H

#ifndef __STRICT_ANSI__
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
