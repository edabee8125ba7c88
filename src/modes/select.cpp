// Mode selection from the size settings, and the offsets that place the
// host's picture inside the chosen mode.
#include <cinttypes>
#include <cstdint>
#include <iterator>

#include "entry/log.h"
#include "modes/modes.h"
#include "sis6326.h"

namespace lowscan {

namespace {

// The log line of each selector code (SELECTOR_CODES), in its order.
constexpr const char* SELECTOR_LINES[] = {
    "sis6326: use 15KHz\n", "sis6326: use 24KHz\n", "sis6326: use 31KHz\n",
    "sis6326: use 35KHz\n", "sis6326: use over31KHz\n",
};
static_assert(std::size(SELECTOR_LINES) == std::size(SELECTOR_CODES));

// Lowest two digits first; C++ division truncates toward zero, so a negative
// selector yields remainders of 0 or below, which match no code.
int32_t DecodeSelector(int selector, bool log) {
  int32_t mask = 0;
  for (int v = selector; v != 0; v /= 100) {
    const int digits = v % 100;
    for (size_t i = 0; i < std::size(SELECTOR_CODES); ++i) {
      if (digits == SELECTOR_CODES[i].code) {
        mask |= SELECTOR_CODES[i].lineClass;
        if (log) LOWSCAN_LOG("%s", SELECTOR_LINES[i]);
      }
    }
  }
  return mask;
}

// The classes the selection searches, from the settings in force.
int32_t SearchedClasses(const RequestedSize& size, bool log) {
  if (size.selector) return DecodeSelector(_gfx_width, log);
  return use24KHz == 1 ? (FREQ_15KHZ | FREQ_24KHZ) : FREQ_15KHZ;
}

bool IsEnd(const ModeListEntry& row) { return row.width == 0 || row.height == 0; }

// Rounds toward minus infinity to a multiple of the power of two `step`; on
// two's-complement values clearing the low bits does exactly that.
int64_t FloorTo(int64_t value, int64_t step) { return value & ~(step - 1); }

// C++20 conversion to a narrower signed type keeps the low bits.
int32_t Wrap32(int64_t value) { return static_cast<int32_t>(value); }

}  // namespace

RequestedSize RequestedModeSize() {
  RequestedSize r;
  if (_gfx_width == 0 && _gfx_height == 0) {
    r.width = gfx_display_columns;
    r.height = gfx_display_lines;
  } else if (_gfx_width >= MIN_REQUEST_WIDTH && _gfx_width <= MAX_REQUEST_WIDTH) {
    r.width = _gfx_width;
    r.height = _gfx_height;
  } else {
    r.width = gfx_display_columns;
    r.height = gfx_display_lines;
    r.selector = true;
  }
  return r;
}

int32_t selectorClasses(int selector) { return DecodeSelector(selector, false); }

const ModeListEntry* SelectMode() {
  LOWSCAN_LOG("sis6326: _gfx_width.... %d\n", _gfx_width);
  LOWSCAN_LOG("sis6326: _gfx_height... %d\n", _gfx_height);

  const RequestedSize size = RequestedModeSize();
  const int width = size.width;
  const int height = size.height;
  const int32_t mask = SearchedClasses(size, true);

  for (const ModeListEntry* row = SiS6326LIST; !IsEnd(*row); ++row) {
    if (row->width == width && row->height == height && (row->freqmask & mask)) return row;
  }
  LOWSCAN_LOG("sis6326: Unsupported %dx%d @ %dHz mode\n", width, height, 0);

  // Bounded by the host's picture, whatever size was asked for.
  for (const ModeListEntry* row = SiS6326AutoResolutionLIST; !IsEnd(*row); ++row) {
    if (row->width >= gfx_display_columns && row->height >= gfx_display_lines &&
        (row->freqmask & mask)) {
      LOWSCAN_LOG("sis6326: Using %" PRId32 "x%" PRId32 " @ %.2fHz\n", row->width, row->height,
                  row->misc->vfreq);
      return row;
    }
  }
  return nullptr;
}

ModeSelection chooseMode(const HostSettings& settings) {
  const HostSettings inForce = currentSettings();
  FILE* const log = errorlog;
  applySettings(settings);
  errorlog = nullptr;
  ModeSelection s;
  s.asked = RequestedModeSize();
  s.classes = SearchedClasses(s.asked, false);
  s.row = SelectMode();
  if (s.row) {
    s.reason = ModeSelection::Reason::Exact;
    for (const ModeListEntry& row : SiS6326AutoResolutionLIST)
      if (&row == s.row) s.reason = ModeSelection::Reason::Automatic;
  }
  errorlog = log;
  applySettings(inForce);
  return s;
}

// The centring offset is half the size difference, on a grid of 4 pixels and
// 1 line, with a dead band around zero. Differences and sums of two int32
// settings are exact in 64 bits; the stored offsets keep the low 32 bits.
void CalcOffset(const ModeMisc* misc) {
  const int64_t dx = static_cast<int64_t>(misc->width) - gfx_display_columns;
  const int64_t dy = static_cast<int64_t>(misc->height) - gfx_display_lines;
  const int64_t centreX = (dx >= -7 && dx <= 7) ? 0 : FloorTo(dx, 8) / 2;
  const int64_t centreY = (dy >= -1 && dy <= 1) ? 0 : FloorTo(dy, 2) / 2;

  // A centring that would place the start before the host's own start is dropped.
  const int64_t x = gfx_xoffset - centreX;
  const int64_t y = gfx_yoffset - centreY;
  xoffset = Wrap32(x >= 0 ? x : gfx_xoffset);
  yoffset = Wrap32(y >= 0 ? y : gfx_yoffset);
}

}  // namespace lowscan
