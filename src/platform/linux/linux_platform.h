// The real SiS 6326 under Linux on x86: the VGA ports through the I/O
// permission bitmap, the PCI BIOS answered from sysfs.
//
// Safe by construction. Nothing asks for port access until the first port
// access itself, and that first access goes ahead only when sysfs lists a
// SiS 6326 of VGA class and the kernel grants the ports; otherwise one line
// on stderr says why and the program exits without having touched a port.
// Detection asks only sysfs, so on a machine without the chip the driver
// reports "not found" and no port is ever opened.
//
// User space cannot mask interrupts on current kernels (since 5.5 cli/sti
// are ignored under iopl(3) and fault under ioperm), so mask and unmask do
// nothing: the mode set can be interrupted between two register writes.
//
//   lowscan::setPlatform(&lowscan::linuxHardware());   // an explicit choice
//   if (detectSiS6326() == 1) setSiS6326_15KHz();
#ifndef LOWSCAN_PLATFORM_LINUX_LINUX_PLATFORM_H
#define LOWSCAN_PLATFORM_LINUX_LINUX_PLATFORM_H

#include <cstdint>
#include <string>

#include "lowscan/platform.h"
#include "platform/linux/sysfs_pci.h"

namespace lowscan {

namespace linuxhw {

// The processor's I/O ports, one step removed so that tests can put a fake
// behind the permission logic.
class PortAccess {
 public:
  virtual ~PortAccess() = default;
  // Asks for ports first .. first + count - 1; 0 when granted, else an errno.
  virtual int request(uint16_t first, uint16_t count) = 0;
  virtual uint8_t in(uint16_t port) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;
};

// 0x3C0-0x3DF: the smallest range that holds every port the driver uses
// (attribute controller, sequencer, Misc Output, CRT controller, Input Status 1).
constexpr uint16_t VGA_PORT_FIRST = 0x3C0;
constexpr uint16_t VGA_PORT_COUNT = 0x20;

}  // namespace linuxhw

class LinuxPlatform final : public Platform {
 public:
  LinuxPlatform(std::string sysfsRoot, linuxhw::PortAccess& ports);

  void outportb(uint16_t port, uint8_t value) override;
  uint8_t inportb(uint16_t port) override;
  int realModeInterrupt(int vector, RealModeRegs& regs) override;
  void maskInterrupts() override {}
  void unmaskInterrupts() override {}

  bool portsOpen() const { return open_; }

 private:
  void openPorts();

  linuxhw::SysfsPciBios bios_;
  linuxhw::PortAccess& ports_;
  bool open_ = false;
};

// The one platform over the processor's ports and /sys; defined only in a
// driver built with LOWSCAN_LINUX_HARDWARE. Never installed by default: a
// program chooses it.
Platform& linuxHardware();

}  // namespace lowscan

#endif
