// The real SiS 6326 under DOS: a 32-bit DJGPP program under a DPMI host.
// Ports through <pc.h>, the PCI BIOS through the host's real-mode interrupt
// service (DPMI function 0300h, <dpmi.h>), interrupt masking with cli/sti
// (<dos.h>), data for the BIOS in DOS memory (<sys/movedata.h>), the linear frame buffer through a physical address mapping
// (DPMI function 0800h) and a selector of its own (<dpmi.h>, <sys/farptr.h>).
// It is the default platform of a DOS build.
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

  // The port instructions themselves (<pc.h>).
  void outportb(uint16_t port, uint8_t value) override;
  uint8_t inportb(uint16_t port) override;
  // Runs the interrupt on a 1 KiB real-mode stack in DOS memory, taken from
  // DOS at the first call. Returns what the DPMI host returned: 0, or -1
  // when the call failed; -1 also, without any call, when no DOS memory can
  // be had for the stack or the platform is closed. After -1, regs is left
  // as passed.
  int realModeInterrupt(int vector, RealModeRegs& regs) override;
  // cli, returning the interrupt flag as it was; the restore runs sti only
  // when the flag was set, and otherwise leaves it clear.
  bool maskInterrupts() override;
  void restoreInterrupts(bool enabled) override;

  // The frame buffer at the card's PCI BAR0, which the PCI BIOS reports
  // (find device B102h, read configuration dword B10Ah): 4 MiB of it mapped
  // once and reached through a selector whose limit ends with it. 0 when
  // the BIOS does not find the card, BAR0 is no memory address, or the
  // DPMI host refuses the mapping or a descriptor.
  uint32_t mapDisplayMemory() override;
  // Copies a byte at a time through that selector (<sys/farptr.h>).
  bool writeDisplayMemory(uint32_t offset, const uint8_t* data, uint32_t size) override;
  bool readDisplayMemory(uint32_t offset, uint8_t* data, uint32_t size) override;

  // 512 bytes of DOS memory, taken from DOS at the first call.
  uint32_t realModeBuffer(uint16_t& segment) override;
  bool writeRealModeBuffer(uint32_t offset, const uint8_t* data, uint32_t size) override;
  bool readRealModeBuffer(uint32_t offset, uint8_t* data, uint32_t size) override;
  // Conventional memory at C0000h, read with dosmemget.
  bool readVideoRom(uint32_t offset, uint8_t* data, uint32_t size) override;

  // Gives the real-mode stack and buffer back to DOS and releases the frame buffer's
  // selector and mapping; every later real-mode call and display memory
  // access refuses. Ports and the interrupt flag keep working.
  void close();

 private:
  bool haveStack();
  bool readBar0(uint32_t& bar0);
  void unmapDisplayMemory();

  bool closed_ = false;
  int stackSegment_ = 0;    // real-mode segment of the stack; 0: none
  int stackSelector_ = -1;  // its protected-mode selector, for the release
  int bufferSegment_ = 0;    // real-mode segment of the BIOS data buffer; 0: none
  int bufferSelector_ = -1;
  int frameSelector_ = -1;  // the frame buffer's selector; -1: not mapped
  uint32_t frameLinear_ = 0;  // its linear address, for the release
  uint32_t frameBytes_ = 0;
};

}  // namespace lowscan

#endif
