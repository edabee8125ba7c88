// The simulated chip linked without the driver: a program that needs any
// driver symbol fails to link. It unlocks the chip over the bus and reads
// the lock register back.
#include "lowscan/model.h"

int main() {
  lowscan::SiS6326Model chip;
  chip.outportb(0x3C4, 0x05);
  chip.outportb(0x3C5, 0x86);
  const bool unlocked = chip.extendedUnlocked() && chip.inportb(0x3C5) == 0xA1;
  return unlocked && chip.transcript().size() == 3 ? 0 : 1;
}
