/*
 * Turns a resident table into its file bytes and back, and replays one entry on a platform. The
 * encoder and the decoder pass modes and steps through the same modeFault and stepFault, so both
 * hold to one set of limits. Encoding leaves zeros for lengths, size and checksum and patches them
 * once known; decoding checks the header before it parses anything behind it. Both build a local
 * result and hand it over only on success.
 */
#include "resident/table.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace lowscan::tool {

namespace {

constexpr size_t HEADER_BYTES = 10;  // magic, version, size, checksum
// The checksum field lies outside the bytes it covers, so patching it in does not change the sum.
constexpr size_t CHECKED_FROM = 10;
constexpr size_t WRITE_STEP_BYTES = 3;
constexpr size_t READ_RUN_STEP_BYTES = 6;
constexpr size_t CARD_BYTES = 5;         // vendor, device, revision
// 2 + 1 + 2 bytes.
constexpr size_t MODE_HEADER_BYTES = 5;  // mode, kind, length of its steps

void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xFFFF));
  put16(out, static_cast<uint16_t>(v >> 16));
}

void set16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

// Reads little-endian fields from a byte string, failing once past its end.
class Reader {
 public:
  Reader(const std::string& bytes, size_t at, size_t end) : bytes_(bytes), at_(at), end_(end) {}
  // The subtraction is unsigned, so at_ must not pass end_. The reads below test nothing
  // themselves: the caller makes sure of the bytes first.
  bool has(size_t n) const { return end_ - at_ >= n; }
  size_t at() const { return at_; }
  uint8_t u8() { return static_cast<uint8_t>(bytes_[at_++]); }
  uint16_t u16() {
    // The low byte is read in a statement of its own because the operands of | have no fixed order
    // of evaluation.
    const uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
  }
  std::string text(size_t n) {
    std::string s = bytes_.substr(at_, n);
    at_ += n;
    return s;
  }

 private:
  const std::string& bytes_;
  size_t at_;
  size_t end_;
};

std::string hex(unsigned v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  // Digits go in from the right, so 3DAh is built as A, DA, 3DA. The body runs once even for 0,
  // which gives "0h".
  do {
    s.insert(s.begin(), digits[v & 0xF]);
    v >>= 4;
  } while (v);
  return s + "h";
}

// The limits both the encoder and the decoder hold a step to; empty when it
// keeps them.
std::string stepFault(const ReplayStep& step) {
  if (step.kind == ReplayStep::Kind::Write) {
    // This range also keeps a write to FFFFh out of the file, where the decoder would take the
    // port for the read run marker.
    if (step.port < RESIDENT_FIRST_PORT || step.port > RESIDENT_LAST_PORT)
      return "a write to port " + hex(step.port) + ", outside the VGA ports " + hex(RESIDENT_FIRST_PORT) + "-" +
             hex(RESIDENT_LAST_PORT);
    return "";
  }
  if (step.count == 0) return "a run of no Input Status 1 reads";
  if (step.count > RESIDENT_MAX_STATUS_READS)
    return "a run of " + std::to_string(step.count) + " Input Status 1 reads, more than the " +
           std::to_string(RESIDENT_MAX_STATUS_READS) + " of the settle delay";
  return "";
}

// What a mode entry may be besides its steps; empty when it is one.
std::string modeFault(uint16_t biosMode, uint8_t kind, const ResidentTable& earlier) {
  if (biosMode > RESIDENT_MAX_BIOS_MODE) return "BIOS mode " + hex(biosMode) + " is past " + hex(RESIDENT_MAX_BIOS_MODE);
  if (earlier.find(biosMode)) return "BIOS mode " + hex(biosMode) + " is in the table twice";
  if (kind > uint8_t(ResidentMode::Kind::Prompt)) return "BIOS mode " + hex(biosMode) + " is of an unknown kind";
  if (kind == uint8_t(ResidentMode::Kind::Prompt) && biosMode != RESIDENT_PROMPT_MODE)
    return "a text prompt for BIOS mode " + hex(biosMode) + ", not " + hex(RESIDENT_PROMPT_MODE);
  return "";
}

// The caller has checked that length bytes are there. Each step is tested against end, so a
// damaged one cannot run on into the next mode's header.
bool decodeSteps(Reader& in, size_t length, std::vector<ReplayStep>& steps, std::string& error) {
  const size_t end = in.at() + length;
  while (in.at() < end) {
    // Leaving the loop here keeps at() short of end, which the test after the loop reports. With
    // length 4, one write takes 3 bytes and the last byte ends up here.
    if (end - in.at() < WRITE_STEP_BYTES) break;
    const uint16_t port = in.u16();
    ReplayStep step;
    if (port != RESIDENT_READ_RUN_MARK) {
      step = ReplayStep::write(port, in.u8());
    } else {
      // The marker's two bytes are already consumed, so only the four of the count must remain.
      if (end - in.at() < READ_RUN_STEP_BYTES - 2) break;
      step = ReplayStep::statusReads(in.u32());
    }
    error = stepFault(step);
    if (!error.empty()) return false;
    steps.push_back(step);
  }
  if (in.at() != end) {
    error = "a mode's steps end inside a step";
    return false;
  }
  return true;
}

}  // namespace

std::string CardIdentity::str() const {
  char text[40];
  std::snprintf(text, sizeof text, "%04Xh:%04Xh revision %02Xh", vendor, device, revision);
  return text;
}

std::string biosModeName(uint16_t mode) { return hex(mode); }

bool parseBiosMode(const std::string& text, uint16_t& mode) {
  std::string digits = text;
  if (!digits.empty() && (digits.back() == 'h' || digits.back() == 'H')) digits.pop_back();
  // Three digits at most keep the value within FFFh, so the sum below cannot overflow. A second
  // 'h' stays in digits and is refused as no hex digit.
  if (digits.empty() || digits.size() > 3) return false;
  unsigned value = 0;
  for (char ch : digits) {
    const int d = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                  : std::isxdigit(static_cast<unsigned char>(ch))
                      ? std::tolower(static_cast<unsigned char>(ch)) - 'a' + 10
                      : -1;
    if (d < 0) return false;
    value = value * 16 + unsigned(d);
  }
  // 80h-FFh are refused: bit 7 of AH=00h's AL is a flag, not part of the mode number.
  if (value > 0x7F && (value < 0x100 || value > RESIDENT_MAX_BIOS_MODE)) return false;
  mode = uint16_t(value);
  return true;
}

// The pointer leads into modes and holds only until that vector changes.
const ResidentMode* ResidentTable::find(uint16_t biosMode) const {
  for (const ResidentMode& mode : modes)
    if (mode.biosMode == biosMode) return &mode;
  return nullptr;
}

uint16_t crc16(const uint8_t* data, size_t size) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < size; ++i) {
    // Each byte enters at the top; the polynomial is applied whenever a 1 is shifted out. With
    // size 0 the result is the initial FFFFh.
    crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

bool encodeResidentTable(const ResidentTable& table, std::string& bytes, std::string& error) {
  // The length has a single byte in the file.
  if (table.monitor.size() > 255) {
    error = "the monitor text is longer than 255 bytes";
    return false;
  }
  if (table.modes.empty()) {
    error = "no BIOS modes in the table";
    return false;
  }
  // The magic has no terminating NUL, so its size must be given.
  std::string out(RESIDENT_TABLE_MAGIC, sizeof RESIDENT_TABLE_MAGIC);
  put16(out, RESIDENT_TABLE_VERSION);
  put16(out, 0);  // size and checksum, once known
  put16(out, 0);
  put16(out, table.card.vendor);
  put16(out, table.card.device);
  out.push_back(static_cast<char>(table.card.revision));
  out.push_back(static_cast<char>(table.monitor.size()));
  out += table.monitor;
  // The cast loses nothing in a table that gets through: modes are distinct and at most 1FFh, so
  // more than 512 of them fail in the loop.
  put16(out, static_cast<uint16_t>(table.modes.size()));
  ResidentTable seen;
  for (const ResidentMode& mode : table.modes) {
    const std::string fault = modeFault(mode.biosMode, uint8_t(mode.kind), seen);
    if (!fault.empty()) {
      error = fault;
      return false;
    }
    // Only the number and kind are kept for the duplicate test; the steps are left empty to spare
    // a copy.
    seen.modes.push_back({mode.biosMode, {}, mode.kind});
    put16(out, mode.biosMode);
    out.push_back(static_cast<char>(mode.kind));
    const size_t lengthAt = out.size();
    put16(out, 0);
    for (const ReplayStep& step : mode.steps) {
      const std::string stepError = stepFault(step);
      if (!stepError.empty()) {
        error = "BIOS mode " + hex(mode.biosMode) + ": " + stepError;
        return false;
      }
      if (step.kind == ReplayStep::Kind::Write) {
        put16(out, step.port);
        out.push_back(static_cast<char>(step.value));
      } else {
        put16(out, RESIDENT_READ_RUN_MARK);
        put32(out, step.count);
      }
      // Stops a huge step list early; the test after the loop makes the error. The limit also
      // keeps the 16-bit lengths and size from overflowing.
      if (out.size() > RESIDENT_TABLE_MAX_BYTES) break;
    }
    if (out.size() > RESIDENT_TABLE_MAX_BYTES) {
      error = "the table is larger than " + std::to_string(RESIDENT_TABLE_MAX_BYTES) + " bytes";
      return false;
    }
    // The length leaves out its own two bytes: a mode with one port write gets 3.
    set16(out, lengthAt, static_cast<uint16_t>(out.size() - lengthAt - 2));
  }
  // One mode with one write and no monitor text makes 10 + 5 + 1 + 2 + 5 + 3 = 26 bytes, of which
  // the checksum covers the last 16.
  set16(out, 6, static_cast<uint16_t>(out.size()));
  set16(out, 8, crc16(reinterpret_cast<const uint8_t*>(out.data()) + CHECKED_FROM, out.size() - CHECKED_FROM));
  bytes = std::move(out);
  return true;
}

bool decodeResidentTable(const std::string& bytes, ResidentTable& table, std::string& error) {
  // The size test comes first: memcmp and the header reads need these ten bytes.
  if (bytes.size() < HEADER_BYTES || std::memcmp(bytes.data(), RESIDENT_TABLE_MAGIC, 4) != 0) {
    error = "not a lowscan resident table";
    return false;
  }
  Reader header(bytes, 4, HEADER_BYTES);
  const uint16_t version = header.u16();
  const uint16_t size = header.u16();
  const uint16_t crc = header.u16();
  // Tested before size and checksum, so that a table of another version is named as such.
  if (version != RESIDENT_TABLE_VERSION) {
    error = "version " + std::to_string(version) + ", this program reads version " +
            std::to_string(RESIDENT_TABLE_VERSION);
    return false;
  }
  if (bytes.size() > RESIDENT_TABLE_MAX_BYTES) {
    error = "larger than the " + std::to_string(RESIDENT_TABLE_MAX_BYTES) + " bytes LOWTSR holds";
    return false;
  }
  if (size != bytes.size()) {
    error = "its header says " + std::to_string(size) + " bytes, the file has " + std::to_string(bytes.size());
    return false;
  }
  if (crc16(reinterpret_cast<const uint8_t*>(bytes.data()) + CHECKED_FROM, bytes.size() - CHECKED_FROM) != crc) {
    error = "checksum mismatch";
    return false;
  }
  ResidentTable read;
  Reader in(bytes, HEADER_BYTES, bytes.size());
  const char* truncated = "the table ends early";
  // The extra byte is the monitor text's length; further down, the extra 2 are the mode count.
  if (!in.has(CARD_BYTES + 1)) return error = truncated, false;
  read.card.vendor = in.u16();
  read.card.device = in.u16();
  read.card.revision = in.u8();
  const size_t monitorLength = in.u8();
  if (!in.has(monitorLength + 2)) return error = truncated, false;
  read.monitor = in.text(monitorLength);
  const uint16_t count = in.u16();
  if (count == 0) return error = "no BIOS modes in the table", false;
  for (uint16_t i = 0; i < count; ++i) {
    if (!in.has(MODE_HEADER_BYTES)) return error = truncated, false;
    ResidentMode mode;
    mode.biosMode = in.u16();
    const uint8_t kind = in.u8();
    const uint16_t length = in.u16();
    // decodeSteps relies on this test, since it checks steps only against length.
    if (!in.has(length)) return error = truncated, false;
    error = modeFault(mode.biosMode, kind, read);
    if (!error.empty()) return false;
    // The cast is valid only after modeFault has limited kind to the known values.
    mode.kind = ResidentMode::Kind(kind);
    if (!decodeSteps(in, length, mode.steps, error)) {
      error = "BIOS mode " + hex(mode.biosMode) + ": " + error;
      return false;
    }
    read.modes.push_back(std::move(mode));
  }
  if (in.has(1)) {
    error = "bytes after the last mode";
    return false;
  }
  table = std::move(read);
  return true;
}

// enabled keeps what maskInterrupts returned and means something only while masked is true. Two
// writes, a read run and a write give: mask, two writes, restore, reads, mask, write, restore.
void replay(const ResidentMode& mode, Platform& platform) {
  bool masked = false, enabled = false;
  for (const ReplayStep& step : mode.steps) {
    if (step.kind == ReplayStep::Kind::Write) {
      // Masking once per run keeps interrupt handlers from coming between an index write and its
      // data, and keeps the saved state from being overwritten by the masked one.
      if (!masked) enabled = platform.maskInterrupts();
      masked = true;
      platform.outportb(step.port, step.value);
    } else {
      // Restored before the reads because a run can be 524,288 long, too long to hold interrupts
      // off.
      if (masked) platform.restoreInterrupts(enabled);
      masked = false;
      for (uint32_t i = 0; i < step.count; ++i) (void)platform.inportb(RESIDENT_STATUS_PORT);
    }
  }
  // Entries that end in a write leave the loop still masked.
  if (masked) platform.restoreInterrupts(enabled);
}

}  // namespace lowscan::tool
