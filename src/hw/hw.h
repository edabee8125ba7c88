// Register access used everywhere in the driver: byte port I/O, the indexed
// register files (sequencer with the SiS extensions, CRT controller,
// attribute controller), single-bit copy, and chip detection.
//
// Nothing is cached: every Get reads the port, every Set writes at once, and
// every access writes its index first, so no access relies on a latch left by
// an earlier one. Port numbers are cut to 16 bits and bytes to 8.
#ifndef LOWSCAN_HW_HW_H
#define LOWSCAN_HW_HW_H

#include <cstdint>

#include "lowscan/driver.h"
#include "sis6326.h"

namespace lowscan {

// _out, _in, the Get and Set of the sequencer, CRTC and attribute files and
// FindSiS6326 are declared with the driver's interface for its tools
// (lowscan/driver.h).

// The SiS extended registers live in the sequencer file; a second name for it.
void SetExtData(int index, int data);
int GetExtData(int index);

// target with its bit targetBit replaced by bit sourceBit of source.
uint32_t BitMov(uint32_t target, int targetBit, uint32_t source, int sourceBit);

// 1 when the extended registers answer on return, else 0.
int SiS6326ExtRegisterUnLock();

}  // namespace lowscan

#endif
