/* Stand-in for DJGPP's <dpmi.h>: the real-mode call structure of DPMI
 * function 0300h, the call itself, and DOS memory. */
#ifndef LOWSCAN_STUB_DPMI_H
#define LOWSCAN_STUB_DPMI_H

#ifndef __STRICT_ANSI__
#ifdef __cplusplus
extern "C" {
#endif

/* Three views of the same 50 bytes: 00h EDI, 04h ESI, 08h EBP, 0Ch reserved,
 * 10h EBX, 14h EDX, 18h ECX, 1Ch EAX, then the words FLAGS (20h), ES, DS,
 * FS, GS, IP, CS, SP, SS (30h). */
typedef union {
  struct {
    unsigned int edi, esi, ebp, res, ebx, edx, ecx, eax;
  } __attribute__((packed)) d;
  struct {
    unsigned short di, di_hi, si, si_hi, bp, bp_hi, res, res_hi;
    unsigned short bx, bx_hi, dx, dx_hi, cx, cx_hi, ax, ax_hi;
    unsigned short flags, es, ds, fs, gs, ip, cs, sp, ss;
  } __attribute__((packed)) x;
  struct {
    unsigned char edi[4], esi[4], ebp[4], res[4];
    unsigned char bl, bh, ebx_b2, ebx_b3, dl, dh, edx_b2, edx_b3;
    unsigned char cl, ch, ecx_b2, ecx_b3, al, ah, eax_b2, eax_b3;
  } __attribute__((packed)) h;
} __dpmi_regs;

/* What __dpmi_int puts into flags, SS and SP of the structure (0: the host
 * supplies a small stack of its own). */
extern unsigned short __dpmi_int_flags;
extern unsigned short __dpmi_int_ss;
extern unsigned short __dpmi_int_sp;

/* Real-mode interrupt; -1 when the DPMI call failed. */
int __dpmi_int(int _vector, __dpmi_regs *_regs);
/* Conventional memory in paragraphs: the real-mode segment, or -1 (then
 * *_ret_selector_or_max holds the largest free block). */
int __dpmi_allocate_dos_memory(int _paragraphs, int *_ret_selector_or_max);
int __dpmi_free_dos_memory(int _selector);

#ifdef __cplusplus
}
#endif
#endif

#endif
