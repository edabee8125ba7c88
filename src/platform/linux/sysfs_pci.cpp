/*
 * Answers PCI BIOS calls held in a register block by reading the PCI device tree in sysfs.
 * SysfsPciBios::call checks the vector and AH, scans the bus with scanPci, and hands that scan to
 * the handler for the value in AX, which puts its results and status back into the registers. The
 * scan is a sorted snapshot, and its order gives a device index its meaning. The lookup, count and
 * attribute helpers work on a scan or function the caller already holds, so they can be used
 * without going through registers.
 */
#include "platform/linux/sysfs_pci.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "lowscan/field.h"
#include "lowscan/pci_bios.h"

namespace lowscan::linuxhw {

namespace {

constexpr uint32_t PCI_MECHANISM_1 = 0x01;
constexpr uint32_t PCI_INTERFACE_LEVEL = 0x0210;  // BCD 2.10 in BH.BL
constexpr uint32_t PCI_CONFIG_SPACE = 0x100;
constexpr uint32_t PCI_NO_FUNCTION = 0xFFFFFFFF;  // what a read of an absent function gives
constexpr uint32_t PCI_NO_VENDOR = 0xFFFF;

constexpr Field<7, 0> REG_LOW;    // AL, BL, CL
constexpr Field<15, 8> REG_HIGH;  // AH, BH
constexpr Field<15, 0> REG_WORD;  // AX, BX, CX, DX, SI
constexpr Bit<0> FLAGS_CARRY;

// The number in a sysfs attribute such as "0x1039\n" (base 16) or "1\n"
// (base 10); false when the file cannot be read or holds no number.
bool readNumber(const std::filesystem::path& file, int base, uint32_t& value) {
  FILE* f = std::fopen(file.c_str(), "r");
  if (!f) return false;
  char text[32];
  const bool got = std::fgets(text, sizeof text, f) != nullptr;
  std::fclose(f);
  if (!got) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, base);
  // Refuses text without digits, and text with anything but a newline or the end after the number.
  // The range test matters where unsigned long has 64 bits, since the cast below would cut off the
  // upper half. On every failure value keeps what the caller had in it.
  if (end == text || (*end != '\n' && *end != '\0') || v > 0xFFFFFFFFul) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// AH and the carry flag are set together, so a caller may test either one: carry is clear only for
// SUCCESSFUL.
void setStatus(RealModeRegs& regs, uint32_t status) {
  regs.eax = REG_HIGH.put(regs.eax, status);
  regs.flags = static_cast<uint16_t>(FLAGS_CARRY.put(regs.flags, status == pci_bios::SUCCESSFUL ? 0 : 1));
}

void installationCheck(const PciScan& scan, RealModeRegs& regs) {
  // Without a PCI bus a BIOS reports carry and leaves AH and EDX alone.
  if (!scan.ok) {
    regs.flags = static_cast<uint16_t>(FLAGS_CARRY.put<1>(regs.flags));
    return;
  }
  // The highest bus number across all domains goes into CL. An empty but readable device list
  // still counts as a PCI bus and reports bus 0.
  int lastBus = 0;
  for (const PciFunction& f : scan.functions) lastBus = std::max(lastBus, f.bus);
  setStatus(regs, pci_bios::SUCCESSFUL);
  regs.eax = REG_LOW.put<PCI_MECHANISM_1>(regs.eax);
  regs.ebx = REG_WORD.put<PCI_INTERFACE_LEVEL>(regs.ebx);
  regs.ecx = REG_LOW.put(regs.ecx, static_cast<uint32_t>(lastBus));
  regs.edx = pci_bios::SIGNATURE;
  regs.edi = 0;  // no protected-mode entry point to offer
}

void findDevice(const PciScan& scan, RealModeRegs& regs) {
  const uint32_t vendor = REG_WORD.get(regs.edx);
  const uint32_t device = REG_WORD.get(regs.ecx);
  const uint32_t index = REG_WORD.get(regs.esi);
  // FFFFh is what the vendor field of an empty slot reads, so it gets its own status before any
  // search.
  if (vendor == PCI_NO_VENDOR) return setStatus(regs, pci_bios::BAD_VENDOR_ID);
  const PciFunction* f = findPciFunction(scan, vendor, device, index);
  if (!f) return setStatus(regs, pci_bios::DEVICE_NOT_FOUND);
  regs.ebx = REG_HIGH.put(regs.ebx, static_cast<uint32_t>(f->bus));
  // The device takes bits 7:3 and the function bits 2:0: device 3, function 1 gives 3 << 3 | 1 =
  // 19h.
  regs.ebx = REG_LOW.put(regs.ebx, static_cast<uint32_t>(f->device << 3 | f->function));
  setStatus(regs, pci_bios::SUCCESSFUL);
}

std::filesystem::path functionDir(const std::string& sysfsRoot, const PciFunction& f);

// The dword at DI of the function BX names, from its sysfs config file. The
// kernel lets a reader without privilege see the first 64 bytes; a dword it
// cannot read comes back 0. A function not listed reads all ones.
void readConfigDword(const std::string& root, const PciScan& scan, RealModeRegs& regs) {
  const uint32_t where = REG_WORD.get(regs.edi);
  // Only aligned dwords inside the 256-byte configuration space pass, so FCh is the last valid
  // register.
  if (where % 4 != 0 || where >= PCI_CONFIG_SPACE) return setStatus(regs, pci_bios::BAD_REGISTER_NUMBER);
  const uint32_t bus = REG_HIGH.get(regs.ebx), devfn = REG_LOW.get(regs.ebx);
  uint32_t value = PCI_NO_FUNCTION;
  for (const PciFunction& f : scan.functions) {
    if (uint32_t(f.bus) != bus || uint32_t(f.device << 3 | f.function) != devfn) continue;
    // The function is listed, so the all-ones answer for an absent one no longer applies; a failed
    // open, seek or short read below leaves 0, and the status is still SUCCESSFUL.
    value = 0;
    if (FILE* file = std::fopen((functionDir(root, f) / "config").c_str(), "rb")) {
      unsigned char bytes[4] = {};
      if (std::fseek(file, long(where), SEEK_SET) == 0 && std::fread(bytes, 1, 4, file) == 4)
        value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
      std::fclose(file);
    }
    break;
  }
  regs.ecx = value;
  setStatus(regs, pci_bios::SUCCESSFUL);
}

bool matches(const PciFunction& f, uint32_t vendor, uint32_t deviceId) {
  return f.vendor == vendor && f.deviceId == deviceId;
}

std::filesystem::path functionDir(const std::string& sysfsRoot, const PciFunction& f) {
  return std::filesystem::path(sysfsRoot) / "bus/pci/devices" / f.address();
}

}  // namespace

// Must give the directory name the kernel uses, because functionDir builds its paths from it:
// domain 0, bus 1, device 0, function 0 gives "0000:01:00.0".
std::string PciFunction::address() const {
  char text[32];
  std::snprintf(text, sizeof text, "%04x:%02x:%02x.%x", domain, static_cast<unsigned>(bus),
                static_cast<unsigned>(device), static_cast<unsigned>(function));
  return text;
}

PciScan scanPci(const std::string& sysfsRoot) {
  PciScan scan;
  std::error_code error;
  std::filesystem::directory_iterator it(std::filesystem::path(sysfsRoot) / "bus/pci/devices",
                                         error);
  if (error) return scan;
  // Set once the directory opens, before any entry is read, so ok with no functions means a bus on
  // which nothing usable was found.
  scan.ok = true;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::filesystem::path& entry = it->path();
    unsigned domain = 0, bus = 0, device = 0, function = 0;
    char tail = 0;
    // The trailing %c catches extra text: a clean name converts exactly four fields, and a fifth
    // means something follows the function number.
    if (std::sscanf(entry.filename().c_str(), "%x:%x:%x.%x%c", &domain, &bus, &device, &function,
                    &tail) != 4 ||
        bus > 0xFF || device > 0x1F || function > 0x07)
      continue;
    PciFunction f;
    f.domain = domain;
    f.bus = static_cast<int>(bus);
    f.device = static_cast<int>(device);
    f.function = static_cast<int>(function);
    // An entry missing any of the three numbers is left out whole, so it takes up no index in a
    // later search.
    if (!readNumber(entry / "vendor", 16, f.vendor) ||
        !readNumber(entry / "device", 16, f.deviceId) ||
        !readNumber(entry / "class", 16, f.classCode))
      continue;
    scan.functions.push_back(f);
  }
  // Domain/bus/device/function order is the order in which a BIOS counts
  // matches; readdir's is arbitrary.
  std::sort(scan.functions.begin(), scan.functions.end(),
            [](const PciFunction& a, const PciFunction& b) {
              return std::tie(a.domain, a.bus, a.device, a.function) <
                     std::tie(b.domain, b.bus, b.device, b.function);
            });
  return scan;
}

const PciFunction* findPciFunction(const PciScan& scan, uint32_t vendor, uint32_t deviceId,
                                   uint32_t index) {
  // The && lowers index only on a match: with index 1 the first match sees 1 and leaves 0, and the
  // second is returned. The pointer refers into scan.functions, so it is valid only while that
  // vector lives unchanged.
  for (const PciFunction& f : scan.functions)
    if (matches(f, vendor, deviceId) && index-- == 0) return &f;
  return nullptr;
}

int countPciFunctions(const PciScan& scan, uint32_t vendor, uint32_t deviceId) {
  return static_cast<int>(
      std::count_if(scan.functions.begin(), scan.functions.end(),
                    [&](const PciFunction& f) { return matches(f, vendor, deviceId); }));
}

bool readPciAttribute(const std::string& sysfsRoot, const PciFunction& f, const char* attribute,
                      int base, uint32_t& value) {
  return readNumber(functionDir(sysfsRoot, f) / attribute, base, value);
}

int SysfsPciBios::call(int vector, RealModeRegs& regs) const {
  if (vector != pci_bios::VECTOR || REG_HIGH.get(regs.eax) != pci_bios::FUNCTION_ID) return -1;
  const PciScan scan = scanPci(root_);
  switch (REG_WORD.get(regs.eax)) {
    case pci_bios::INSTALLATION_CHECK:
      // Needs no test of scan.ok here, since the handler reports a missing bus itself through the
      // carry flag.
      installationCheck(scan, regs);
      break;
    case pci_bios::FIND_DEVICE:
      // A BIOS that is not there cannot say "not found" either.
      if (!scan.ok) return -1;
      findDevice(scan, regs);
      break;
    case pci_bios::READ_CONFIG_DWORD:
      if (!scan.ok) return -1;
      readConfigDword(root_, scan, regs);
      break;
    default:
      if (!scan.ok) return -1;
      setStatus(regs, pci_bios::FUNC_NOT_SUPPORTED);
      break;
  }
  return 0;
}

}  // namespace lowscan::linuxhw
