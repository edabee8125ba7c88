// The chip dump: what lowprobe read from a card, as versioned plain text that
// a person can read and a program can load (lowscan-sim --chip). Version 2:
//
//   lowscan chip dump 2
//   # comment lines start with #, anywhere
//   platform model                     where the probe ran: model, dos, linux
//   pci-bios 2.10                      the PCI BIOS interface level, or none
//   pci-device 01:00.0                 bus:device.function of the first SiS 6326
//   pci-config 00 63261039             configuration dwords (offset, value); or
//   pci-config none 81                 when the BIOS refused B10Ah (its status)
//   pci-revision C3                    revision ID (dword 08h bits 7:0), or none  (2)
//   video-rom 32768                    the ROM at C0000h: its length, or none     (2)
//   bios-version SiS 6326 ... 1.06     its sign-on text naming the version, or none (2)
//   bios-date 03/12/98                 the first date in it, or none              (2)
//   lock 21                            SR05 as found: 21 locked, A1 unlocked
//   index 00 11 05 20                  the SR, CR, GR and attribute index as found
//   misc E3                            Misc Output
//   sr 00 03 01 0F 00 0E A1 ...        a register row: first index, then up to 16
//   cr 00 5F 4F 50 82 ...              bytes; SR00-SR3F, CR00-CR3F, GR00-GR08,
//   gr 00 00 00 00 00 00 40 05 0F FF   AR00-AR14, each given once
//   ar 10 41 00 0F 00 00
//   clock-set 1 40 1B E1               SR13 SR2A SR2B read with SR38 = 1, and 2 (2)
//   line-counter samples 1000 min 0 max 524 changes 999
//   vsync-us 16683.20 16683.20         microseconds between vertical syncs, or none
//   vsync fields 100 mean-us 16762.00 min-us 16761.00 max-us 16763.00 stddev-us 0.50   (2)
//   vsync-latch 490:0 490:50 ...       CR1C/CR1D line : CR1B/CR1D character, latched
//                                      through CR20 at each vertical sync edge      (2)
//   field-lines 525 525                lines the counter showed before it wrapped:
//                                      fewest and most                              (2)
//   line-rate-khz 31.3210              lines counted over the timed fields          (2)
//   field-rate-hz 59.6600                                                           (2)
//   lines-per-field 525.00                                                          (2)
//   lines-per-frame 525.00             two fields when interlaced                   (2)
//   half-line-offset 0.00              lines between the sync edges of odd and even
//                                      fields, from the latched characters          (2)
//   dot-clock-mhz measured 25.0568 registers 25.0568 set 1   line rate x the
//                                      programmed total, and what the clock set the
//                                      Misc Output selection runs from makes        (2)
//   end
//
// Lines marked (2) are new in version 2, and the sync figures appear only when
// syncs were timed; version 1 has none of them and is read as well. Every byte
// is two hex digits. The clock registers SR13, SR2A and SR2B in the sr rows
// show the clock register set SR38 addresses; SR05 in its row reads A1, as the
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

inline constexpr int DUMP_VERSION = 2;  // written; versions 1 and 2 are read
inline constexpr int DUMP_OLDEST_VERSION = 1;
// The largest dump file read: a dump is a few kilobytes, comments included.
inline constexpr size_t DUMP_MAX_BYTES = 256u << 10;

struct PciConfigDword {
  uint8_t offset = 0;
  uint32_t value = 0;
};

// Where the counters stood at a vertical sync edge: CR1C and CR1D bits 2:0
// the line, CR1B and CR1D bit 4 the character.
struct SyncLatch {
  int line = 0, column = 0;
};

// The vertical sync timed over many fields, and what follows from it.
struct SyncFigures {
  int fields = 0;  // intervals timed
  double meanUs = 0, minUs = 0, maxUs = 0, stddevUs = 0;
  std::vector<SyncLatch> latches;  // one at each edge
  int fieldLinesMin = 0, fieldLinesMax = 0;  // 0: the counter never wrapped
  double lineRateKHz = 0, fieldRateHz = 0, linesPerField = 0, linesPerFrame = 0, halfLineOffset = 0;
  double dotClockMeasuredMHz = 0;
  double dotClockRegistersMHz = 0;
  int dotClockSet = -1;  // the clock register set the Misc Output selection runs from; -1 none
};

struct ChipDump {
  int version = DUMP_VERSION;         // as read; dumpText writes this version's lines
  std::string platform;               // model, dos, linux
  std::string biosLevel;              // "2.10", or empty without a PCI BIOS
  bool deviceFound = false;
  uint8_t bus = 0, device = 0, function = 0;
  std::vector<PciConfigDword> config;
  uint8_t configStatus = 0;           // non-zero: B10Ah refused with this status
  int pciRevision = -1;               // -1: not read
  uint32_t videoRomBytes = 0;         // 0: no ROM read
  std::string biosVersion, biosDate;  // empty: none found
  uint8_t lock = 0;                   // SR05 as found
  ModelRegisters regs;                // regs.unlocked follows lock; clock sets 1, 2 as read
  int samples = 0, minLine = 0, maxLine = 0, changes = 0;
  std::vector<double> vsyncUs;
  bool timed = false;                 // sync figures measured (version 2)
  SyncFigures sync;
};

// The dump as text, one line each as above.
std::string dumpText(const ChipDump& dump);

// Reads a dump; on a fault returns false with "FILE:LINE: what is wrong" in
// error. Only the registers are needed to load a chip: the other lines are
// checked for their form and kept as read.
bool readDump(const std::string& text, const std::string& fileName, ChipDump& dump,
              std::string& error);

// The dump kept in the file at path: read whole (a regular file of at most
// DUMP_MAX_BYTES) and then as readDump() reads it. Missing and Unreadable:
// error is the reader's line ("cannot read 'PATH': REASON"); NotADump:
// readDump()'s.
enum class DumpFile { Read, Missing, Unreadable, NotADump };
DumpFile loadDump(const std::string& path, ChipDump& dump, std::string& error);

}  // namespace lowscan::probe

#endif
