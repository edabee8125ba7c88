// The timing record's own rules, the one way refusals are written, and the
// words and numbers that modelines and monitor ranges share.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "monitor/numbers.h"
#include "timing/timing.h"

namespace lowscan {

int Refuse(char* error, size_t size, const char* format, ...) {
  if (error && size > 0) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(error, size, format, args);
    va_end(args);
  }
  return 0;
}

bool parseDecimal(std::string_view text, double& value) {
  char buf[64];
  if (text.empty() || text.size() >= sizeof buf ||
      text.find_first_not_of("0123456789.+-eE") != std::string_view::npos)
    return false;
  text.copy(buf, text.size());
  buf[text.size()] = '\0';
  errno = 0;
  char* end = nullptr;
  value = std::strtod(buf, &end);
  return errno == 0 && end == buf + text.size() && Finite(value);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

namespace {

// One direction of the raster: display end, sync start, sync end, total.
struct Axis {
  const char* name;  // "horizontal", "vertical"
  int display, syncStart, syncEnd, total;
};

int CheckAxis(const Axis& a, char* error, size_t size) {
  if (a.display <= 0) return Refuse(error, size, "%s display end %d: must be above 0", a.name, a.display);
  if (a.syncStart < a.display)
    return Refuse(error, size, "%s sync start %d: before the display end %d", a.name, a.syncStart, a.display);
  if (a.syncEnd <= a.syncStart)
    return Refuse(error, size, "%s sync end %d: not after the sync start %d", a.name, a.syncEnd, a.syncStart);
  if (a.total < a.syncEnd)
    return Refuse(error, size, "%s total %d: before the sync end %d", a.name, a.total, a.syncEnd);
  return 1;
}

}  // namespace

int CheckTimingOrder(const SiS6326Timing& t, char* error, size_t size) {
  // Before any comparison (see Finite), and not printed: not every printf
  // prints a NaN.
  if (!Finite(t.pixel_clock)) return Refuse(error, size, "pixel clock: not a finite number of MHz");
  if (!(t.pixel_clock > 0)) return Refuse(error, size, "pixel clock %g: must be above 0 MHz", t.pixel_clock);
  return CheckAxis({"horizontal", t.h_display, t.h_sync_start, t.h_sync_end, t.h_total}, error, size) &&
         CheckAxis({"vertical", t.v_display, t.v_sync_start, t.v_sync_end, t.v_total}, error, size);
}

}  // namespace lowscan
