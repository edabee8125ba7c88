// The resident table: for each BIOS video mode the user mapped to a lowscan
// mode, the port writes of the driver's mode set as recorded after that BIOS
// mode set, in order. LOWTSR.COM loads it and replays an entry after each
// INT 10h mode set; lowmode --resident writes it.
//
// The file, little-endian throughout:
//
//   offset  size
//   0       4    "LSRT"
//   4       2    version (2)
//   6       2    size of the whole file in bytes
//   8       2    CRC-16 of bytes 10 to the end (polynomial 1021h, initial FFFFh,
//                no reflection, no final XOR: CRC-16/CCITT-FALSE)
//   10      2    the card's PCI vendor ID
//   12      2    its PCI device ID
//   14      1    its PCI revision ID (configuration offset 08h)
//   15      1    n, length of the monitor text
//   16      n    the monitor the modes were checked against, as the user gave it
//                (a preset name or a range), not NUL-terminated
//   16+n    2    count of modes (at least 1); then per mode:
//                  2  the BIOS mode: AH=00h's AL without bit 7, or 4F02h's BX
//                     without its flag bits (bits 15..9); each at most once
//                  1  kind: 0 the driver's mode set, 1 the 15 kHz text prompt
//                     (mode 03h only: LOWTSR loads the ROM 8x8 font first and
//                     sets the BIOS data area's rows and character height
//                     after, and replays it after the BIOS's font loads too)
//                  2  length in bytes of its steps, then the steps:
//                       port (2, 3C0h-3DFh), byte (1)   a port write
//                       FFFFh (2), count (4, 1-524288)  that many reads of
//                                                       Input Status 1 (3DAh)
//
// Everything from the card on is what LOWTSR keeps resident. A run of Input
// Status 1 reads is one step because its count is the clock's settle delay,
// and because a read of 3DAh also resets the attribute controller's
// index/data flip-flop, so a single read before an attribute write is a step
// the replay must make too. The limits on ports and reads are what keep a
// crafted table (a CRC guards only against damage) from reaching another
// device or hanging the next mode set.
#ifndef LOWSCAN_TOOLS_RESIDENT_TABLE_H
#define LOWSCAN_TOOLS_RESIDENT_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lowscan/platform.h"

namespace lowscan::tool {

inline constexpr char RESIDENT_TABLE_MAGIC[4] = {'L', 'S', 'R', 'T'};
inline constexpr uint16_t RESIDENT_TABLE_VERSION = 2;
inline constexpr uint16_t RESIDENT_STATUS_PORT = 0x3DA;
inline constexpr uint16_t RESIDENT_READ_RUN_MARK = 0xFFFF;
// The ports a step may write: the VGA's.
inline constexpr uint16_t RESIDENT_FIRST_PORT = 0x3C0, RESIDENT_LAST_PORT = 0x3DF;
// The longest run of status reads: the clock's settle delay.
inline constexpr uint32_t RESIDENT_MAX_STATUS_READS = 0x10000 * 8;
// What LOWTSR.COM can hold resident (its load buffer in one 64 KiB segment).
inline constexpr size_t RESIDENT_TABLE_MAX_BYTES = 0x8000;
// The largest BIOS mode number a table entry can name (VESA's nine bits).
inline constexpr uint16_t RESIDENT_MAX_BIOS_MODE = 0x1FF;
// The text mode the 15 kHz prompt is for.
inline constexpr uint16_t RESIDENT_PROMPT_MODE = 0x03;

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
  enum class Kind : uint8_t { ModeSet = 0, Prompt = 1 };
  uint16_t biosMode = 0;
  std::vector<ReplayStep> steps;
  Kind kind = Kind::ModeSet;
  bool operator==(const ResidentMode&) const = default;
};

// The card a table was recorded on, as the PCI BIOS names it.
struct CardIdentity {
  uint16_t vendor = 0;
  uint16_t device = 0;
  uint8_t revision = 0;
  bool operator==(const CardIdentity&) const = default;
  std::string str() const;  // "1039h:6326h revision C3h"
};

struct ResidentTable {
  std::string monitor;
  std::vector<ResidentMode> modes;
  CardIdentity card;
  bool operator==(const ResidentTable&) const = default;
  const ResidentMode* find(uint16_t biosMode) const;
};

// A BIOS mode as [resident] and lowscan-sim --bios-mode name it: hex digits,
// an 'h' after them allowed; 0-7F (AH=00h's modes) or 100-1FF (VESA's).
bool parseBiosMode(const std::string& text, uint16_t& mode);

// "13h", "101h": a BIOS mode as the messages name it.
std::string biosModeName(uint16_t mode);

uint16_t crc16(const uint8_t* data, size_t size);

// The file's bytes. False with a one-line reason, bytes untouched, for a
// table the format or LOWTSR cannot hold: no modes, a monitor text over 255
// bytes, a BIOS mode over 1FFh or named twice, a prompt for another mode
// than 03h, a write outside 3C0h-3DFh, a run of no reads or of more than
// 524,288, or a file over RESIDENT_TABLE_MAX_BYTES.
bool encodeResidentTable(const ResidentTable& table, std::string& bytes, std::string& error);

// Reads the file's bytes back, refusing what encodeResidentTable refuses.
// False with a one-line reason ("not a lowscan resident table", "version 1,
// this program reads version 2", "checksum mismatch", ...) and table
// untouched.
bool decodeResidentTable(const std::string& bytes, ResidentTable& table, std::string& error);

// What LOWTSR does after a mode set, on a platform: the steps in order, each
// run of port writes with the processor's interrupts masked, the status reads
// between them with interrupts as they were.
void replay(const ResidentMode& mode, Platform& platform);

}  // namespace lowscan::tool

#endif
