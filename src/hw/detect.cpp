// Finding the SiS 6326 through the PCI BIOS and unlocking its extended registers.
//
// The BIOS answers presence only: the bus and device numbers it returns are
// not kept, and the chip is driven through the fixed VGA ports from here on.
#include <cstdint>

#include "entry/log.h"
#include "hw/hw.h"
#include "lowscan/sis.h"
#include "lowscan/pci_bios.h"
#include "lowscan/platform.h"

namespace lowscan {

int SiS6326ExtRegisterUnLock() {
  if (GetExtData(sis::SR05_LOCK) == sis::SR05_UNLOCKED) return 1;
  SetExtData(sis::SR05_LOCK, sis::SR05_UNLOCK_KEY);
  if (GetExtData(sis::SR05_LOCK) == sis::SR05_UNLOCKED) {
    LOWSCAN_LOG("15.75KHz: SiS6326 extention registers unlocked\n");
    return 1;
  }
  return 0;
}

int FindSiS6326() {
  // One record serves both calls: the second starts from what the first returned.
  RealModeRegs regs{};
  regs.eax = pci_bios::INSTALLATION_CHECK;
  regs.edi = 0;
  platform().realModeInterrupt(pci_bios::VECTOR, regs);
  if (regs.edx != pci_bios::SIGNATURE) {
    LOWSCAN_LOG("15.75KHz: PCI BIOS not Installed.\n");
    return 0;
  }

  regs.eax = pci_bios::FIND_DEVICE;
  regs.ecx = pci_bios::SIS6326_DEVICE_ID;
  regs.edx = pci_bios::SIS_VENDOR_ID;
  regs.esi = 0;  // first matching device
  platform().realModeInterrupt(pci_bios::VECTOR, regs);
  // AH decides; the carry flag is not consulted.
  if (pci_bios::status(regs) != pci_bios::SUCCESSFUL) return 0;
  LOWSCAN_LOG("15.75KHz: SiS6326 found\n");
  return 1;
}

}  // namespace lowscan

extern "C" int detectSiS6326(void) {
  using namespace lowscan;
  if (!FindSiS6326()) return 0;
  if (SiS6326ExtRegisterUnLock()) return 1;
  LOWSCAN_LOG("15.75KHz: Failed unlock extention registers\n");
  return 0;
}
