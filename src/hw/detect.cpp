// Finding the SiS 6326 through the PCI BIOS and unlocking its extended registers.
//
// The BIOS answers presence only: the bus and device numbers it returns are
// not kept, and the chip is driven through the fixed VGA ports from here on.
#include <cstdint>

#include "entry/log.h"
#include "hw/hw.h"
#include "hw/sis.h"
#include "lowscan/platform.h"

namespace lowscan {

namespace {

constexpr int PCI_BIOS_VECTOR = 0x1A;
constexpr uint32_t PCI_INSTALLATION_CHECK = 0xB101;
constexpr uint32_t PCI_FIND_DEVICE = 0xB102;
constexpr uint32_t PCI_SIGNATURE = 0x20494350;  // "PCI " in memory order
constexpr uint32_t SIS_VENDOR_ID = 0x1039;
constexpr uint32_t SIS6326_DEVICE_ID = 0x6326;

constexpr Field<15, 8> EAX_AH{};

}  // namespace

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
  regs.eax = PCI_INSTALLATION_CHECK;
  regs.edi = 0;
  platform().realModeInterrupt(PCI_BIOS_VECTOR, regs);
  if (regs.edx != PCI_SIGNATURE) {
    LOWSCAN_LOG("15.75KHz: PCI BIOS not Installed.\n");
    return 0;
  }

  regs.eax = PCI_FIND_DEVICE;
  regs.ecx = SIS6326_DEVICE_ID;
  regs.edx = SIS_VENDOR_ID;
  regs.esi = 0;  // first matching device
  platform().realModeInterrupt(PCI_BIOS_VECTOR, regs);
  if (EAX_AH.get(regs.eax) != 0) return 0;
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
