// The chip dump: what lowprobe read from a card, as versioned plain text that
// a person can read and a program can load (lowscan-sim --chip). Version 1:
//
//   lowscan chip dump 1
//   # comment lines start with #, anywhere
//   platform model                     where the probe ran: model, dos, linux
//   pci-bios 2.10                      the PCI BIOS interface level, or none
//   pci-device 01:00.0                 bus:device.function of the first SiS 6326
//   pci-config 00 63261039             configuration dwords (offset, value); or
//   pci-config none 81                 when the BIOS refused B10Ah (its status)
//   lock 21                            SR05 as found: 21 locked, A1 unlocked
//   index 00 11 05 20                  the SR, CR, GR and attribute index as found
//   misc E3                            Misc Output
//   sr 00 03 01 0F 00 0E A1 ...        a register row: first index, then up to 16
//   cr 00 5F 4F 50 82 ...              bytes; SR00-SR3F, CR00-CR3F, GR00-GR08,
//   gr 00 00 00 00 00 00 40 05 0F FF   AR00-AR14, each given once
//   ar 10 41 00 0F 00 00
//   line-counter samples 1000 min 0 max 524 changes 999
//   vsync-us 16683.20 16683.20         microseconds between vertical syncs, or none
//   end
//
// Every byte is two hex digits. The clock registers SR13, SR2A and SR2B show
// the clock register set SR38 addresses; SR05 in its row reads A1, as the
// probe unlocked the chip to read the rest.
#ifndef LOWSCAN_TOOLS_PROBE_DUMP_H
#define LOWSCAN_TOOLS_PROBE_DUMP_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lowscan/model.h"

namespace lowscan::probe {

inline constexpr int DUMP_VERSION = 1;
// The largest dump file read: a dump is a few kilobytes, comments included.
inline constexpr size_t DUMP_MAX_BYTES = 256u << 10;

struct PciConfigDword {
  uint8_t offset = 0;
  uint32_t value = 0;
};

struct ChipDump {
  std::string platform;               // model, dos, linux
  std::string biosLevel;              // "2.10", or empty without a PCI BIOS
  bool deviceFound = false;
  uint8_t bus = 0, device = 0, function = 0;
  std::vector<PciConfigDword> config;
  uint8_t configStatus = 0;           // non-zero: B10Ah refused with this status
  uint8_t lock = 0;                   // SR05 as found
  ModelRegisters regs;                // regs.unlocked follows lock
  int samples = 0, minLine = 0, maxLine = 0, changes = 0;
  std::vector<double> vsyncUs;
};

// The dump as text, one line each as above.
std::string dumpText(const ChipDump& dump);

// Reads a dump; on a fault returns false with "FILE:LINE: what is wrong" in
// error. Only the registers are needed to load a chip: the other lines are
// checked for their form and kept as read.
bool readDump(const std::string& text, const std::string& fileName, ChipDump& dump,
              std::string& error);

}  // namespace lowscan::probe

#endif
