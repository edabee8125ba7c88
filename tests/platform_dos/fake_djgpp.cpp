/*
 * Stands in at link time for the DJGPP port, interrupt, DPMI, far-pointer and conventional-memory
 * functions, so the DOS backend runs without the hardware. The functions share one FakeDjgpp
 * object: most append a line to its log, then answer from fields and hooks a test filled in. Far
 * accesses are counted instead and logged only when they fault. State carries over between tests
 * in one process, so a test calls resetFakeDjgpp() first and sets its hooks after that.
 */
#include "fake_djgpp.h"

#include <dos.h>
#include <pc.h>
#include <sys/farptr.h>
#include <sys/movedata.h>

#include <cstdio>
#include <cstring>

namespace lowscan::test {

namespace {
FakeDjgpp fake;

// digits is a least width, padded with zeros: hex(5, 2) gives "05" and hex(0x400000, 1) gives
// "400000".
std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}
}  // namespace

FakeDjgpp& fakeDjgpp() { return fake; }

FakeDjgpp& resetFakeDjgpp() {
  // Assigned in place, so references handed out earlier stay valid; hooks, log and both memory
  // buffers go back to their defaults.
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

// As DJGPP's: each returns the interrupt flag as it was.
int disable(void) {
  lowscan::test::FakeDjgpp& f = fakeDjgpp();
  f.calls.push_back("cli");
  const bool was = f.interruptFlag;
  f.interruptFlag = false;
  return was;
}

int enable(void) {
  lowscan::test::FakeDjgpp& f = fakeDjgpp();
  f.calls.push_back("sti");
  const bool was = f.interruptFlag;
  f.interruptFlag = true;
  return was;
}

// As a DPMI host: the record goes in as given; everything comes back but
// SS:SP and CS:IP, which stay as passed.
int __dpmi_simulate_real_mode_interrupt(int vector, __dpmi_regs* regs) {
  lowscan::test::FakeDjgpp& f = fakeDjgpp();
  f.calls.push_back("int " + lowscan::test::hex(static_cast<unsigned>(vector), 2));
  // Copied before the hook runs, so passed keeps what the caller sent even if bios writes its
  // results into the same record.
  std::array<uint8_t, 50> image{};
  std::memcpy(image.data(), regs, image.size());
  f.passed.push_back(image);
  f.stacks.emplace_back(unsigned{regs->x.ss}, unsigned{regs->x.sp});
  // A failed call is still logged and kept in passed, but the hook does not run and the record is
  // unchanged.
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
  // Each block after the one before it.
  *ret_selector_or_max = f.allocSelector;
  // With the defaults, a request for 64 paragraphs gets segment 9F00h and the next one 9F40h.
  // Freeing does not lower allocated, so segments are not reused before a reset.
  const int segment = f.allocSegment + f.allocated;
  f.allocated += paragraphs;
  return segment;
}

int __dpmi_free_dos_memory(int selector) {
  fakeDjgpp().calls.push_back("free " + lowscan::test::hex(static_cast<unsigned>(selector), 4));
  return 0;
}

int __dpmi_physical_address_mapping(__dpmi_meminfo* info) {
  lowscan::test::FakeDjgpp& f = fakeDjgpp();
  f.calls.push_back("map " + lowscan::test::hex(info->address, 8) + " " +
                    lowscan::test::hex(info->size, 1));
  if (f.mapResult == -1) return -1;
  info->address = f.mapLinear;
  return 0;
}

int __dpmi_free_physical_address_mapping(__dpmi_meminfo* info) {
  fakeDjgpp().calls.push_back("unmap " + lowscan::test::hex(info->address, 8));
  return 0;
}

int __dpmi_allocate_ldt_descriptors(int count) {
  fakeDjgpp().calls.push_back("ldt " + std::to_string(count));
  return fakeDjgpp().ldtSelector;
}

int __dpmi_free_ldt_descriptor(int selector) {
  fakeDjgpp().calls.push_back("free ldt " + lowscan::test::hex(static_cast<unsigned>(selector), 4));
  return 0;
}

int __dpmi_set_segment_base_address(int selector, unsigned address) {
  lowscan::test::FakeDjgpp& f = fakeDjgpp();
  f.calls.push_back("base " + lowscan::test::hex(static_cast<unsigned>(selector), 4) + " " +
                    lowscan::test::hex(address, 8));
  f.selectorBase = address;
  return f.baseResult;
}

int __dpmi_set_segment_limit(int selector, unsigned limit) {
  lowscan::test::FakeDjgpp& f = fakeDjgpp();
  f.calls.push_back("limit " + lowscan::test::hex(static_cast<unsigned>(selector), 4) + " " +
                    lowscan::test::hex(limit, 1));
  f.selectorLimit = limit;
  return f.limitResult;
}

namespace {
// The byte a far access through selector reaches, or nullptr past its limit.
uint8_t* farByte(unsigned short selector, unsigned offset) {
  lowscan::test::FakeDjgpp& f = fakeDjgpp();
  ++f.farAccesses;
  // Taken in 64 bits: a base of 40000010h and offset 4 give index 14h, while a base below
  // mapLinear wraps to a huge index unless the offset lifts it back.
  const uint64_t at = uint64_t{f.selectorBase} - f.mapLinear + offset;
  // The limit is inclusive: 3FFFFFh still reaches the last byte of the 4 MiB frame.
  if (selector != f.ldtSelector || offset > f.selectorLimit || at >= f.frame.size()) {
    f.calls.push_back("fault");
    return nullptr;
  }
  return &f.frame[at];
}
}  // namespace

void _farpokeb(unsigned short selector, unsigned offset, unsigned char value) {
  if (uint8_t* b = farByte(selector, offset)) *b = value;
}

unsigned char _farpeekb(unsigned short selector, unsigned offset) {
  const uint8_t* b = farByte(selector, offset);
  return b ? *b : 0xFF;
}

void dosmemget(unsigned long offset, size_t length, void* buffer) {
  lowscan::test::FakeDjgpp& f = fakeDjgpp();
  f.calls.push_back("get " + lowscan::test::hex(unsigned(offset), 5) + " " + std::to_string(length));
  // at() checks the last byte and throws std::out_of_range past the first MiB before anything is
  // copied; the pointer then steps back to the start. For offset 9F000h and length 4 that is
  // at(9F003h) less 3.
  std::memcpy(buffer, &f.dos.at(offset + length - 1) - (length - 1), length);
}

void dosmemput(const void* buffer, size_t length, unsigned long offset) {
  lowscan::test::FakeDjgpp& f = fakeDjgpp();
  f.calls.push_back("put " + lowscan::test::hex(unsigned(offset), 5) + " " + std::to_string(length));
  std::memcpy(&f.dos.at(offset + length - 1) - (length - 1), buffer, length);
}

}  // extern "C"
