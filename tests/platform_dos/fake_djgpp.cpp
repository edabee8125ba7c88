#include "fake_djgpp.h"

#include <dos.h>
#include <pc.h>

#include <cstdio>
#include <cstring>

namespace lowscan::test {

namespace {
FakeDjgpp fake;

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}
}  // namespace

FakeDjgpp& fakeDjgpp() { return fake; }

FakeDjgpp& resetFakeDjgpp() {
  fake = FakeDjgpp{};
  return fake;
}

}  // namespace lowscan::test

using lowscan::test::fakeDjgpp;

extern "C" {

unsigned char inportb(unsigned short port) {
  fakeDjgpp().calls.push_back("in " + lowscan::test::hex(port, 3));
  return fakeDjgpp().in(port);
}

void outportb(unsigned short port, unsigned char data) {
  fakeDjgpp().calls.push_back("out " + lowscan::test::hex(port, 3) + " " +
                              lowscan::test::hex(data, 2));
}

int disable(void) {
  fakeDjgpp().calls.push_back("cli");
  return 1;
}

int enable(void) {
  fakeDjgpp().calls.push_back("sti");
  return 0;
}

// As a DPMI host: the record goes in as given; everything comes back but
// SS:SP and CS:IP, which stay as passed.
int __dpmi_simulate_real_mode_interrupt(int vector, __dpmi_regs* regs) {
  lowscan::test::FakeDjgpp& f = fakeDjgpp();
  f.calls.push_back("int " + lowscan::test::hex(static_cast<unsigned>(vector), 2));
  std::array<uint8_t, 50> image{};
  std::memcpy(image.data(), regs, image.size());
  f.passed.push_back(image);
  f.stacks.emplace_back(unsigned{regs->x.ss}, unsigned{regs->x.sp});
  if (f.intResult == -1) return -1;
  const __dpmi_regs in = *regs;
  f.bios(vector, *regs);
  regs->x.ss = in.x.ss;
  regs->x.sp = in.x.sp;
  regs->x.cs = in.x.cs;
  regs->x.ip = in.x.ip;
  return f.intResult;
}

int __dpmi_allocate_dos_memory(int paragraphs, int* ret_selector_or_max) {
  lowscan::test::FakeDjgpp& f = fakeDjgpp();
  f.calls.push_back("alloc " + std::to_string(paragraphs));
  if (f.allocSegment == -1) {
    *ret_selector_or_max = 0;
    return -1;
  }
  *ret_selector_or_max = f.allocSelector;
  return f.allocSegment;
}

int __dpmi_free_dos_memory(int selector) {
  fakeDjgpp().calls.push_back("free " + lowscan::test::hex(static_cast<unsigned>(selector), 4));
  return 0;
}

}  // extern "C"
