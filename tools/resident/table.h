// The resident table: for each BIOS video mode the user mapped to a lowscan
// mode, the port writes of the driver's mode set as recorded after that BIOS
// mode set, in order. LOWTSR.COM loads it and replays an entry after each
// INT 10h mode set; lowmode --resident writes it.
//
// The file, little-endian throughout:
//
//   offset  size
//   0       4    "LSRT"
//   4       2    version (1)
//   6       2    size of the whole file in bytes
//   8       2    CRC-16 of bytes 10 to the end (polynomial 1021h, initial FFFFh,
//                no reflection, no final XOR: CRC-16/CCITT-FALSE)
//   10      1    n, length of the monitor text
//   11      n    the monitor the modes were checked against, as the user gave it
//                (a preset name or a range), not NUL-terminated
//   11+n    2    count of modes; then per mode:
//                  2  the BIOS mode: AH=00h's AL without bit 7, or 4F02h's BX
//                     without its flag bits (bits 15..9)
//                  2  length in bytes of its steps, then the steps:
//                       port (2, not FFFFh), byte (1)   a port write
//                       FFFFh (2), count (4, >= 1)      that many reads of
//                                                       Input Status 1 (3DAh)
//
// Everything from the count of modes on is what LOWTSR keeps resident.
// A run of Input Status 1 reads is one step because its count is the clock's
// settle delay, and because a read of 3DAh also resets the attribute
// controller's index/data flip-flop, so a single read before an attribute
// write is a step the replay must make too.
#ifndef LOWSCAN_TOOLS_RESIDENT_TABLE_H
#define LOWSCAN_TOOLS_RESIDENT_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lowscan/platform.h"

namespace lowscan::tool {

inline constexpr char RESIDENT_TABLE_MAGIC[4] = {'L', 'S', 'R', 'T'};
inline constexpr uint16_t RESIDENT_TABLE_VERSION = 1;
inline constexpr uint16_t RESIDENT_STATUS_PORT = 0x3DA;
inline constexpr uint16_t RESIDENT_READ_RUN_MARK = 0xFFFF;
// What LOWTSR.COM can hold resident (its load buffer in one 64 KiB segment).
inline constexpr size_t RESIDENT_TABLE_MAX_BYTES = 0x8000;
// The largest BIOS mode number a table entry can name (VESA's nine bits).
inline constexpr uint16_t RESIDENT_MAX_BIOS_MODE = 0x1FF;

struct ReplayStep {
  enum class Kind : uint8_t { Write, StatusReads };
  Kind kind = Kind::Write;
  uint16_t port = 0;   // Write
  uint8_t value = 0;   // Write
  uint32_t count = 0;  // StatusReads
  bool operator==(const ReplayStep&) const = default;

  static ReplayStep write(uint16_t port, uint8_t value) { return {Kind::Write, port, value, 0}; }
  static ReplayStep statusReads(uint32_t count) { return {Kind::StatusReads, 0, 0, count}; }
};

struct ResidentMode {
  uint16_t biosMode = 0;
  std::vector<ReplayStep> steps;
  bool operator==(const ResidentMode&) const = default;
};

struct ResidentTable {
  std::string monitor;
  std::vector<ResidentMode> modes;
  bool operator==(const ResidentTable&) const = default;
  const ResidentMode* find(uint16_t biosMode) const;
};

uint16_t crc16(const uint8_t* data, size_t size);

// The file's bytes. False with a one-line reason, bytes untouched, for a
// table the format cannot hold: a monitor text over 255 bytes, a BIOS mode
// over 1FFh or named twice, a write to port FFFFh, a run of no reads, or a
// file over RESIDENT_TABLE_MAX_BYTES.
bool encodeResidentTable(const ResidentTable& table, std::string& bytes, std::string& error);

// Reads the file's bytes back. False with a one-line reason ("not a lowscan
// resident table", "version 2, this program reads version 1", "checksum
// mismatch", ...) and table untouched.
bool decodeResidentTable(const std::string& bytes, ResidentTable& table, std::string& error);

// What LOWTSR does after a mode set, on a platform: the steps in order with
// the processor's interrupts masked throughout.
void replay(const ResidentMode& mode, Platform& platform);

}  // namespace lowscan::tool

#endif
