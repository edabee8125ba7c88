// The PCI BIOS functions the driver and the chip probe call (B101h
// installation check, B102h find device, B10Ah read configuration dword),
// answered from the kernel's view of the PCI bus in sysfs, so that detection
// on Linux runs the same code as under DOS.
//
//   SysfsPciBios bios("/sys");
//   RealModeRegs r{};
//   r.eax = 0xB102; r.ecx = 0x6326; r.edx = 0x1039; r.esi = 0;
//   bios.call(0x1A, r);   // AH = 00h, BH = bus, BL = device << 3 | function
//
// Every call reads sysfs afresh; nothing is cached. The BIOS numbers have no
// room for the PCI domain: a match in another domain is counted in domain
// order and answered with its bus and device numbers alone.
#ifndef LOWSCAN_PLATFORM_LINUX_SYSFS_PCI_H
#define LOWSCAN_PLATFORM_LINUX_SYSFS_PCI_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lowscan/platform.h"

namespace lowscan::linuxhw {

// One PCI function as sysfs lists it under bus/pci/devices/DDDD:BB:DD.F/.
// The domain is kept: two functions may differ in nothing else.
struct PciFunction {
  unsigned domain = 0;
  int bus = 0, device = 0, function = 0;
  uint32_t vendor = 0, deviceId = 0, classCode = 0;

  std::string address() const;  // "DDDD:BB:DD.F", the kernel's name for it
};

// The functions whose vendor, device and class files all read as numbers, in
// domain/bus/device/function order. ok is false when the device list itself
// cannot be read (no sysfs, or no PCI bus in it).
struct PciScan {
  bool ok = false;
  std::vector<PciFunction> functions;
};
PciScan scanPci(const std::string& sysfsRoot);

// The function that find device (B102h) returns for vendor:device at index,
// or nullptr: the index-th match in scan order.
const PciFunction* findPciFunction(const PciScan& scan, uint32_t vendor, uint32_t deviceId,
                                   uint32_t index);
// How many functions match vendor:device.
int countPciFunctions(const PciScan& scan, uint32_t vendor, uint32_t deviceId);

// An attribute of the function (such as "enable" or "boot_vga") read as a
// number in base; false when it is missing or holds no number.
bool readPciAttribute(const std::string& sysfsRoot, const PciFunction& f, const char* attribute,
                      int base, uint32_t& value);

class SysfsPciBios {
 public:
  explicit SysfsPciBios(std::string sysfsRoot) : root_(std::move(sysfsRoot)) {}

  // Interrupt 1Ah with AH = B1h: B101h, B102h and B10Ah (a configuration
  // dword, from the function's sysfs config file) are answered, any other
  // PCI BIOS function gets status 81h (unsupported). Without a PCI bus in sysfs
  // B101h reports carry as a missing BIOS does. Returns 0 when answered and
  // -1, with regs untouched, for anything else (another vector or function,
  // or a call other than B101h while there is no PCI bus).
  int call(int vector, RealModeRegs& regs) const;

  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace lowscan::linuxhw

#endif
