/* Stand-in for DJGPP's <dpmi.h>: the real-mode call structure of DPMI
 * function 0300h, the calls that issue it, DOS memory, physical address
 * mapping and descriptors. */
#ifndef LOWSCAN_STUB_DPMI_H
#define LOWSCAN_STUB_DPMI_H

/* As DJGPP's: nothing under __STRICT_ANSI__ or _POSIX_SOURCE. glibc defines
 * _POSIX_SOURCE itself under _GNU_SOURCE, which g++ sets here (DJGPP's sets
 * neither), so on this host _GNU_SOURCE lets it pass. */
#if !defined(__STRICT_ANSI__) && (!defined(_POSIX_SOURCE) || defined(_GNU_SOURCE))
#ifdef __cplusplus
extern "C" {
#endif

#include "stub_dword.h"

/* Three views of the same bytes: 00h EDI, 04h ESI, 08h EBP, 0Ch reserved,
 * 10h EBX, 14h EDX, 18h ECX, 1Ch EAX, then the words FLAGS (20h), ES, DS,
 * FS, GS, IP, CS, SP, SS (30h). Not packed: 52 bytes, the last two padding. */
typedef union {
  struct {
    LOWSCAN_STUB_DWORD edi, esi, ebp, res, ebx, edx, ecx, eax;
  } d;
  struct {
    unsigned short di, di_hi, si, si_hi, bp, bp_hi, res, res_hi;
    unsigned short bx, bx_hi, dx, dx_hi, cx, cx_hi, ax, ax_hi;
    unsigned short flags, es, ds, fs, gs, ip, cs, sp, ss;
  } x;
  struct {
    unsigned char edi[4], esi[4], ebp[4], res[4];
    unsigned char bl, bh, ebx_b2, ebx_b3, dl, dh, edx_b2, edx_b3;
    unsigned char cl, ch, ecx_b2, ecx_b3, al, ah, eax_b2, eax_b3;
  } h;
} __dpmi_regs;

/* A physical mapping (0800h) or memory block: handle, size, address. */
typedef struct {
  LOWSCAN_STUB_DWORD handle, size, address;
} __dpmi_meminfo;

/* Linear addresses for physical memory (AX=0800h: size and address in,
 * the linear address out in address) and their release (AX=0801h). */
int __dpmi_physical_address_mapping(__dpmi_meminfo *_info);
int __dpmi_free_physical_address_mapping(__dpmi_meminfo *_info);
/* Descriptors: a selector (AX=0000h, -1 on failure), its release (0001h),
 * its base (0007h) and limit (0008h); 0 on success, -1 on failure. */
int __dpmi_allocate_ldt_descriptors(int _count);
int __dpmi_free_ldt_descriptor(int _descriptor);
int __dpmi_set_segment_base_address(int _selector, LOWSCAN_STUB_DWORD _address);
int __dpmi_set_segment_limit(int _selector, LOWSCAN_STUB_DWORD _limit);

#undef LOWSCAN_STUB_DWORD

int __dpmi_allocate_dos_memory(int _paragraphs, int *_ret_selector_or_max); /* AX=0100h */
int __dpmi_free_dos_memory(int _selector);                                  /* AX=0101h */
/* AX=0300h with the record as given, SS:SP included (0:0: the host's own
 * 30-word stack); -1 when the DPMI call itself failed. */
int __dpmi_simulate_real_mode_interrupt(int _vector, __dpmi_regs *_regs);
/* The same, but flags, SS and SP come from the three globals below, which
 * the whole program shares. */
int __dpmi_int(int _vector, __dpmi_regs *_regs);
extern short __dpmi_int_ss, __dpmi_int_sp, __dpmi_int_flags; /* default to zero */

#ifdef __cplusplus
}
#endif
#endif

#endif
