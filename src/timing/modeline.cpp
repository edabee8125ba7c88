// X11 modelines into timing records.
//
//   [Modeline] ["name"] clock hdisp hsyncstart hsyncend htotal vdisp vsyncstart vsyncend vtotal [flags]
//
// The keyword and the name are optional; a name is quoted, or a single word
// that is no number followed by the nine numbers (else the word is taken for
// a mistyped clock). Keyword and flags are matched in
// any case. Nothing is allocated: tokens are views into the text.
#include <cctype>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "sis6326_timing.h"
#include "timing/timing.h"

namespace {

using lowscan::Refuse;

// Positions beyond this are no video timing; the limit keeps every sum and
// product of two positions inside an int.
constexpr long MAX_POSITION = 65535;

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool IsNumberToken(std::string_view token);

class Tokens {
 public:
  explicit Tokens(const char* text) : rest_(text ? text : "") {}

  // The next token, quotes included for a quoted one; empty at the end. An
  // unterminated quote runs to the end of the text.
  std::string_view next() {
    while (!rest_.empty() && IsSpace(rest_.front())) rest_.remove_prefix(1);
    size_t length = 0;
    if (!rest_.empty() && rest_.front() == '"') {
      const size_t close = rest_.find('"', 1);
      length = close == std::string_view::npos ? rest_.size() : close + 1;
    } else {
      while (length < rest_.size() && !IsSpace(rest_[length])) ++length;
    }
    const std::string_view token = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return token;
  }

  // Whether the next count tokens are all numbers.
  bool numbersAhead(int count) const {
    Tokens ahead(*this);
    for (int i = 0; i < count; ++i)
      if (!IsNumberToken(ahead.next())) return false;
    return true;
  }

 private:
  std::string_view rest_;
};

bool Quoted(std::string_view token) { return !token.empty() && token.front() == '"'; }
bool Closed(std::string_view token) { return token.size() >= 2 && token.back() == '"'; }

bool IsNumberToken(std::string_view token) {
  double ignored = 0;
  return lowscan::parseDecimal(token, ignored);
}

struct Field {
  const char* name;
  bool whole;  // a position (whole number) rather than the clock
};

constexpr Field FIELDS[] = {
    {"pixel clock", false},           {"horizontal display end", true}, {"horizontal sync start", true},
    {"horizontal sync end", true},    {"horizontal total", true},       {"vertical display end", true},
    {"vertical sync start", true},    {"vertical sync end", true},      {"vertical total", true},
};

int ParseField(const Field& f, std::string_view token, double* value, char* error, size_t size) {
  const int shown = static_cast<int>(token.size());
  if (token.empty()) return Refuse(error, size, "%s: missing", f.name);
  if (!lowscan::parseDecimal(token, *value))
    return Refuse(error, size, "%s '%.*s': not a number", f.name, shown, token.data());
  if (!f.whole) return 1;
  if (*value != std::floor(*value))
    return Refuse(error, size, "%s '%.*s': not a whole number", f.name, shown, token.data());
  if (std::fabs(*value) > MAX_POSITION)
    return Refuse(error, size, "%s '%.*s': beyond %ld", f.name, shown, token.data(), MAX_POSITION);
  return 1;
}

constexpr int FIELD_COUNT = sizeof FIELDS / sizeof FIELDS[0];

// A sync polarity flag pair: the first one seen wins, the other contradicts it.
struct Polarity {
  const char* positive;
  const char* negative;
  int* field;
  bool given = false;
};

}  // namespace

extern "C" int SiS6326_ParseModeline(const char* text, SiS6326Timing* timing, char* error,
                                     size_t error_size) {
  Tokens tokens(text);
  std::string_view token = tokens.next();
  if (lowscan::equalIgnoringCase(token, "modeline")) token = tokens.next();
  if (Quoted(token)) {
    if (!Closed(token)) return Refuse(error, error_size, "name %.*s: no closing quote",
                                      static_cast<int>(token.size()), token.data());
    token = tokens.next();
  } else if (!token.empty() && !IsNumberToken(token) && tokens.numbersAhead(FIELD_COUNT)) {
    token = tokens.next();
  }

  double values[FIELD_COUNT];
  for (int i = 0; i < FIELD_COUNT; ++i) {
    if (!ParseField(FIELDS[i], token, &values[i], error, error_size)) return 0;
    token = tokens.next();
  }

  SiS6326Timing t{};
  t.pixel_clock = values[0];
  int* const positions[] = {&t.h_display, &t.h_sync_start, &t.h_sync_end, &t.h_total,
                            &t.v_display, &t.v_sync_start, &t.v_sync_end, &t.v_total};
  for (size_t i = 0; i < sizeof positions / sizeof positions[0]; ++i)
    *positions[i] = static_cast<int>(values[i + 1]);
  // Without a flag a sync is negative, as 15 kHz monitors commonly take it.
  t.hsync_negative = 1;
  t.vsync_negative = 1;

  Polarity polarities[] = {{"+HSync", "-HSync", &t.hsync_negative}, {"+VSync", "-VSync", &t.vsync_negative}};
  for (; !token.empty(); token = tokens.next()) {
    const int shown = static_cast<int>(token.size());
    if (lowscan::equalIgnoringCase(token, "Interlace")) {
      t.interlace = 1;
      continue;
    }
    if (lowscan::equalIgnoringCase(token, "DoubleScan")) {
      t.doublescan = 1;
      continue;
    }
    bool known = false;
    for (Polarity& p : polarities) {
      const bool positive = lowscan::equalIgnoringCase(token, p.positive);
      if (!positive && !lowscan::equalIgnoringCase(token, p.negative)) continue;
      if (p.given && *p.field != !positive)
        return Refuse(error, error_size, "flag %.*s: contradicts the %s before it", shown, token.data(),
                      positive ? p.negative : p.positive);
      *p.field = !positive;
      p.given = true;
      known = true;
    }
    if (!known)
      return Refuse(error, error_size,
                    "flag %.*s: unknown (known: Interlace, DoubleScan, +HSync, -HSync, +VSync, -VSync)", shown,
                    token.data());
  }

  if (t.interlace && t.doublescan)
    return Refuse(error, error_size, "flags Interlace and DoubleScan: the chip scans a line twice only progressively");
  if (!lowscan::CheckTimingOrder(t, error, error_size)) return 0;
  *timing = t;
  return 1;
}

extern "C" int SiS6326_ModelineName(const char* text, char* name, size_t name_size) {
  if (name && name_size > 0) name[0] = '\0';
  Tokens tokens(text);
  std::string_view token = tokens.next();
  if (lowscan::equalIgnoringCase(token, "modeline")) token = tokens.next();
  std::string_view found;
  if (Quoted(token) && Closed(token))
    found = token.substr(1, token.size() - 2);
  else if (!token.empty() && !Quoted(token) && !IsNumberToken(token) && tokens.numbersAhead(FIELD_COUNT))
    found = token;
  else
    return 0;
  if (name && name_size > 0) {
    const size_t n = std::min(found.size(), name_size - 1);
    found.copy(name, n);
    name[n] = '\0';
  }
  return 1;
}
