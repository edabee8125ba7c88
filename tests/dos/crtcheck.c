/* CRTCHECK: what the DOSBox test of LOWTSR.COM reads back.
 *
 *   CRTCHECK        prints the INT 10h vector ("INT10=ssss:oooo") and the
 *                   memory blocks other programs hold ("BLOCKS= 0040:16"),
 *                   sets mode 13h through INT 10h, prints the
 *                   standard CRT controller registers ("CR00=5F" .. "CR18=FF")
 *                   and goes back to text mode 03h.
 *   CRTCHECK HOOK   hooks INT 10h with a handler of its own that chains to
 *                   the previous one, runs "LOWTSR /U", prints its exit
 *                   status ("LOWTSR /U EXIT n") and unhooks again.
 *
 * The ports are DOSBox's emulated ones: this program runs only under DOSBox. */
#include <dpmi.h>
#include <go32.h>
#include <pc.h>
#include <process.h>
#include <stdio.h>
#include <sys/farptr.h>
#include <string.h>
#include <sys/movedata.h>

/* The memory other programs hold: every block in DOS's chain of memory
 * control blocks (type 'M', the last 'Z') that is neither free (owner 0),
 * DOS's own (owner 8) nor this program's, as "owner:paragraphs". */
static void print_blocks(void) {
  __dpmi_regs r;
  unsigned long mcb;
  unsigned self;
  memset(&r, 0, sizeof r);
  r.h.ah = 0x62;
  __dpmi_int(0x21, &r);
  self = r.x.bx;
  memset(&r, 0, sizeof r);
  r.h.ah = 0x52;
  __dpmi_int(0x21, &r);
  mcb = _farpeekw(_dos_ds, (unsigned long)r.x.es * 16 + r.x.bx - 2);
  printf("BLOCKS=");
  for (;;) {
    unsigned long at = mcb * 16;
    unsigned char type = _farpeekb(_dos_ds, at);
    unsigned owner = _farpeekw(_dos_ds, at + 1);
    unsigned size = _farpeekw(_dos_ds, at + 3);
    if (type != 'M' && type != 'Z') {
      printf(" broken chain");
      break;
    }
    if (owner != 0 && owner != 8 && owner != self) printf(" %04X:%u", owner, size);
    if (type == 'Z') break;
    mcb += size + 1;
  }
  printf("\n");
}

static void print_state(void) {
  __dpmi_raddr vector;
  __dpmi_get_real_mode_interrupt_vector(0x10, &vector);
  printf("INT10=%04X:%04X\n", vector.segment, vector.offset16);
  print_blocks();
}

static void set_mode(int mode) {
  __dpmi_regs r;
  memset(&r, 0, sizeof r);
  r.x.ax = (unsigned short)mode;
  __dpmi_int(0x10, &r);
}

static int hook_and_unload(void) {
  __dpmi_raddr previous, mine;
  int selector;
  int segment = __dpmi_allocate_dos_memory(1, &selector);
  unsigned char far_jump[5];
  int status;
  if (segment < 0) {
    printf("no DOS memory for the hook\n");
    return 1;
  }
  __dpmi_get_real_mode_interrupt_vector(0x10, &previous);
  far_jump[0] = 0xEA; /* jmp far previous */
  far_jump[1] = (unsigned char)(previous.offset16 & 0xFF);
  far_jump[2] = (unsigned char)(previous.offset16 >> 8);
  far_jump[3] = (unsigned char)(previous.segment & 0xFF);
  far_jump[4] = (unsigned char)(previous.segment >> 8);
  dosmemput(far_jump, sizeof far_jump, (unsigned long)segment * 16);
  mine.segment = (unsigned short)segment;
  mine.offset16 = 0;
  __dpmi_set_real_mode_interrupt_vector(0x10, &mine);
  fflush(stdout);
  status = spawnl(P_WAIT, "LOWTSR.COM", "LOWTSR.COM", "/U", (char *)0);
  __dpmi_set_real_mode_interrupt_vector(0x10, &previous);
  __dpmi_free_dos_memory(selector);
  printf("LOWTSR /U EXIT %d\n", status);
  return 0;
}

int main(int argc, char **argv) {
  int i;
  if (argc == 2 && strcmp(argv[1], "HOOK") == 0) return hook_and_unload();
  print_state();
  set_mode(0x13);
  for (i = 0; i <= 0x18; ++i) {
    outportb(0x3D4, (unsigned char)i);
    printf("CR%02X=%02X\n", i, inportb(0x3D5));
  }
  set_mode(0x03);
  return 0;
}
