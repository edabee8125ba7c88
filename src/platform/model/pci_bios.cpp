// The PCI BIOS of the simulated machine, on real-mode interrupt 1Ah.
//
//   AX = B101  installation check: carry clear, AH 00, AL 01 (configuration
//              mechanism 1), BX 0210 (interface level 2.10), CL 00 (last bus),
//              EDX "PCI ", EDI the protected-mode entry
//   AX = B102  find device CX (device), DX (vendor), SI (index): carry clear,
//              AH 00, BH bus, BL device << 3 | function for the first SiS 6326;
//              AH 83 for vendor FFFF, AH 86 for any other search; carry set
//   AX = B10A  read configuration dword DI of BX (bus, device << 3 | function)
//              into ECX: the chip's configuration space at 01:00.0, all ones
//              for a function nobody answers; AH 87 (carry set) for DI not a
//              dword offset below 100h
//   other AX   AH 81 (unsupported function), carry set
//
// Bios::NoDevice answers the installation check but finds nothing;
// Bios::Absent sets the carry on every call and leaves every other register as
// it was. Vector 10h is the video BIOS (video_bios.cpp); any other vector
// returns -1 with the registers as passed. Every call is recorded with the
// registers before and after.
#include "chip.h"
#include "lowscan/model.h"

namespace lowscan {

namespace {

constexpr int PCI_BIOS_VECTOR = 0x1A;
constexpr int VIDEO_BIOS_VECTOR = 0x10;  // video_bios.cpp
constexpr uint16_t FN_INSTALLATION_CHECK = 0xB101;
constexpr uint16_t FN_FIND_DEVICE = 0xB102;
constexpr uint16_t FN_READ_CONFIG_DWORD = 0xB10A;

constexpr uint8_t STATUS_SUCCESSFUL = 0x00;
constexpr uint8_t STATUS_FUNC_NOT_SUPPORTED = 0x81;
constexpr uint8_t STATUS_BAD_VENDOR_ID = 0x83;
constexpr uint8_t STATUS_DEVICE_NOT_FOUND = 0x86;
constexpr uint8_t STATUS_BAD_REGISTER_NUMBER = 0x87;

constexpr uint32_t PCI_SIGNATURE = 0x20494350;    // "PCI " in memory order
constexpr uint8_t HW_MECHANISM_1 = 0x01;
constexpr uint16_t INTERFACE_LEVEL = 0x0210;      // BCD 2.10
constexpr uint8_t LAST_BUS = 0x00;
constexpr uint32_t PM_ENTRY_PHYSICAL = 0x000FA5C0;

constexpr uint16_t VENDOR_SIS = 0x1039;
constexpr uint16_t DEVICE_6326 = 0x6326;
constexpr uint16_t VENDOR_NONE = 0xFFFF;
// Where the chip sits: bus 1, device 0, function 0 (behind the AGP bridge).
constexpr uint8_t CHIP_BUS = 1;
constexpr uint8_t CHIP_DEVICE = 0;
constexpr uint8_t CHIP_FUNCTION = 0;

constexpr uint16_t FLAG_CARRY = 0x0001;

// The chip's PCI configuration space, the dwords that are not 0. Revision,
// addresses and interrupt line are the model's own: real cards differ.
struct ConfigDword {
  uint8_t offset;
  uint32_t value;
};
constexpr ConfigDword CONFIG_SPACE[] = {
    {0x00, 0x6326'1039},  // device, vendor
    {0x04, 0x0200'0003},  // status (medium DEVSEL), command (I/O and memory on)
    {0x08, 0x0300'00C3},  // class 030000 (VGA), revision C3 (card 1's, whose BIOS is 1.06 as the model's)
    {0x10, 0xE000'0008},  // BAR0: the linear frame buffer, prefetchable memory (4 MiB)
    {0x14, 0xE400'0000},  // BAR1: the memory-mapped registers (64 KiB)
    {0x3C, 0x0000'010B},  // interrupt pin A, line 11
};
constexpr uint32_t CONFIG_SPACE_SIZE = 0x100;
constexpr uint32_t NO_FUNCTION = 0xFFFF'FFFF;  // what a read of an absent function returns

uint32_t configDword(uint32_t offset) {
  for (const ConfigDword& d : CONFIG_SPACE)
    if (d.offset == offset) return d.value;
  return 0;
}

uint16_t low16(uint32_t r) { return uint16_t(r & 0xFFFF); }
void setLow16(uint32_t& r, uint16_t v) { r = (r & 0xFFFF0000u) | v; }
void setLow8(uint32_t& r, uint8_t v) { r = (r & 0xFFFFFF00u) | v; }
void setHigh8(uint32_t& r, uint8_t v) { r = (r & 0xFFFF00FFu) | (uint32_t(v) << 8); }

void finish(RealModeRegs& regs, uint8_t status) {
  setHigh8(regs.eax, status);
  if (status == STATUS_SUCCESSFUL)
    regs.flags &= uint16_t(~FLAG_CARRY);
  else
    regs.flags |= FLAG_CARRY;
}

}  // namespace

int SiS6326Model::realModeInterrupt(int vector, RealModeRegs& regs) {
  ModelEvent e;
  e.kind = ModelEvent::Kind::Interrupt;
  e.vector = vector;
  e.before = regs;
  int result = 0;

  if (vector == VIDEO_BIOS_VECTOR) {
    chip_->videoBios(regs);
  } else if (vector != PCI_BIOS_VECTOR) {
    result = -1;
  } else if (chip_->config.bios == Bios::Absent) {
    regs.flags |= FLAG_CARRY;
  } else {
    switch (low16(regs.eax)) {
      case FN_INSTALLATION_CHECK:
        setLow8(regs.eax, HW_MECHANISM_1);
        setLow16(regs.ebx, INTERFACE_LEVEL);
        setLow8(regs.ecx, LAST_BUS);
        regs.edx = PCI_SIGNATURE;
        regs.edi = PM_ENTRY_PHYSICAL;
        finish(regs, STATUS_SUCCESSFUL);
        break;
      case FN_FIND_DEVICE: {
        const uint16_t device = low16(regs.ecx);
        const uint16_t vendor = low16(regs.edx);
        const uint16_t index = low16(regs.esi);
        if (vendor == VENDOR_NONE) {
          finish(regs, STATUS_BAD_VENDOR_ID);
        } else if (chip_->config.bios == Bios::DevicePresent && vendor == VENDOR_SIS &&
                   device == DEVICE_6326 && index == 0) {
          setLow16(regs.ebx, uint16_t(CHIP_BUS << 8 | CHIP_DEVICE << 3 | CHIP_FUNCTION));
          finish(regs, STATUS_SUCCESSFUL);
        } else {
          finish(regs, STATUS_DEVICE_NOT_FOUND);
        }
        break;
      }
      case FN_READ_CONFIG_DWORD: {
        const uint16_t where = low16(regs.edi);
        const uint16_t function = low16(regs.ebx);
        if (where % 4 != 0 || where >= CONFIG_SPACE_SIZE) {
          finish(regs, STATUS_BAD_REGISTER_NUMBER);
          break;
        }
        const bool chip = chip_->config.bios == Bios::DevicePresent &&
                          function == (CHIP_BUS << 8 | CHIP_DEVICE << 3 | CHIP_FUNCTION);
        regs.ecx = chip ? configDword(where) : NO_FUNCTION;
        finish(regs, STATUS_SUCCESSFUL);
        break;
      }
      default:
        finish(regs, STATUS_FUNC_NOT_SUPPORTED);
        break;
    }
  }

  e.after = regs;
  chip_->record(e);
  return result;
}

}  // namespace lowscan
