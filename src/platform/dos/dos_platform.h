// The real SiS 6326 under DOS: a 32-bit DJGPP program under a DPMI host.
// Ports through <pc.h>, the PCI BIOS through the host's real-mode interrupt
// service (DPMI function 0300h, <dpmi.h>), interrupt masking with cli/sti
// (<dos.h>). It is the default platform of a DOS build.
#ifndef LOWSCAN_PLATFORM_DOS_DOS_PLATFORM_H
#define LOWSCAN_PLATFORM_DOS_DOS_PLATFORM_H

#include <cstdint>

#include "lowscan/platform.h"

namespace lowscan {

class DosPlatform final : public Platform {
 public:
  DosPlatform() = default;
  ~DosPlatform() override;  // close()
  DosPlatform(const DosPlatform&) = delete;
  DosPlatform& operator=(const DosPlatform&) = delete;

  void outportb(uint16_t port, uint8_t value) override;
  uint8_t inportb(uint16_t port) override;
  // Runs the interrupt on a 1 KiB real-mode stack in DOS memory, taken from
  // DOS at the first call. Returns what the DPMI host returned: 0, or -1
  // when the call failed; -1 also, without any call, when no DOS memory can
  // be had for the stack or the platform is closed. After -1, regs is left
  // as passed.
  int realModeInterrupt(int vector, RealModeRegs& regs) override;
  void maskInterrupts() override;
  void unmaskInterrupts() override;

  // Gives the real-mode stack back to DOS; every later real-mode call
  // refuses. Ports and the interrupt flag keep working.
  void close();

 private:
  bool haveStack();

  bool closed_ = false;
  int stackSegment_ = 0;    // real-mode segment of the stack; 0: none
  int stackSelector_ = -1;  // its protected-mode selector, for the release
};

}  // namespace lowscan

#endif
