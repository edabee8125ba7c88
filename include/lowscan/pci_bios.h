// The PCI BIOS, interrupt 1Ah with AH = B1h, as the driver's detection, the
// DOS and Linux platforms and the probe call it (PCI BIOS Specification
// 2.1). A call loads AX with the function, and the BIOS returns its status
// in AH with the carry flag set on failure.
//
//   RealModeRegs r{};
//   r.eax = pci_bios::FIND_DEVICE;
//   r.ecx = pci_bios::SIS6326_DEVICE_ID;
//   r.edx = pci_bios::SIS_VENDOR_ID;   // ESI = 0: the first such device
//   if (platform().realModeInterrupt(pci_bios::VECTOR, r) == 0 && pci_bios::succeeded(r))
//     ...                              // BH = bus, BL = device << 3 | function
#ifndef LOWSCAN_PCI_BIOS_H
#define LOWSCAN_PCI_BIOS_H

#include <cstdint>

#include "lowscan/platform.h"

namespace lowscan::pci_bios {

constexpr int VECTOR = 0x1A;
constexpr uint8_t FUNCTION_ID = 0xB1;  // AH of every call

// AX of each call used here (AH = FUNCTION_ID, AL = the function).
constexpr uint16_t INSTALLATION_CHECK = 0xB101;
constexpr uint16_t FIND_DEVICE = 0xB102;
constexpr uint16_t READ_CONFIG_DWORD = 0xB10A;

// EDX after a successful installation check: "PCI " in memory order.
constexpr uint32_t SIGNATURE = 0x20494350;

// The status in AH on return.
constexpr uint8_t SUCCESSFUL = 0x00;
constexpr uint8_t FUNC_NOT_SUPPORTED = 0x81;
constexpr uint8_t BAD_VENDOR_ID = 0x83;
constexpr uint8_t DEVICE_NOT_FOUND = 0x86;
constexpr uint8_t BAD_REGISTER_NUMBER = 0x87;

constexpr uint16_t CARRY_FLAG = 0x0001;  // of RealModeRegs::flags

// The card this driver is for.
constexpr uint16_t SIS_VENDOR_ID = 0x1039;
constexpr uint16_t SIS6326_DEVICE_ID = 0x6326;

constexpr uint8_t status(const RealModeRegs& r) { return static_cast<uint8_t>(r.eax >> 8); }
constexpr bool carry(const RealModeRegs& r) { return (r.flags & CARRY_FLAG) != 0; }
// The call ran and reported success: carry clear and AH = SUCCESSFUL.
constexpr bool succeeded(const RealModeRegs& r) { return !carry(r) && status(r) == SUCCESSFUL; }

}  // namespace lowscan::pci_bios

#endif
