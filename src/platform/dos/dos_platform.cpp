#include "platform/dos/dos_platform.h"

#include <cstddef>

// DJGPP declares these only without __STRICT_ANSI__: this file is built as gnu++20.
#include <dos.h>
#include <dpmi.h>
#include <pc.h>
#include <sys/farptr.h>
#include <sys/movedata.h>

#include "lowscan/pci_bios.h"
#include "lowscan/sis.h"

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

constexpr int BIOS_BUFFER_BYTES = 512;  // the largest VESA block: controller information
constexpr uint32_t PCI_BAR0 = 0x10;
// BAR bit 0 set: an I/O address; bits 3-0 are flags, not address.
constexpr uint32_t BAR_IO_SPACE = 0x1;
constexpr uint32_t BAR_ADDRESS_MASK = ~uint32_t{0xF};
constexpr uint32_t FRAME_BUFFER_BYTES = sis::DISPLAY_MEMORY_REACH;


}  // namespace

DosPlatform::~DosPlatform() { close(); }

bool DosPlatform::readBar0(uint32_t& bar0) {
  RealModeRegs find{};
  find.eax = pci_bios::FIND_DEVICE;
  find.ecx = pci_bios::SIS6326_DEVICE_ID;
  find.edx = pci_bios::SIS_VENDOR_ID;
  find.esi = 0;
  // Loaded with AH = B1h, so a handler that leaves the registers alone does
  // not read as success.
  if (realModeInterrupt(pci_bios::VECTOR, find) != 0 || !pci_bios::succeeded(find)) return false;
  RealModeRegs read{};
  read.eax = pci_bios::READ_CONFIG_DWORD;
  read.ebx = find.ebx & 0xFFFF;  // BH bus, BL device and function
  read.edi = PCI_BAR0;
  if (realModeInterrupt(pci_bios::VECTOR, read) != 0 || !pci_bios::succeeded(read)) return false;
  bar0 = read.ecx;
  return true;
}

uint32_t DosPlatform::mapDisplayMemory() {
  if (frameSelector_ != -1) return frameBytes_;
  uint32_t bar0 = 0;
  if (closed_ || !readBar0(bar0)) return 0;
  const uint32_t physical = bar0 & BAR_ADDRESS_MASK;
  if ((bar0 & BAR_IO_SPACE) || physical == 0) return 0;

  __dpmi_meminfo mapping{};
  mapping.address = physical;
  mapping.size = FRAME_BUFFER_BYTES;
  if (__dpmi_physical_address_mapping(&mapping) == -1) return 0;
  const uint32_t linear = static_cast<uint32_t>(mapping.address);
  const int selector = __dpmi_allocate_ldt_descriptors(1);
  if (selector == -1 || __dpmi_set_segment_base_address(selector, linear) == -1 ||
      __dpmi_set_segment_limit(selector, FRAME_BUFFER_BYTES - 1) == -1) {
    if (selector != -1) __dpmi_free_ldt_descriptor(selector);
    __dpmi_free_physical_address_mapping(&mapping);
    return 0;
  }
  frameSelector_ = selector;
  frameLinear_ = linear;
  frameBytes_ = FRAME_BUFFER_BYTES;
  return frameBytes_;
}

void DosPlatform::unmapDisplayMemory() {
  if (frameSelector_ == -1) return;
  __dpmi_free_ldt_descriptor(frameSelector_);
  __dpmi_meminfo mapping{};
  mapping.address = frameLinear_;
  __dpmi_free_physical_address_mapping(&mapping);
  frameSelector_ = -1;
  frameLinear_ = frameBytes_ = 0;
}

bool DosPlatform::writeDisplayMemory(uint32_t offset, const uint8_t* data, uint32_t size) {
  if (frameSelector_ == -1 || !insideDisplayMemory(offset, size, frameBytes_)) return false;
  const auto selector = static_cast<unsigned short>(frameSelector_);
  for (uint32_t i = 0; i < size; ++i) _farpokeb(selector, offset + i, data[i]);
  return true;
}

bool DosPlatform::readDisplayMemory(uint32_t offset, uint8_t* data, uint32_t size) {
  if (frameSelector_ == -1 || !insideDisplayMemory(offset, size, frameBytes_)) return false;
  const auto selector = static_cast<unsigned short>(frameSelector_);
  for (uint32_t i = 0; i < size; ++i) data[i] = _farpeekb(selector, offset + i);
  return true;
}

uint32_t DosPlatform::realModeBuffer(uint16_t& segment) {
  segment = 0;
  if (closed_) return 0;
  if (bufferSegment_ == 0) {
    int selector = 0;
    const int got = __dpmi_allocate_dos_memory(BIOS_BUFFER_BYTES / PARAGRAPH_BYTES, &selector);
    if (got == -1) return 0;
    bufferSegment_ = got;
    bufferSelector_ = selector;
  }
  segment = static_cast<uint16_t>(bufferSegment_);
  return BIOS_BUFFER_BYTES;
}

bool DosPlatform::writeRealModeBuffer(uint32_t offset, const uint8_t* data, uint32_t size) {
  if (bufferSegment_ == 0 || !insideDisplayMemory(offset, size, BIOS_BUFFER_BYTES)) return false;
  dosmemput(data, size, static_cast<unsigned long>(bufferSegment_) * PARAGRAPH_BYTES + offset);
  return true;
}

bool DosPlatform::readRealModeBuffer(uint32_t offset, uint8_t* data, uint32_t size) {
  if (bufferSegment_ == 0 || !insideDisplayMemory(offset, size, BIOS_BUFFER_BYTES)) return false;
  dosmemget(static_cast<unsigned long>(bufferSegment_) * PARAGRAPH_BYTES + offset, size, data);
  return true;
}

bool DosPlatform::readVideoRom(uint32_t offset, uint8_t* data, uint32_t size) {
  if (!insideDisplayMemory(offset, size, VIDEO_ROM_WINDOW)) return false;
  dosmemget(VIDEO_ROM_ADDRESS + offset, size, data);
  return true;
}

void DosPlatform::close() {
  unmapDisplayMemory();
  if (bufferSelector_ != -1) {
    __dpmi_free_dos_memory(bufferSelector_);
    bufferSegment_ = 0;
    bufferSelector_ = -1;
  }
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

// DJGPP's disable() reads the flags before its cli and returns IF.
bool DosPlatform::maskInterrupts() { return disable() != 0; }

void DosPlatform::restoreInterrupts(bool enabled) {
  if (enabled) enable();
}

}  // namespace lowscan
