#include "dump.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "hw/sis.h"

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

unsigned hexValue(const std::string& s) { return unsigned(std::strtoul(s.c_str(), nullptr, 16)); }

}  // namespace

std::string dumpText(const ChipDump& d) {
  std::string t;
  t += std::string(MAGIC) + " " + std::to_string(DUMP_VERSION) + "\n";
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
    if (d.configStatus) t += "pci-config none " + hex2(d.configStatus) + "\n";
  } else {
    t += "pci-device none\n";
  }
  t += "lock " + hex2(d.lock) + "\n";
  t += "index " + hex2(d.regs.seqIndex) + " " + hex2(d.regs.crtcIndex) + " " + hex2(d.regs.gfxIndex) +
       " " + hex2(d.regs.attrIndex) + "\n";
  t += "misc " + hex2(d.regs.misc) + "\n";
  for (int f = 0; f < FILE_COUNT; ++f) {
    const uint8_t* bytes = fileBytes(d.regs, f);
    for (int first = 0; first < FILES[f].count; first += ROW) {
      t += std::string(FILES[f].key) + " " + hex2(unsigned(first));
      for (int i = first; i < first + ROW && i < FILES[f].count; ++i) t += " " + hex2(bytes[i]);
      t += "\n";
    }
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
  t += "\nend\n";
  return t;
}

bool readDump(const std::string& text, const std::string& fileName, ChipDump& out, std::string& error) {
  ChipDump d;
  int given[FILE_COUNT][0x40] = {};  // line each register was given on; 0: not yet
  int miscLine = 0, lockLine = 0, indexLine = 0;
  bool header = false, ended = false;
  int lineNo = 0;
  auto fail = [&](const std::string& what) {
    error = fileName + ":" + std::to_string(lineNo) + ": " + what;
    return false;
  };
  auto once = [&](int& where, const char* what) {
    if (where) return fail(std::string(what) + " given twice (first on line " + std::to_string(where) + ")");
    where = lineNo;
    return true;
  };
  auto byteWord = [&](const std::string& w, uint8_t& value) {
    if (!isHex(w, 2)) return fail("\"" + w + "\" is not a hex byte (two digits, 00-FF)");
    value = uint8_t(hexValue(w));
    return true;
  };

  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    const std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    // A dump ends at its "end": anything after it is not this dump's.
    if (ended) return fail("a line after \"end\"");
    if (!header) {
      if (w.size() != 4 || w[0] + " " + w[1] + " " + w[2] != MAGIC)
        return fail(std::string("not a chip dump: the first line must be \"") + MAGIC + " " +
                    std::to_string(DUMP_VERSION) + "\"");
      if (w[3] != std::to_string(DUMP_VERSION))
        return fail("unknown dump version " + w[3] + " (this program reads version " +
                    std::to_string(DUMP_VERSION) + ")");
      header = true;
      continue;
    }
    const std::string& key = w[0];
    int file = -1;
    for (int f = 0; f < FILE_COUNT; ++f)
      if (key == FILES[f].key) file = f;
    if (file >= 0) {
      uint8_t first = 0;
      if (w.size() < 3) return fail("a " + key + " row needs its first index and at least one byte");
      if (!byteWord(w[1], first)) return false;
      const int count = int(w.size()) - 2;
      if (count > ROW) return fail("a register row holds at most 16 bytes");
      const int last = first + count - 1;
      if (last >= FILES[file].count)
        return fail(regName(file, last > 0xFF ? 0xFF : last) + " is out of range (" + regName(file, 0) + "-" +
                    regName(file, FILES[file].count - 1) + ")");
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
      if (w.size() == 2 && w[1] == "none") continue;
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
      if (w.size() == 2 && w[1] == "none") continue;
      for (size_t i = 1; i < w.size(); ++i) {
        char* end = nullptr;
        const double us = std::strtod(w[i].c_str(), &end);
        if (end == w[i].c_str() || *end != '\0' || !(us >= 0)) return fail("\"" + w[i] + "\" is not a time in us");
        d.vsyncUs.push_back(us);
      }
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
  if (!ended) return fail("truncated: the dump ends before its \"end\" line");
  if (!miscLine) return fail("misc missing");
  if (!lockLine) return fail("lock missing");
  for (int f = 0; f < FILE_COUNT; ++f)
    for (int i = 0; i < FILES[f].count; ++i)
      if (!given[f][i]) return fail(regName(f, i) + " missing");
  d.regs.unlocked = d.lock == sis::SR05_UNLOCKED;
  (void)indexLine;  // the index line is optional: a dump without it keeps the power-on indices
  out = d;
  return true;
}

}  // namespace lowscan::probe
