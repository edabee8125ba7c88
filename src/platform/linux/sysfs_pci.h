// The two PCI BIOS functions the driver calls (B101h installation check,
// B102h find device), answered from the kernel's view of the PCI bus in
// sysfs, so that detection on Linux runs the same code as under DOS.
//
//   SysfsPciBios bios("/sys");
//   RealModeRegs r{};
//   r.eax = 0xB102; r.ecx = 0x6326; r.edx = 0x1039; r.esi = 0;
//   bios.call(0x1A, r);   // AH = 00h, BH = bus, BL = device << 3 | function
//
// Every call reads sysfs afresh; nothing is cached.
#ifndef LOWSCAN_PLATFORM_LINUX_SYSFS_PCI_H
#define LOWSCAN_PLATFORM_LINUX_SYSFS_PCI_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lowscan/platform.h"

namespace lowscan::linuxhw {

// One PCI function as sysfs lists it under bus/pci/devices/DDDD:BB:DD.F/.
struct PciFunction {
  int bus = 0, device = 0, function = 0;
  uint32_t vendor = 0, deviceId = 0, classCode = 0;
};

// The functions whose vendor, device and class files all read as numbers, in
// bus/device/function order. ok is false when the device list itself cannot
// be read (no sysfs, or no PCI bus in it).
struct PciScan {
  bool ok = false;
  std::vector<PciFunction> functions;
};
PciScan scanPci(const std::string& sysfsRoot);

class SysfsPciBios {
 public:
  explicit SysfsPciBios(std::string sysfsRoot) : root_(std::move(sysfsRoot)) {}

  // Interrupt 1Ah with AH = B1h: B101h and B102h are answered, any other PCI
  // BIOS function gets status 81h (unsupported). Without a PCI bus in sysfs
  // B101h reports carry as a missing BIOS does. Returns 0 when answered and
  // -1, with regs untouched, for anything else (another vector or function,
  // or a call other than B101h while there is no PCI bus).
  int call(int vector, RealModeRegs& regs) const;

  // A SiS 6326 of VGA class is on the bus: the only case in which the VGA
  // ports may be opened.
  bool hasSiS6326() const;

  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace lowscan::linuxhw

#endif
