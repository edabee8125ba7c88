#include "rehearse/echo.h"

#include <cstdio>

namespace lowscan::tool {

namespace {

// The length of the UTF-8 character at s[i], or 0 when the bytes there are
// not one (a stray continuation byte, a bad or cut sequence, an overlong form).
size_t utf8Length(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned lead = byte(i);
  size_t n = 0;
  unsigned min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) n = 2, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4, min = 0x10000;
  else return 0;
  if (i + n > s.size()) return 0;
  unsigned code = lead & (0x7Fu >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;  // the C1 controls: escaped byte by byte
  return n;
}

std::string escaped(const std::string& s, bool backslash, size_t limit) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (out.size() >= limit) {
      out += "...";
      break;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      if (const size_t n = utf8Length(s, i)) {
        out.append(s, i, n);
        i += n;
        continue;
      }
    }
    ++i;
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == '\\' && backslash) out += "\\\\";
    else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace

std::string shown(const std::string& value) { return escaped(value, true, ECHO_LIMIT); }

std::string safeMessage(const std::string& message) { return escaped(message, false, std::string::npos); }

}  // namespace lowscan::tool
