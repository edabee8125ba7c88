#include "platform/dos/dos_platform.h"

#include <cstddef>

// DJGPP declares these only without __STRICT_ANSI__: this file is built as gnu++20.
#include <dos.h>
#include <dpmi.h>
#include <pc.h>

namespace lowscan {

namespace {

// The PCI BIOS may use up to 1 KiB of stack, while a DPMI host given SS:SP = 0
// promises only 30 words of its own.
constexpr int REAL_MODE_STACK_BYTES = 1024;
constexpr int PARAGRAPH_BYTES = 16;

// What the copies below rely on: the 0300h structure's layout, whatever
// widths the C library gives its members.
static_assert(sizeof(__dpmi_regs{}.d.edi) == 4 && sizeof(__dpmi_regs{}.x.flags) == 2);
static_assert(offsetof(__dpmi_regs, d.eax) == 0x1C && offsetof(__dpmi_regs, x.flags) == 0x20 &&
              offsetof(__dpmi_regs, x.ss) == 0x30);

void toDpmi(const RealModeRegs& r, __dpmi_regs& d) {
  d.d.edi = r.edi;
  d.d.esi = r.esi;
  d.d.ebp = r.ebp;
  d.d.res = r.reserved;
  d.d.ebx = r.ebx;
  d.d.edx = r.edx;
  d.d.ecx = r.ecx;
  d.d.eax = r.eax;
  d.x.flags = r.flags;
  d.x.es = r.es;
  d.x.ds = r.ds;
  d.x.fs = r.fs;
  d.x.gs = r.gs;
  d.x.ip = r.ip;
  d.x.cs = r.cs;
  d.x.sp = r.sp;
  d.x.ss = r.ss;
}

// The real-mode carry comes back in bit 0 of flags, where RealModeRegs keeps it too.
void fromDpmi(const __dpmi_regs& d, RealModeRegs& r) {
  r.edi = d.d.edi;
  r.esi = d.d.esi;
  r.ebp = d.d.ebp;
  r.reserved = d.d.res;
  r.ebx = d.d.ebx;
  r.edx = d.d.edx;
  r.ecx = d.d.ecx;
  r.eax = d.d.eax;
  r.flags = d.x.flags;
  r.es = d.x.es;
  r.ds = d.x.ds;
  r.fs = d.x.fs;
  r.gs = d.x.gs;
  r.ip = d.x.ip;
  r.cs = d.x.cs;
  r.sp = d.x.sp;
  r.ss = d.x.ss;
}

}  // namespace

DosPlatform::~DosPlatform() { close(); }

void DosPlatform::close() {
  closed_ = true;
  if (stackSelector_ == -1) return;
  __dpmi_free_dos_memory(stackSelector_);
  stackSegment_ = 0;
  stackSelector_ = -1;
}

void DosPlatform::outportb(uint16_t port, uint8_t value) { ::outportb(port, value); }

uint8_t DosPlatform::inportb(uint16_t port) { return ::inportb(port); }

bool DosPlatform::haveStack() {
  if (stackSegment_ != 0) return true;
  int selector = 0;
  const int segment =
      __dpmi_allocate_dos_memory(REAL_MODE_STACK_BYTES / PARAGRAPH_BYTES, &selector);
  if (segment == -1) return false;
  stackSegment_ = segment;
  stackSelector_ = selector;
  return true;
}

int DosPlatform::realModeInterrupt(int vector, RealModeRegs& regs) {
  // Never on the host's own 30-word stack, which the PCI BIOS may overrun,
  // and never on DOS memory already given back.
  if (closed_ || !haveStack()) return -1;
  __dpmi_regs d{};
  toDpmi(regs, d);
  // The stack travels in this call's own record: __dpmi_int would take it
  // from globals the whole program shares, where a DPMI call from an
  // interrupt handler meanwhile would find it too.
  d.x.ss = static_cast<unsigned short>(stackSegment_);
  d.x.sp = REAL_MODE_STACK_BYTES;
  const int result = __dpmi_simulate_real_mode_interrupt(vector, &d);
  if (result != -1) fromDpmi(d, regs);
  return result;
}

void DosPlatform::maskInterrupts() { disable(); }

void DosPlatform::unmaskInterrupts() { enable(); }

}  // namespace lowscan
