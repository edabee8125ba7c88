#include "platform/dos/dos_platform.h"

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

DosPlatform::~DosPlatform() {
  if (stackSelector_ != -1) __dpmi_free_dos_memory(stackSelector_);
}

void DosPlatform::outportb(uint16_t port, uint8_t value) { ::outportb(port, value); }

uint8_t DosPlatform::inportb(uint16_t port) { return ::inportb(port); }

void DosPlatform::allocateStack() {
  stackTried_ = true;
  int selector = 0;
  const int segment =
      __dpmi_allocate_dos_memory(REAL_MODE_STACK_BYTES / PARAGRAPH_BYTES, &selector);
  // Without DOS memory the host's own small stack is the only one left.
  if (segment == -1) return;
  stackSegment_ = segment;
  stackSelector_ = selector;
}

int DosPlatform::realModeInterrupt(int vector, RealModeRegs& regs) {
  if (!stackTried_) allocateStack();
  __dpmi_regs d{};
  toDpmi(regs, d);
  // __dpmi_int fills flags, SS and SP from these globals, which other code
  // of the program shares: they are put back as found.
  const unsigned short savedSs = __dpmi_int_ss;
  const unsigned short savedSp = __dpmi_int_sp;
  if (stackSegment_ != 0) {
    __dpmi_int_ss = static_cast<unsigned short>(stackSegment_);
    __dpmi_int_sp = REAL_MODE_STACK_BYTES;
  }
  const int result = __dpmi_int(vector, &d);
  __dpmi_int_ss = savedSs;
  __dpmi_int_sp = savedSp;
  if (result != -1) fromDpmi(d, regs);
  return result;
}

void DosPlatform::maskInterrupts() { disable(); }

void DosPlatform::unmaskInterrupts() { enable(); }

}  // namespace lowscan
