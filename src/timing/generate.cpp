// Generating a mode for a picture size and refresh inside a monitor's range.
//
// The choices a careful calibrator makes by hand, in this order:
//
//  1. Refresh. The field rate asked for must lie in the range's field rates;
//     it is kept as the target and never traded for anything else.
//  2. Width. The CRT controller counts 8-pixel characters, so the width goes
//     up to the next whole character (nothing of the picture is cut).
//  3. Scan. Progressive when the height lies in the progressive line limits;
//     interlaced when it has more lines than the progressive maximum and no
//     more than the interlaced maximum (an odd height then goes up one line,
//     as both fields show the same number of lines); refused otherwise.
//  4. Line rate. A field of V lines at refresh R runs at V x R lines a
//     second, so the range's line rates allow whole V from ceil(min / R) to
//     floor(max / R). The vertical front porch, sync and back porch are the
//     range's milliseconds at that line rate, each at least one line. The
//     lowest V that holds the picture's lines and those porches is taken:
//     the line rate nearest the bottom of the range, where 15 kHz sets are
//     most at home, with the least stretched blanking. Lines beyond the
//     preferred porches are shared between front and back porch, which keeps
//     the picture centred. A height whose porches need a line rate above the
//     range is refused with the line rate it would need.
//  5. Horizontal. The range's front porch, sync and back porch give the
//     horizontal blanking time; the rest of the line period holds the width,
//     so the ideal total is width x period / (period - blanking), taken to
//     the nearest character. The pixel clock is then total x V x R.
//  6. Clock. The synthesizer's nearest setting (SiS6326_FitClock).
//  7. Tuning. The clock's small error moves the refresh. Horizontal totals a
//     few characters either side of the ideal, and the next two vertical
//     totals, each ask the fit for a different clock; every candidate whose
//     achieved line and field rates stay inside the range is scored by its
//     refresh error. Errors below INVISIBLE_HZ count as met (a frame slips
//     against the game less than once in hours), and among those the
//     candidate nearest the ideal totals wins; otherwise the smallest error.
//     The porches follow the candidate's clock: the range's times rounded to
//     characters, the total's difference from their sum shared between front
//     and back porch.
//
// Then the timing is built (SiS6326_BuildMode) and every compromise is said.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "monitor/numbers.h"
#include "sis6326_monitor.h"
#include "sis6326_timing.h"
#include "timing/timing.h"

namespace lowscan {

namespace {

constexpr int H_TUNE_CHARS = 4;    // horizontal totals tried either side of the ideal
constexpr int V_TUNE_LINES = 2;    // vertical totals tried above the lowest that fits
constexpr double INVISIBLE_HZ = 1e-4;
constexpr int MIN_PORCH = 1;       // characters or lines
// Far beyond what the chip's registers hold (the build refuses long before),
// small enough that no sum of them overflows.
constexpr int MAX_REQUEST = 1 << 16;

// One direction of the raster: characters, or lines of one field.
struct Axis {
  int display = 0, frontPorch = 0, sync = 0, backPorch = 0;
  int total() const { return display + frontPorch + sync + backPorch; }
  int blank() const { return frontPorch + sync + backPorch; }
};

// Halves up; every quantity rounded here is positive.
int nearest(double v) { return int(std::floor(v + 0.5)); }

int atLeastOne(double units) { return std::max(MIN_PORCH, nearest(units)); }

// The range's porches and sync in units (characters or lines) for a given
// total: each at least one, the difference to the total shared between the
// porches. False when the total is too short for them.
bool placePorches(Axis& a, int total, double frontUnits, double syncUnits, double backUnits) {
  a.frontPorch = atLeastOne(frontUnits);
  a.sync = atLeastOne(syncUnits);
  a.backPorch = atLeastOne(backUnits);
  const int extra = total - a.total();
  a.frontPorch += extra / 2;
  a.backPorch += extra - extra / 2;
  return a.frontPorch >= MIN_PORCH && a.backPorch >= MIN_PORCH;
}

// The vertical porches at line rate f, in lines.
struct VerticalTimes {
  double front, sync, back;
};
VerticalTimes linesAt(const SiS6326MonitorRange& m, double lineRateHz) {
  return {m.vfront_porch_ms * lineRateHz / 1000, m.vsync_pulse_ms * lineRateHz / 1000,
          m.vback_porch_ms * lineRateHz / 1000};
}

int preferredBlankLines(const SiS6326MonitorRange& m, double lineRateHz) {
  const VerticalTimes t = linesAt(m, lineRateHz);
  return atLeastOne(t.front) + atLeastOne(t.sync) + atLeastOne(t.back);
}

struct Candidate {
  bool found = false;
  Axis h, v;  // characters; lines of one field
  double clockWanted = 0;
  SiS6326Clock clock{};
  double lineRate = 0, refresh = 0, error = 0;
  int distance = 0;  // characters and lines away from the ideal totals

  double score() const { return std::max(std::fabs(error), INVISIBLE_HZ); }
  bool betterThan(const Candidate& o) const {
    if (!o.found) return true;
    if (score() != o.score()) return score() < o.score();
    if (distance != o.distance) return distance < o.distance;
    return std::fabs(error) < std::fabs(o.error);
  }
};

class Notes {
 public:
  explicit Notes(SiS6326Generated& g) : g_(g) {}
  [[gnu::format(printf, 3, 4)]] void add(unsigned bit, const char* format, ...) {
    g_.compromises |= bit;
    if (g_.note_count >= SIS6326_GENERATED_NOTES) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_.notes[g_.note_count++], SIS6326_GENERATED_NOTE_SIZE, format, args);
    va_end(args);
  }

 private:
  SiS6326Generated& g_;
};

bool inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

class Generator {
 public:
  Generator(int width, int height, double refresh, const SiS6326MonitorRange& m, double tolerancePercent,
            char* error, size_t size)
      : width_(width), height_(height), refresh_(refresh), m_(m), error_(error), size_(size) {
    const double t = LimitedTolerance(tolerancePercent) / 100;
    hMin_ = m.hfreq_min_hz * (1 - t);
    hMax_ = m.hfreq_max_hz * (1 + t);
    vMin_ = m.vfreq_min_hz * (1 - t);
    vMax_ = m.vfreq_max_hz * (1 + t);
  }

  int run(SiS6326Generated& out) {
    if (width_ < 1) return Refuse(error_, size_, "width %d: must be at least 1 pixel", width_);
    if (height_ < 1) return Refuse(error_, size_, "height %d: must be at least 1 line", height_);
    if (width_ > MAX_REQUEST) return Refuse(error_, size_, "width %d: above %d pixels", width_, MAX_REQUEST);
    if (height_ > MAX_REQUEST) return Refuse(error_, size_, "height %d: above %d lines", height_, MAX_REQUEST);
    if (!Finite(refresh_)) return Refuse(error_, size_, "refresh: not a finite number of Hz");
    if (!(refresh_ > 0)) return Refuse(error_, size_, "refresh %g Hz: must be above 0", refresh_);
    if (refresh_ < vMin_)
      return Refuse(error_, size_, "refresh %.4f Hz: below the monitor's lowest field rate %.2f Hz", refresh_,
                    vMin_);
    if (refresh_ > vMax_)
      return Refuse(error_, size_, "refresh %.4f Hz: above the monitor's highest field rate %.2f Hz", refresh_,
                    vMax_);
    if (!chooseScan() || !chooseLowestTotal()) return 0;
    const Candidate best = tune();
    if (!best.found) return 0;  // tune() said why
    return finish(best, out);
  }

 private:
  int width_, height_;
  double refresh_;
  const SiS6326MonitorRange& m_;
  char* error_;
  size_t size_;
  double hMin_, hMax_, vMin_, vMax_;  // the range's rates, widened by the tolerance

  int chars_ = 0;        // width in characters
  int lines_ = 0;        // visible lines per frame
  bool interlace_ = false;
  int fieldLines_ = 0;
  int lowestTotal_ = 0;  // lines a field: the lowest total that fits
  int highestTotal_ = 0;
  char fitRefusal_[SIS6326_TIMING_ERROR_SIZE] = "";

  bool chooseScan() {
    chars_ = (width_ + CHAR_PIXELS - 1) / CHAR_PIXELS;
    const int pMin = m_.progressive_lines_min, pMax = m_.progressive_lines_max;
    const int iMin = m_.interlaced_lines_min, iMax = m_.interlaced_lines_max;
    if (pMax > 0 && height_ >= pMin && height_ <= pMax) {
      lines_ = fieldLines_ = height_;
      return true;
    }
    if (pMax > 0 && height_ < pMin)
      return Refuse(error_, size_, "height %d: fewer lines than the monitor's progressive minimum %d", height_, pMin);
    if (iMax == 0)
      return Refuse(error_, size_,
                    "height %d: more lines than the monitor's progressive maximum %d, and it takes no interlaced "
                    "modes",
                    height_, pMax);
    // Both fields show the same number of lines.
    lines_ = height_ + height_ % 2;
    if (lines_ > iMax)
      return Refuse(error_, size_, "height %d: more lines than the monitor's interlaced maximum %d", height_, iMax);
    if (lines_ < iMin)
      return Refuse(error_, size_,
                    "height %d: more lines than the monitor's progressive maximum %d and fewer than its interlaced "
                    "minimum %d",
                    height_, pMax, iMin);
    interlace_ = true;
    fieldLines_ = lines_ / 2;
    return true;
  }

  bool fits(int total) const { return total - fieldLines_ >= preferredBlankLines(m_, total * refresh_); }

  bool chooseLowestTotal() {
    // Clamped only so that an absurd range cannot overflow the conversion.
    auto lines = [](double v) { return int(std::clamp(v, 0.0, double(MAX_REQUEST) * 16)); };
    const int lo = lines(std::ceil(hMin_ / refresh_));
    highestTotal_ = lines(std::floor(hMax_ / refresh_));
    if (lo > highestTotal_)
      return Refuse(error_, size_,
                    "refresh %.4f Hz: no whole number of lines a field gives a line rate inside %.2f-%.2f Hz",
                    refresh_, hMin_, hMax_);
    for (int total = std::max(lo, fieldLines_ + 3); total <= highestTotal_; ++total)
      if (fits(total)) {
        lowestTotal_ = total;
        return true;
      }
    // Nothing in the range: say what line rate the height would need. The
    // blanking grows with the line rate, so with blanking of a whole field or
    // more no line rate is enough.
    const double blankMs = m_.vfront_porch_ms + m_.vsync_pulse_ms + m_.vback_porch_ms;
    if (blankMs * refresh_ >= 1000)
      return Refuse(error_, size_, "refresh %.4f Hz: the monitor's %.3f ms of vertical blanking fill the field",
                    refresh_, blankMs);
    int needed = std::max(highestTotal_ + 1, fieldLines_ + 3);
    for (int tries = 0; !fits(needed) && tries < MAX_REQUEST; ++tries) ++needed;
    return Refuse(error_, size_,
                  "height %d%s at %.4f Hz: needs a line rate of at least %.2f Hz for the monitor's %.3f ms of "
                  "vertical blanking, above its highest %.2f Hz",
                  height_, interlace_ ? " interlaced" : "", refresh_, needed * refresh_, blankMs, hMax_);
  }

  // The ideal horizontal total in characters at this line rate.
  int idealChars(double lineRateHz) const {
    const double periodUs = 1e6 / lineRateHz;
    const double activeUs = periodUs - (m_.hfront_porch_us + m_.hsync_pulse_us + m_.hback_porch_us);
    if (activeUs <= 0) return 0;
    return nearest(chars_ * periodUs / activeUs);
  }

  Candidate tune() {
    Candidate best;
    const int lastTotal = std::min(highestTotal_, lowestTotal_ + V_TUNE_LINES);
    for (int vTotal = lowestTotal_; vTotal <= lastTotal; ++vTotal) {
      const double lineRate = vTotal * refresh_;
      const int ideal = idealChars(lineRate);
      if (ideal == 0) {
        Refuse(error_, size_, "horizontal blanking %.3f us: no shorter than a line at %.2f Hz",
               m_.hfront_porch_us + m_.hsync_pulse_us + m_.hback_porch_us, lineRate);
        return {};
      }
      for (int hTotal = ideal - H_TUNE_CHARS; hTotal <= ideal + H_TUNE_CHARS; ++hTotal) {
        Candidate c = evaluate(hTotal, vTotal);
        if (!c.found) continue;
        c.distance = std::abs(hTotal - ideal) + (vTotal - lowestTotal_);
        if (c.betterThan(best)) best = c;
      }
    }
    if (!best.found) {
      if (fitRefusal_[0])
        Refuse(error_, size_, "%s", fitRefusal_);
      else
        Refuse(error_, size_, "%dx%d at %.4f Hz: no clock the synthesizer makes keeps the line rate inside %.2f-%.2f Hz%s",
               chars_ * CHAR_PIXELS, lines_, refresh_, hMin_, hMax_,
               hMin_ == hMax_ ? " (a single line rate: allow a tolerance)" : "");
    }
    return best;
  }

  Candidate evaluate(int hTotal, int vTotal) {
    Candidate c;
    if (hTotal < chars_ + 3) return c;
    c.clockWanted = double(hTotal) * CHAR_PIXELS * vTotal * refresh_ / 1e6;
    if (!SiS6326_FitClock(c.clockWanted, &c.clock, fitRefusal_, sizeof fitRefusal_)) return c;
    c.lineRate = c.clock.mhz * 1e6 / (hTotal * CHAR_PIXELS);
    c.refresh = c.lineRate / vTotal;
    if (!inside(c.lineRate, hMin_, hMax_) || !inside(c.refresh, vMin_, vMax_))
      return c;
    const double charsPerUs = c.clock.mhz / CHAR_PIXELS;
    c.h.display = chars_;
    if (!placePorches(c.h, hTotal, m_.hfront_porch_us * charsPerUs, m_.hsync_pulse_us * charsPerUs,
                      m_.hback_porch_us * charsPerUs))
      return c;
    const VerticalTimes t = linesAt(m_, c.lineRate);
    c.v.display = fieldLines_;
    if (!placePorches(c.v, vTotal, t.front, t.sync, t.back)) return c;
    c.error = c.refresh - refresh_;
    c.found = true;
    return c;
  }

  SiS6326Timing timingOf(const Candidate& c) const {
    const int f = interlace_ ? 2 : 1;
    SiS6326Timing t{};
    t.pixel_clock = c.clockWanted;
    t.h_display = c.h.display * CHAR_PIXELS;
    t.h_sync_start = (c.h.display + c.h.frontPorch) * CHAR_PIXELS;
    t.h_sync_end = t.h_sync_start + c.h.sync * CHAR_PIXELS;
    t.h_total = c.h.total() * CHAR_PIXELS;
    t.v_display = c.v.display * f;
    t.v_sync_start = (c.v.display + c.v.frontPorch) * f;
    t.v_sync_end = t.v_sync_start + c.v.sync * f;
    t.v_total = c.v.total() * f + (interlace_ ? 1 : 0);  // 2N + 1 for N a field, as X counts it
    t.interlace = interlace_ ? 1 : 0;
    t.hsync_negative = m_.hsync_positive ? 0 : 1;
    t.vsync_negative = m_.vsync_positive ? 0 : 1;
    return t;
  }

  int finish(const Candidate& best, SiS6326Generated& out) {
    SiS6326Generated g{};
    const SiS6326Timing t = timingOf(best);
    if (!SiS6326_BuildMode(&t, &g.mode, error_, size_)) return 0;
    const SiS6326Timing& a = g.mode.achieved;
    const int fields = a.interlace ? 2 : 1;
    g.width = a.h_display;
    g.height = a.v_display;
    g.refresh_requested = refresh_;
    g.line_rate_requested = best.v.total() * refresh_;
    g.clock_requested = best.clockWanted;
    g.clock = a.pixel_clock;
    g.line_rate = a.pixel_clock * 1e6 / a.h_total;
    g.refresh = g.line_rate / (a.v_total / fields);  // the field total; an interlaced frame's is 2N + 1
    describe(best, g);
    out = g;
    return 1;
  }

  void describe(const Candidate& c, SiS6326Generated& g) const {
    Notes notes(g);
    if (g.width != width_)
      notes.add(SIS6326_GENERATED_WIDTH_ROUNDED, "width %d rounded up to %d, the %d-pixel character grid", width_,
                g.width, CHAR_PIXELS);
    if (g.height != height_)
      notes.add(SIS6326_GENERATED_HEIGHT_ROUNDED, "height %d rounded up to %d: both fields show the same lines",
                height_, g.height);
    if (interlace_)
      notes.add(SIS6326_GENERATED_INTERLACED, "interlaced: %d lines are more than the progressive maximum %d",
                lines_, m_.progressive_lines_max);
    const int preferredBlank = preferredBlankLines(m_, c.lineRate);
    if (c.v.blank() > preferredBlank)
      notes.add(SIS6326_GENERATED_VBLANK_STRETCHED,
                "vertical blanking stretched from %d to %d lines a field (front porch %d, sync %d, back porch %d) "
                "for a line rate of %.2f Hz inside %.2f-%.2f Hz",
                preferredBlank, c.v.blank(), c.v.frontPorch, c.v.sync, c.v.backPorch, g.line_rate, hMin_, hMax_);
    const double charsPerUs = g.clock / CHAR_PIXELS;
    if (std::fabs(c.h.frontPorch - m_.hfront_porch_us * charsPerUs) >= 1 ||
        std::fabs(c.h.backPorch - m_.hback_porch_us * charsPerUs) >= 1)
      notes.add(SIS6326_GENERATED_HBLANK_CHANGED,
                "horizontal porches front %.3f us and back %.3f us (the monitor prefers %.3f and %.3f us) in a "
                "total of %d pixels",
                c.h.frontPorch / charsPerUs, c.h.backPorch / charsPerUs, m_.hfront_porch_us, m_.hback_porch_us,
                c.h.total() * CHAR_PIXELS);
    const double off = g.refresh - refresh_;
    if (std::fabs(off) >= 0.5e-6)
      notes.add(SIS6326_GENERATED_REFRESH_OFF, "refresh off by %+.6f Hz: %.6f Hz for %.6f Hz", off, g.refresh,
                refresh_);
    else if (off != 0)  // six decimals would show it as +0.000000 or -0.000000
      notes.add(SIS6326_GENERATED_REFRESH_OFF, "refresh off by less than 0.000001 Hz from %.6f Hz", refresh_);
  }
};

}  // namespace

}  // namespace lowscan

extern "C" int SiS6326_GenerateMode(int width, int height, double refresh, const SiS6326MonitorRange* range,
                                    double tolerance_percent, SiS6326Generated* generated, char* error,
                                    size_t error_size) {
  if (!range || !generated) return lowscan::Refuse(error, error_size, "no monitor range or result given");
  lowscan::Generator g(width, height, refresh, *range, tolerance_percent, error, error_size);
  return g.run(*generated);
}
