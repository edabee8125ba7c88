/*
 * Converts a chip dump between its structure in memory and its line-based text. The writer emits
 * the lines in a fixed order, and the reader takes them in any order between the header and "end",
 * choosing a branch by the first word. Both share one table of register files, so row keys, names
 * and sizes agree. The reader builds a local dump, records the line on which each register was
 * given, and hands the result over only when the required lines and all registers are present.
 * Loading from a path adds a size-limited file read in front of that parser.
 */
#include "dump.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "files/atomic_file.h"
#include "lowscan/sis.h"

namespace lowscan::probe {

namespace {

constexpr const char* MAGIC = "lowscan chip dump";
constexpr int ROW = 16;  // bytes per register row

// The register files a dump gives, with their row key and size.
struct FileSpec {
  const char* key;
  const char* name;  // as the datasheet names a register: SR05, CR11
  int count;
};
// The order here must match the switch in fileBytes(), and FILE_COUNT the number of entries. No
// count may exceed 0x40, the width of the given table in readDump().
constexpr FileSpec FILES[] = {{"sr", "SR", 0x40}, {"cr", "CR", 0x40}, {"gr", "GR", 0x09}, {"ar", "AR", 0x15}};
constexpr int FILE_COUNT = 4;

uint8_t* fileBytes(ModelRegisters& r, int file) {
  switch (file) {
    case 0: return r.seq;
    case 1: return r.crtc;
    case 2: return r.gfx;
    default: return r.attr;
  }
}
// The cast only reuses the switch above; the result is const again, so callers cannot write
// through it.
const uint8_t* fileBytes(const ModelRegisters& r, int file) {
  return fileBytes(const_cast<ModelRegisters&>(r), file);
}

std::string hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", v & 0xFFu);
  return b;
}

std::string regName(int file, int index) { return FILES[file].name + hex2(unsigned(index)); }

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream in(line);
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// An exact digit count with no sign, blank or 0x prefix, which strtoul alone would let through.
bool isHex(const std::string& s, size_t digits) {
  if (s.size() != digits) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool isDecimal(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Does no checking of its own: byteWord() calls it only after isHex() has passed the word.
unsigned hexValue(const std::string& s) { return unsigned(std::strtoul(s.c_str(), nullptr, 16)); }

// The format must take exactly one double. The figures are rounded to its decimals, so a dump read
// back holds the rounded values.
std::string fixed(const char* format, double value) {
  char b[48];
  std::snprintf(b, sizeof b, format, value);
  return b;
}

// The sync figures, one line each (version 2).
std::string syncText(const SyncFigures& s) {
  std::string t = "vsync fields " + std::to_string(s.fields) + " mean-us " + fixed("%.2f", s.meanUs) +
                  " min-us " + fixed("%.2f", s.minUs) + " max-us " + fixed("%.2f", s.maxUs) + " stddev-us " +
                  fixed("%.2f", s.stddevUs) + "\n";
  t += "vsync-latch";
  if (s.latches.empty()) t += " none";
  for (const SyncLatch& l : s.latches) t += " " + std::to_string(l.line) + ":" + std::to_string(l.column);
  t += "\nfield-lines " + std::to_string(s.fieldLinesMin) + " " + std::to_string(s.fieldLinesMax) + "\n";
  t += "line-rate-khz " + fixed("%.4f", s.lineRateKHz) + "\n";
  t += "field-rate-hz " + fixed("%.4f", s.fieldRateHz) + "\n";
  t += "lines-per-field " + fixed("%.2f", s.linesPerField) + "\n";
  t += "lines-per-frame " + fixed("%.2f", s.linesPerFrame) + "\n";
  t += "half-line-offset " + fixed("%.2f", s.halfLineOffset) + "\n";
  t += "dot-clock-mhz measured " + fixed("%.4f", s.dotClockMeasuredMHz) + " registers ";
  // A negative set means no register clock is known: the line then ends in "registers none", five
  // words instead of seven, and the reader tells the two forms apart by that.
  if (s.dotClockSet < 0)
    t += "none\n";
  else
    t += fixed("%.4f", s.dotClockRegistersMHz) + " set " + std::to_string(s.dotClockSet) + "\n";
  return t;
}

// Empty text is written as "none" so that the line keeps a value; the reader turns "none" back
// into empty text.
std::string noneOr(const std::string& s) { return s.empty() ? std::string("none") : s; }

// Lets the reader refuse these keys in a version 1 dump. A new version 2 line needs its key here
// as well as a branch in readDump().
bool isVersion2Key(const std::string& key) {
  static const char* const KEYS[] = {"pci-revision",  "video-rom",     "bios-version",    "bios-date",
                                     "clock-set",     "vsync",         "vsync-latch",     "field-lines",
                                     "line-rate-khz", "field-rate-hz", "lines-per-field", "lines-per-frame",
                                     "half-line-offset", "dot-clock-mhz"};
  for (const char* k : KEYS)
    if (key == k) return true;
  return false;
}

// A finite number of zero or more, as the figures are written.
bool number(const std::string& w, double& value) {
  char* end = nullptr;
  const double v = std::strtod(w.c_str(), &end);
  // Refuses a word with no number or with text after it. The negated comparison also catches NaN,
  // which fails every comparison. The caller's value is changed only on success.
  if (end == w.c_str() || *end != '\0' || !(v >= 0) || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace

std::string dumpText(const ChipDump& d) {
  // A dump read as version 1 is written as version 1 again, without the version 2 lines, which the
  // reader would refuse under that header.
  const bool v2 = d.version >= 2;
  std::string t;
  t += std::string(MAGIC) + " " + std::to_string(v2 ? 2 : 1) + "\n";
  t += "# lowprobe: the registers of a SiS 6326, read without changing the card\n";
  t += "platform " + d.platform + "\n";
  t += "pci-bios " + (d.biosLevel.empty() ? std::string("none") : d.biosLevel) + "\n";
  if (d.deviceFound) {
    char b[32];
    std::snprintf(b, sizeof b, "%02X:%02X.%u", unsigned(d.bus), unsigned(d.device), unsigned(d.function));
    t += std::string("pci-device ") + b + "\n";
    for (const PciConfigDword& c : d.config) {
      std::snprintf(b, sizeof b, "%08X", unsigned(c.value));
      t += "pci-config " + hex2(c.offset) + " " + b + "\n";
    }
    // Written after any dwords already collected, so a refusal part of the way through keeps both
    // the values and the status.
    if (d.configStatus) t += "pci-config none " + hex2(d.configStatus) + "\n";
  } else {
    t += "pci-device none\n";
  }
  if (v2) {
    t += "pci-revision " + (d.pciRevision < 0 ? std::string("none") : hex2(unsigned(d.pciRevision))) + "\n";
    t += "video-rom " + (d.videoRomBytes ? std::to_string(d.videoRomBytes) : std::string("none")) + "\n";
    t += "bios-version " + noneOr(d.biosVersion) + "\n";
    t += "bios-date " + noneOr(d.biosDate) + "\n";
  }
  t += "lock " + hex2(d.lock) + "\n";
  t += "index " + hex2(d.regs.seqIndex) + " " + hex2(d.regs.crtcIndex) + " " + hex2(d.regs.gfxIndex) +
       " " + hex2(d.regs.attrIndex) + "\n";
  t += "misc " + hex2(d.regs.misc) + "\n";
  for (int f = 0; f < FILE_COUNT; ++f) {
    const uint8_t* bytes = fileBytes(d.regs, f);
    // The second bound shortens the last row: AR has 0x15 registers, so it gives a row at 00 with
    // 16 bytes and a row at 10 with 5.
    for (int first = 0; first < FILES[f].count; first += ROW) {
      t += std::string(FILES[f].key) + " " + hex2(unsigned(first));
      for (int i = first; i < first + ROW && i < FILES[f].count; ++i) t += " " + hex2(bytes[i]);
      t += "\n";
    }
  }
  // Starts at 1 because only sets 1 and 2 have a line; the reader accepts no other number. A set
  // that was not read is left out rather than written as zeros.
  for (int set = 1; v2 && set < 3; ++set) {
    if (!d.regs.clockSetRead[set]) continue;
    t += "clock-set " + std::to_string(set);
    for (uint8_t v : d.regs.clockSet[set]) t += " " + hex2(v);
    t += "\n";
  }
  t += "line-counter samples " + std::to_string(d.samples) + " min " + std::to_string(d.minLine) + " max " +
       std::to_string(d.maxLine) + " changes " + std::to_string(d.changes) + "\n";
  t += "vsync-us";
  if (d.vsyncUs.empty()) t += " none";
  for (double us : d.vsyncUs) {
    char b[32];
    std::snprintf(b, sizeof b, " %.2f", us);
    t += b;
  }
  t += "\n";
  // The sync lines appear together or not at all; the reader sets timed again when it meets one of
  // them.
  if (v2 && d.timed) t += syncText(d.sync);
  t += "end\n";
  return t;
}

bool readDump(const std::string& text, const std::string& fileName, ChipDump& out, std::string& error) {
  // Filled in place of out, so a failure at any line leaves the caller's dump untouched.
  ChipDump d;
  int given[FILE_COUNT][0x40] = {};  // line each register was given on; 0: not yet
  int miscLine = 0, lockLine = 0, indexLine = 0;
  bool header = false, ended = false;
  int lineNo = 0;
  // Always returns false, so a branch can report and leave in one statement. It captures lineNo by
  // reference and names the line being read at the time of the call.
  auto fail = [&](const std::string& what) {
    error = fileName + ":" + std::to_string(lineNo) + ": " + what;
    return false;
  };
  // Zero in where means not given yet, which works because lineNo is at least 1 when a line is
  // parsed.
  auto once = [&](int& where, const char* what) {
    if (where) return fail(std::string(what) + " given twice (first on line " + std::to_string(where) + ")");
    where = lineNo;
    return true;
  };
  // Reports its own error, so callers just return false. "5" and "0x05" are both refused; "05" is
  // accepted.
  auto byteWord = [&](const std::string& w, uint8_t& value) {
    if (!isHex(w, 2)) return fail("\"" + w + "\" is not a hex byte (two digits, 00-FF)");
    value = uint8_t(hexValue(w));
    return true;
  };

  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    // getline removes only the newline, so a file with DOS line endings still has a carriage
    // return here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t hash = line.find('#');
    // Cut before the words are split, so a line holding only a comment becomes empty and is
    // skipped, even ahead of the header or after "end".
    if (hash != std::string::npos) line.resize(hash);
    const std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    // A dump ends at its "end": anything after it is not this dump's.
    if (ended) return fail("a line after \"end\"");
    if (!header) {
      if (w.size() != 4 || w[0] + " " + w[1] + " " + w[2] != MAGIC)
        return fail(std::string("not a chip dump: the first line must be \"") + MAGIC + " " +
                    std::to_string(DUMP_VERSION) + "\"");
      if (w[3] != "1" && w[3] != "2")
        return fail("unknown dump version " + w[3] + " (this program reads versions " +
                    std::to_string(DUMP_OLDEST_VERSION) + " to " + std::to_string(DUMP_VERSION) + ")");
      d.version = w[3][0] - '0';
      header = true;
      continue;
    }
    const std::string& key = w[0];
    // Checked ahead of the key branches, so none of them needs to look at the version.
    if (d.version < 2 && isVersion2Key(key))
      return fail("\"" + key + "\" is a line of version 2, in a version 1 dump");
    int file = -1;
    for (int f = 0; f < FILE_COUNT; ++f)
      if (key == FILES[f].key) file = f;
    if (file >= 0) {
      uint8_t first = 0;
      if (w.size() < 3) return fail("a " + key + " row needs its first index and at least one byte");
      if (!byteWord(w[1], first)) return false;
      const int count = int(w.size()) - 2;
      if (count > ROW) return fail("a register row holds at most 16 bytes");
      // For "ar 10" with 5 bytes last is 0x14, the final AR register; a sixth byte makes it 0x15
      // and the row is refused before anything is stored.
      const int last = first + count - 1;
      // regName() prints only the low byte, so an index past FF is shown as FF. A full row
      // starting at F8 ends at 0x107 and would otherwise be named 07.
      if (last >= FILES[file].count)
        return fail(regName(file, last > 0xFF ? 0xFF : last) + " is out of range (" + regName(file, 0) + "-" +
                    regName(file, FILES[file].count - 1) + ")");
      // Duplicates are checked per register, not per row, so rows may start at any index and have
      // any length up to 16 as long as they do not overlap.
      for (int i = 0; i < count; ++i) {
        const int index = first + i;
        uint8_t value = 0;
        if (!byteWord(w[size_t(i) + 2], value)) return false;
        if (given[file][index])
          return fail(regName(file, index) + " given twice (first on line " + std::to_string(given[file][index]) +
                      ")");
        given[file][index] = lineNo;
        fileBytes(d.regs, file)[index] = value;
      }
    } else if (key == "misc") {
      if (w.size() != 2) return fail("misc takes one byte");
      // The duplicate test runs first, so a second misc line is reported as such even if its byte
      // is malformed.
      if (!once(miscLine, "misc") || !byteWord(w[1], d.regs.misc)) return false;
    } else if (key == "lock") {
      if (w.size() != 2) return fail("lock takes one byte (SR05 as found)");
      if (!once(lockLine, "lock") || !byteWord(w[1], d.lock)) return false;
    } else if (key == "index") {
      if (w.size() != 5) return fail("index takes four bytes: SR, CR, GR and attribute index");
      if (!once(indexLine, "index") || !byteWord(w[1], d.regs.seqIndex) || !byteWord(w[2], d.regs.crtcIndex) ||
          !byteWord(w[3], d.regs.gfxIndex) || !byteWord(w[4], d.regs.attrIndex))
        return false;
    } else if (key == "pci-config") {
      // This line may repeat: each dword is appended in file order, and the "none" form stores
      // only the status.
      if (w.size() != 3) return fail("pci-config takes an offset and a dword");
      if (w[1] == "none") {
        if (!byteWord(w[2], d.configStatus)) return false;
      } else {
        PciConfigDword c;
        if (!byteWord(w[1], c.offset)) return false;
        if (!isHex(w[2], 8)) return fail("\"" + w[2] + "\" is not a hex dword (eight digits)");
        c.value = uint32_t(std::strtoul(w[2].c_str(), nullptr, 16));
        d.config.push_back(c);
      }
    } else if (key == "platform") {
      if (w.size() != 2) return fail("platform takes one word");
      d.platform = w[1];
    } else if (key == "pci-bios") {
      if (w.size() != 2) return fail("pci-bios takes its level or none");
      d.biosLevel = w[1] == "none" ? "" : w[1];
    } else if (key == "pci-device") {
      unsigned bus = 0, dev = 0, fn = 0;
      char tail = 0;
      // deviceFound keeps its default of false, and the address stays zero.
      if (w.size() == 2 && w[1] == "none") continue;
      // The trailing %c must not match, so 3 means the word ends after the function digit.
      // "01:00.0" gives 3, while "01:00.01" gives 4 and is refused.
      if (w.size() != 2 || std::sscanf(w[1].c_str(), "%2x:%2x.%1u%c", &bus, &dev, &fn, &tail) != 3 || dev > 31 ||
          fn > 7)
        return fail("pci-device takes bus:device.function (01:00.0) or none");
      d.deviceFound = true;
      d.bus = uint8_t(bus);
      d.device = uint8_t(dev);
      d.function = uint8_t(fn);
    } else if (key == "line-counter") {
      if (w.size() != 9 || w[1] != "samples" || w[3] != "min" || w[5] != "max" || w[7] != "changes" ||
          !isDecimal(w[2]) || !isDecimal(w[4]) || !isDecimal(w[6]) || !isDecimal(w[8]))
        return fail("line-counter takes: samples N min N max N changes N");
      d.samples = std::atoi(w[2].c_str());
      d.minLine = std::atoi(w[4].c_str());
      d.maxLine = std::atoi(w[6].c_str());
      d.changes = std::atoi(w[8].c_str());
    } else if (key == "vsync-us") {
      // "none" leaves the list empty, which is the state dumpText() writes as "none".
      if (w.size() == 2 && w[1] == "none") continue;
      for (size_t i = 1; i < w.size(); ++i) {
        char* end = nullptr;
        const double us = std::strtod(w[i].c_str(), &end);
        if (end == w[i].c_str() || *end != '\0' || !(us >= 0)) return fail("\"" + w[i] + "\" is not a time in us");
        d.vsyncUs.push_back(us);
      }
    } else if (key == "pci-revision") {
      if (w.size() != 2) return fail("pci-revision takes one byte or none");
      uint8_t revision = 0;
      // For "none" pciRevision keeps its default of -1, which sets it apart from a revision of 00.
      if (w[1] != "none") {
        if (!byteWord(w[1], revision)) return false;
        d.pciRevision = revision;
      }
    } else if (key == "video-rom") {
      // Six digits at most keep the value at or below 999999, well within what atoi can return.
      if (w.size() != 2 || (w[1] != "none" && (!isDecimal(w[1]) || w[1].size() > 6)))
        return fail("video-rom takes its length in bytes or none");
      d.videoRomBytes = w[1] == "none" ? 0 : uint32_t(std::atoi(w[1].c_str()));
    } else if (key == "bios-version" || key == "bios-date") {
      // The rest of the line is the text, as the ROM has it.
      const size_t at = line.find_first_not_of(" \t", line.find(key) + key.size());
      // Taken from the line rather than from the split words, so spacing inside the text survives:
      // "bios-version SiS  6326" keeps both blanks. Only blanks at the ends are dropped.
      std::string rest = at == std::string::npos ? "" : line.substr(at);
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
      (key == "bios-version" ? d.biosVersion : d.biosDate) = rest == "none" ? "" : rest;
    } else if (key == "clock-set") {
      if (w.size() != 5 || (w[1] != "1" && w[1] != "2"))
        return fail("clock-set takes the set (1 or 2) and SR13, SR2A and SR2B");
      const int set = w[1][0] - '0';
      // The same flag that marks a set as read serves as the duplicate test, so it is set only
      // after all three bytes are stored.
      if (d.regs.clockSetRead[set]) return fail("clock-set " + w[1] + " given twice");
      for (int r = 0; r < 3; ++r)
        if (!byteWord(w[size_t(r) + 2], d.regs.clockSet[set][r])) return false;
      d.regs.clockSetRead[set] = true;
    } else if (key == "vsync") {
      SyncFigures& f = d.sync;
      // number() stores each figure as the condition is evaluated, so a bad later word leaves
      // earlier ones changed. That does no harm, as they belong to the local dump, which is then
      // dropped.
      if (w.size() != 11 || w[1] != "fields" || w[3] != "mean-us" || w[5] != "min-us" || w[7] != "max-us" ||
          w[9] != "stddev-us" || !isDecimal(w[2]) || w[2].size() > 6 || !number(w[4], f.meanUs) ||
          !number(w[6], f.minUs) || !number(w[8], f.maxUs) || !number(w[10], f.stddevUs))
        return fail("vsync takes: fields N mean-us T min-us T max-us T stddev-us T");
      f.fields = std::atoi(w[2].c_str());
      d.timed = true;
    } else if (key == "vsync-latch") {
      // Set before the "none" test: a dump can have timed syncs and no latches.
      d.timed = true;
      if (w.size() == 2 && w[1] == "none") continue;
      for (size_t i = 1; i < w.size(); ++i) {
        unsigned l = 0, c = 0;
        char tail = 0;
        // The limits are what the counters can hold, 11 bits for the line and 9 for the character.
        // "490:50" passes; "12345:0" fails because %4u stops at 1234 and the next character is not
        // a colon.
        if (std::sscanf(w[i].c_str(), "%4u:%3u%c", &l, &c, &tail) != 2 || l > 0x7FF || c > 0x1FF)
          return fail("\"" + w[i] + "\" is not a latched line:character (0-2047:0-511)");
        d.sync.latches.push_back({int(l), int(c)});
      }
    } else if (key == "field-lines") {
      if (w.size() != 3 || !isDecimal(w[1]) || !isDecimal(w[2]) || w[1].size() > 4 || w[2].size() > 4)
        return fail("field-lines takes the fewest and the most lines");
      d.sync.fieldLinesMin = std::atoi(w[1].c_str());
      d.sync.fieldLinesMax = std::atoi(w[2].c_str());
      d.timed = true;
    } else if (double* figure = key == "line-rate-khz"      ? &d.sync.lineRateKHz
                                : key == "field-rate-hz"    ? &d.sync.fieldRateHz
                                : key == "lines-per-field"  ? &d.sync.linesPerField
                                : key == "lines-per-frame"  ? &d.sync.linesPerFrame
                                : key == "half-line-offset" ? &d.sync.halfLineOffset
                                                            : nullptr) {
      // figure points at the sync field that belongs to this key. For other keys it is null, and
      // the chain goes on to the branches below.
      if (w.size() != 2 || !number(w[1], *figure)) return fail(key + " takes one number");
      d.timed = true;
    } else if (key == "dot-clock-mhz") {
      SyncFigures& f = d.sync;
      // "measured 25.0568 registers none" makes five words with the key. With a register clock, as
      // in "registers 25.0568 set 1", there must be seven, and the set must be 0, 1 or 2.
      const bool none = w.size() == 5 && w[4] == "none";
      if (w.size() < 5 || w[1] != "measured" || w[3] != "registers" || !number(w[2], f.dotClockMeasuredMHz) ||
          (!none && (w.size() != 7 || !number(w[4], f.dotClockRegistersMHz) || w[5] != "set" ||
                     (w[6] != "0" && w[6] != "1" && w[6] != "2"))))
        return fail("dot-clock-mhz takes: measured F registers F set N (or registers none)");
      f.dotClockSet = none ? -1 : w[6][0] - '0';
      // Clears a register clock left by an earlier dot-clock-mhz line, since this key may be given
      // more than once.
      if (none) f.dotClockRegistersMHz = 0;
      d.timed = true;
    } else if (key == "end") {
      ended = true;
    } else {
      return fail("unknown line \"" + key + "\"");
    }
  }
  if (!header) {
    lineNo = lineNo ? lineNo : 1;
    return fail("empty: not a chip dump");
  }
  // Tested before the missing registers, so a file cut short is reported as truncated and not by
  // the first register it lacks.
  if (!ended) return fail("truncated: the dump ends before its \"end\" line");
  if (!miscLine) return fail("misc missing");
  if (!lockLine) return fail("lock missing");
  if (d.platform.empty()) return fail("platform missing");
  // A partly given chip is refused: every register of the four files must have a line. The first
  // one missing is named, in table order.
  for (int f = 0; f < FILE_COUNT; ++f)
    for (int i = 0; i < FILES[f].count; ++i)
      if (!given[f][i]) return fail(regName(f, i) + " missing");
  // Taken from the lock line and not from SR05 in the sr row, which holds the value seen after the
  // probe unlocked the chip.
  d.regs.unlocked = d.lock == sis::SR05_UNLOCKED;
  (void)indexLine;  // the index line is optional: a dump without it keeps the power-on indices
  out = d;
  return true;
}

DumpFile loadDump(const std::string& path, ChipDump& dump, std::string& error) {
  std::string text;
  // On Missing and Failed error already holds the reader's line, so it is passed on unchanged.
  switch (tool::readWholeFile(path, text, error, DUMP_MAX_BYTES)) {
    case tool::ReadResult::Missing:
      return DumpFile::Missing;
    case tool::ReadResult::Failed:
      return DumpFile::Unreadable;
    case tool::ReadResult::Read:
      break;
  }
  // The path doubles as the file name in parse errors. dump is assigned only when the result is
  // Read.
  return readDump(text, path, dump, error) ? DumpFile::Read : DumpFile::NotADump;
}

}  // namespace lowscan::probe
