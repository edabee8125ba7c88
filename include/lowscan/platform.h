// The seam between the driver and the machine it runs on.
//
// Every port access, real-mode interrupt and interrupt mask/unmask the driver
// makes goes through the installed Platform. A build installs its default
// (the simulated SiS 6326 on every non-DOS build); a test or tool may install
// its own and restore the default with setPlatform(nullptr).
#ifndef LOWSCAN_PLATFORM_H
#define LOWSCAN_PLATFORM_H

#include <cstdint>

namespace lowscan {

// The DPMI real-mode call structure (function 0300h), fields in this order.
struct RealModeRegs {
  uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
  uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual void outportb(uint16_t port, uint8_t value) = 0;
  virtual uint8_t inportb(uint16_t port) = 0;
  virtual int realModeInterrupt(int vector, RealModeRegs& regs) = 0;  // issues a real-mode interrupt
  virtual void maskInterrupts() = 0;    // the processor's maskable interrupts off
  virtual void unmaskInterrupts() = 0;  // and on again
};

// Installs a platform and returns the previous one; nullptr restores the build's default.
Platform* setPlatform(Platform* platform);

// The platform in force now (never null).
Platform& platform();

// The build's default platform.
Platform& defaultPlatform();

}  // namespace lowscan

#endif
