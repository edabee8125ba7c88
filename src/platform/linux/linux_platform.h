// The real SiS 6326 under Linux on x86: the VGA ports through the I/O
// permission bitmap, the PCI BIOS answered from sysfs.
//
// A SiS 6326 that sysfs lists is not necessarily the chip that answers at the
// legacy VGA ports: a second display adapter may own them, or the card's I/O
// decoding may be off, and the driver would then program another chip and
// its monitor. So open() lets the ports open only for the one PCI function
// that find device (B102h, index 0) returns, and only when that function
//   - is a VGA-compatible controller (class 0300h),
//   - is enabled (its sysfs "enable" is not 0), and
//   - owns the legacy VGA ports: its "boot_vga" is 1, or the kernel's VGA
//     arbiter has given its legacy I/O to that function.
// The function chosen, the arbiter's lock and the port permission are kept
// for the whole run. Every refusal leaves a readable reason and touches no
// port; so does every port access made without permission (a write is
// dropped, a read answers FFh as an undecoded port does), because a port
// instruction without permission would be a SIGSEGV.
//
// Port permission belongs to a thread (ioperm): open() asks for it for the
// calling thread, and a thread that reaches the ports later asks for its
// own at its first port access. The driver's settings are plain globals, so
// it is called from one thread at a time all the same.
//
// Display memory is the chosen function's BAR0 through its sysfs resource0,
// mapped shared, and only once open() has chosen the function by the checks
// above: the frame buffer of another card is never reached.
//
// User space cannot mask interrupts on current kernels (since 5.5 cli/sti
// are ignored under iopl(3) and fault under ioperm). What it can keep out of
// the mode set are the asynchronous signals a user sends from the terminal
// or a service manager: mask and restore block INT, TERM, HUP, QUIT and TSTP
// in the calling thread and put its mask back afterwards, so that a Ctrl-C
// never lands between two register writes. The mode set masks only while it
// writes registers: a Ctrl-C during the half second of the clock settle,
// between its two windows, ends the program there, with signal generation
// still off.
//
//   LinuxPlatform& hw = linuxHardware();
//   if (useLinuxPlatform(hw) && detectSiS6326() == 1) setSiS6326_15KHz();
#ifndef LOWSCAN_PLATFORM_LINUX_LINUX_PLATFORM_H
#define LOWSCAN_PLATFORM_LINUX_LINUX_PLATFORM_H

#include <csignal>
#include <cstdint>
#include <mutex>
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
  // Asks for ports first .. first + count - 1 for the calling thread; 0 when
  // granted, else an errno.
  virtual int request(uint16_t first, uint16_t count) = 0;
  virtual uint8_t in(uint16_t port) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;
};

// The kernel's VGA arbiter (/dev/vga_arbiter), which routes the legacy VGA
// resources to one device at a time.
class VgaArbiter {
 public:
  virtual ~VgaArbiter() = default;
  // Routes the legacy VGA I/O to the function at address ("DDDD:BB:DD.F")
  // and holds it there until release(); false, with why set, when it cannot.
  virtual bool acquireLegacyIo(const std::string& address, std::string& why) = 0;
  virtual void release() = 0;
};

// The calling thread's signal mask.
class SignalMask {
 public:
  virtual ~SignalMask() = default;
  // Adds signals to the blocked set; previous receives the mask before.
  virtual void block(const sigset_t& signals, sigset_t& previous) = 0;
  virtual void restore(const sigset_t& previous) = 0;
};

// pthread_sigmask.
SignalMask& threadSignalMask();

// The arbiter behind /dev/vga_arbiter; defined only in a driver built with
// LOWSCAN_LINUX_HARDWARE, since its lock reroutes the machine's VGA.
VgaArbiter& kernelVgaArbiter();

// 0x3C0-0x3DF: the smallest range that holds every port the driver uses
// (attribute controller, sequencer, Misc Output, CRT controller, Input Status 1).
constexpr uint16_t VGA_PORT_FIRST = 0x3C0;
constexpr uint16_t VGA_PORT_COUNT = 0x20;

}  // namespace linuxhw

class LinuxPlatform final : public Platform {
 public:
  // arbiter may be null: then only the boot VGA device may be driven.
  LinuxPlatform(std::string sysfsRoot, linuxhw::PortAccess& ports, linuxhw::SignalMask& signals,
                linuxhw::VgaArbiter* arbiter);

  // Runs the checks above and asks for the ports for this thread; true when
  // they are open. Once open, the function is kept and later calls only ask
  // for the calling thread's permission. A refusal may be retried.
  bool open();
  // Why the last open() failed, or "" after a success.
  std::string error() const;
  // The function being driven as "DDDD:BB:DD.F", "" until open() succeeds.
  std::string device() const;

  // The port instruction, with the permission this thread holds (asked for
  // at its first port access once open() has chosen the function); without
  // it a write is dropped and a read answers FFh, as an undecoded port does.
  void outportb(uint16_t port, uint8_t value) override;
  uint8_t inportb(uint16_t port) override;
  // The PCI BIOS only (interrupt 1Ah), answered from sysfs as SysfsPciBios
  // does; user space has no real mode to issue any other interrupt in: -1,
  // regs as passed.
  int realModeInterrupt(int vector, RealModeRegs& regs) override;
  // Blocks INT, TERM, HUP, QUIT and TSTP in this thread. Nested masks count:
  // only the outermost blocks the signals (and returns true), and only its
  // restore puts the thread's mask back.
  bool maskInterrupts() override;
  void restoreInterrupts(bool enabled) override;

  // resource0 of the function open() chose, as much of it as the file is
  // long up to 4 MiB, mapped once; 0, with error() saying why, before
  // open() has chosen a function or when the file cannot be opened or mapped.
  uint32_t mapDisplayMemory() override;
  // Copies through the shared mapping, under the platform's lock.
  bool writeDisplayMemory(uint32_t offset, const uint8_t* data, uint32_t size) override;
  bool readDisplayMemory(uint32_t offset, uint8_t* data, uint32_t size) override;

  ~LinuxPlatform() override;  // unmaps display memory
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

 private:
  // Under mutex_: the checks and the first permission; this thread's permission.
  bool choose();
  bool requestPorts();
  bool refuse(std::string why);
  // This thread may execute port instructions (asking for its permission
  // at its first port access once the function is chosen).
  bool mayUsePorts();

  mutable std::mutex mutex_;
  linuxhw::SysfsPciBios bios_;
  linuxhw::PortAccess& ports_;
  linuxhw::SignalMask& signals_;
  linuxhw::VgaArbiter* arbiter_;
  const unsigned id_;    // which platform a thread's permission was asked by
  bool chosen_ = false;  // under mutex_
  std::string error_, device_;
  uint8_t* frame_ = nullptr;  // under mutex_: the mapping, frameBytes_ long
  uint32_t frameBytes_ = 0;
};

// open(), and on success hw installed as the driver's platform: 1. On a
// refusal the platform in force stays (the simulated chip unless the host
// chose another) and the result is 0.
int useLinuxPlatform(LinuxPlatform& hw);

// The one platform over the processor's ports, /sys and /dev/vga_arbiter;
// defined only in a driver built with LOWSCAN_LINUX_HARDWARE.
LinuxPlatform& linuxHardware();

}  // namespace lowscan

#endif
