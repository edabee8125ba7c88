// Generating a mode for a picture size and refresh for a monitor's range.
//
// Geometry first, refresh exact. The choices a careful calibrator makes by
// hand, in this order:
//
//  1. Refresh. The field rate asked for is the target when the range's field
//     rates (widened by the tolerance) take it; otherwise the nearest field
//     rate the range takes is, and that is said (or refused, when the caller
//     wants the exact refresh or nothing).
//  2. Width. The CRT controller counts 8-pixel characters, so the width goes
//     up to the next whole character (nothing of the picture is cut).
//  3. Scan. Progressive when the height lies in the progressive line limits;
//     interlaced when it lies in the interlaced ones (an odd height then goes
//     up one line, as both fields show the same number of lines). A height
//     between the two is cropped to the progressive maximum or letterboxed
//     into the interlaced minimum; one below the progressive minimum is scanned
//     twice (CR09's scan doubling) when twice its lines fit, else letterboxed
//     into the minimum.
//  4. Line rate. A field of V lines at refresh R runs at V x R lines a
//     second, so the range's line rates allow whole V from ceil(min / R) to
//     floor(max / R). The vertical front porch, sync and back porch are the
//     range's milliseconds at that line rate, each at least one line. The
//     lowest V that holds the picture's lines and those porches is the base:
//     the line rate nearest the bottom of the range, where 15 kHz sets are
//     most at home, with the least stretched blanking. Lines beyond the
//     preferred porches are shared between front and back porch, which keeps
//     the picture centred. A range whose line rate is a single point cannot be
//     met by any whole V and clock: there every V within POINT_SHARE of it is
//     tried, the two either side of the point first (step 6). The rates are
//     first held to the range as published, and only when nothing there works
//     to the widening of the tolerance.
//  5. Horizontal. The range's front porch, sync and back porch give the
//     horizontal blanking time; the rest of the line period holds the width,
//     so the ideal total is width x period / (period - blanking), in
//     characters (not a whole number). The totals tried keep the blanking
//     within the porch tuning (in characters) of the monitor's preference; a
//     total moves the blanking by the share of the line that is not blank, so
//     they lie within tuning x ideal / width of the ideal. The picture's width
//     on the tube stays the same from game to game. The blanking is shared
//     out in proportion to the preferred times, so that the porches and the
//     sync each keep close to theirs.
//  6. Clock and tuning. Each candidate (the base vertical total and up to
//     V_TUNE_LINES above it, each with its horizontal totals) asks the
//     synthesizer's fit for the clock that makes the target refresh. The
//     picture's width on the tube is its active time (the display end at
//     that clock) against the monitor's at the same line rate (the period
//     less the preferred blanking); a candidate keeps the picture within
//     WIDTH_SHARE of it, and the refresh within REFRESH_KEPT_HZ. Horizontal
//     and vertical totals are chosen together: a total one character longer
//     moves the width by a character's share of it (2 to 3 % for the
//     narrowest games), and a line more moves it by a fraction of that, so
//     only a few pairs keep the width, and the refresh decides among them.
//     One that keeps both wins; of those that do not, the one least beyond
//     the two limits, each counted in its own. Beside a single line rate the
//     two totals either side of it come first among equals; in a tolerance's
//     widening the totals nearest the range come before all. Errors below
//     INVISIBLE_HZ count as met (a frame slips against the game less than
//     once in hours), and so do two candidates of exactly the same refresh
//     (compared in whole numbers, not in rounded doubles); among those the
//     candidate nearest the ideal totals wins.
//     Totals the registers cannot hold are never candidates.
//
// Then the timing is built (SiS6326_BuildMode) and every compromise is said.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "monitor/numbers.h"
#include "sis6326_monitor.h"
#include "sis6326_timing.h"
#include "timing/timing.h"

namespace lowscan {

namespace {

constexpr int V_TUNE_LINES = 8;    // vertical totals tried above the base
constexpr double INVISIBLE_HZ = 1e-4;
// What a mode keeps: the picture's width on the tube within WIDTH_SHARE of the
// monitor's at the same line rate for each character of porch tuning (at
// least one), so that at the default every game lies within twice that of
// every other, and the refresh within REFRESH_KEPT_HZ of the target (a frame
// slips against the game's own timing less often than once in three minutes).
constexpr double WIDTH_SHARE = 0.01;
constexpr double REFRESH_KEPT_HZ = 0.005;
constexpr int MIN_PORCH = 1;       // characters or lines
constexpr double PREFERRED_SHARE = 0.9;  // of a porch's or the sync's preferred time
constexpr double POINT_SHARE = 0.005;    // how far from a single rate a mode may lie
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

// The vertical porches and sync in lines for a given total: each at least
// one, the difference to the total shared between the porches. False when
// the total is too short for them.
bool placeVertical(Axis& a, int total, double frontUnits, double syncUnits, double backUnits) {
  a.frontPorch = atLeastOne(frontUnits);
  a.sync = atLeastOne(syncUnits);
  a.backPorch = atLeastOne(backUnits);
  const int extra = total - a.total();
  a.frontPorch += extra / 2;
  a.backPorch += extra - extra / 2;
  return a.frontPorch >= MIN_PORCH && a.backPorch >= MIN_PORCH;
}

// The horizontal blanking of a total shared in proportion to the preferred
// times (in characters): each part starts at its nearest whole number, and
// the characters the total adds or takes go one at a time to the part left
// closest to (adding: furthest below) its preference. Only the porches grow;
// any part may give a character up, none below one.
bool placeHorizontal(Axis& a, int total, double frontUnits, double syncUnits, double backUnits) {
  int* part[3] = {&a.frontPorch, &a.sync, &a.backPorch};
  const double want[3] = {frontUnits, syncUnits, backUnits};
  for (int i = 0; i < 3; ++i) *part[i] = atLeastOne(want[i]);
  int extra = total - a.total();
  for (; extra > 0; --extra) {
    int best = 0;
    for (int i : {0, 2})
      if ((*part[i] + 1) / want[i] < (*part[best] + 1) / want[best]) best = i;
    ++*part[best];
  }
  for (; extra < 0; ++extra) {
    int best = -1;
    for (int i = 0; i < 3; ++i)
      if (*part[i] > MIN_PORCH && (best < 0 || (*part[i] - 1) / want[i] > (*part[best] - 1) / want[best]))
        best = i;
    if (best < 0) return false;
    --*part[best];
  }
  return true;
}

struct VerticalTimes {
  double front, sync, back;
};

struct Candidate {
  bool found = false;
  Axis h, v;  // characters; lines of one field (the picture's, when doubled)
  double clockWanted = 0;
  SiS6326Clock clock{};
  double lineRate = 0, refresh = 0, error = 0;
  double distance = 0;  // characters and lines away from the ideal totals
  // The active time (the display end at the clock) against the monitor's at
  // this line rate (the line period less the preferred blanking), less one.
  double width = 0;
  double widthKept = WIDTH_SHARE;  // the share of it a keeping candidate stays within
  // Beside a single line rate: 0 for the two vertical totals either side of
  // it, 1 for the others of the window.
  int aim = 0;
  // In a tolerance's widening: how many lines of the field rate the line rate
  // lies outside the range as published. The least first.
  int outside = 0;
  // The refresh as a fraction of whole numbers, the crystal and the
  // character's pixels left out: what two candidates compare exactly.
  int64_t refreshNumerator = 0, refreshDenominator = 1;

  double score() const { return std::max(std::fabs(error), INVISIBLE_HZ); }
  // How far beyond the width and refresh it keeps the candidate lies, each
  // counted in its own limit: 1 or less keeps both.
  double excess() const { return std::max(std::fabs(width) / widthKept, std::fabs(error) / REFRESH_KEPT_HZ); }
  bool keeps() const { return excess() <= 1; }
  bool sameRefresh(const Candidate& o) const {
    return refreshNumerator * o.refreshDenominator == o.refreshNumerator * refreshDenominator;
  }
  // In a tolerance's widening the least widening first. Then one that keeps
  // the width and the refresh; of two that do not, the one less beyond them;
  // then beside a single rate the totals next to it; then the refresh nearest
  // the target.
  bool betterThan(const Candidate& o) const {
    if (!o.found) return true;
    if (outside != o.outside) return outside < o.outside;
    if (keeps() != o.keeps()) return keeps();
    if (!keeps() && excess() != o.excess()) return excess() < o.excess();
    if (aim != o.aim) return aim < o.aim;
    if (!sameRefresh(o) && score() != o.score()) return score() < o.score();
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

// The kinds of scan, in the order a monitor of several ranges prefers them.
enum class Shape { Progressive, Interlaced, Doubled, Cropped, Letterboxed };

// The rates a mode may take, and what it aims at inside them.
struct Window {
  double hLo, hHi, vLo, vHi;
  double hPoint;   // a single line rate aimed at, else 0
  bool widened;    // outside the published range (single rate or tolerance)
};

double tolerance(const SiS6326GenerateOptions& o) { return LimitedTolerance(o.tolerance_percent) / 100; }

class Generator {
 public:
  Generator(int width, int height, double refresh, const SiS6326MonitorRange& m, const SiS6326GenerateOptions& o,
            char* error, size_t size)
      : width_(o.rotate ? height : width),
        height_(o.rotate ? width : height),
        refresh_(refresh),
        m_(m),
        o_(o),
        tuning_(std::clamp(o.porch_tuning, 0, SIS6326_PORCH_TUNING_MAX)),
        error_(error),
        size_(size) {}

  int run(SiS6326Generated& out) {
    if (width_ < 1) return Refuse(error_, size_, "width %d: must be at least 1 pixel", width_);
    if (height_ < 1) return Refuse(error_, size_, "height %d: must be at least 1 line", height_);
    if (width_ > MAX_REQUEST) return Refuse(error_, size_, "width %d: above %d pixels", width_, MAX_REQUEST);
    if (height_ > MAX_REQUEST) return Refuse(error_, size_, "height %d: above %d lines", height_, MAX_REQUEST);
    if (!Finite(refresh_)) return Refuse(error_, size_, "refresh: not a finite number of Hz");
    if (!(refresh_ > 0)) return Refuse(error_, size_, "refresh %g Hz: must be above 0", refresh_);
    if (!chooseRefresh() || !chooseScan()) return 0;
    Candidate best;
    for (const Window& w : windows()) {
      window_ = w;
      if (!chooseBase()) continue;
      best = tune();
      if (best.found) break;
    }
    if (!best.found) return Refuse(error_, size_, "%s", refusal_);
    return finish(best, out);
  }

  Shape shape() const { return shape_; }
  bool interlaced() const { return interlace_; }

 private:
  int width_, height_;
  double refresh_;
  const SiS6326MonitorRange& m_;
  const SiS6326GenerateOptions& o_;
  int tuning_;
  char* error_;
  size_t size_;

  double target_ = 0;           // the refresh aimed at
  const char* moved_ = nullptr;  // why the target is not the request
  Shape shape_ = Shape::Progressive;
  int chars_ = 0;        // width in characters
  int lines_ = 0;        // the mode's visible lines a frame
  bool interlace_ = false;
  int scale_ = 1;        // lines on the tube for each of the picture's: 2 when doubled
  int fieldLines_ = 0;   // the picture's lines a field
  Window window_{};
  int first_ = 0;        // lines a field: the lowest vertical total that fits the window
  int base_ = 0;         // the one the others are counted from
  int lastTotal_ = 0;
  // The first refusal of the tuning, or the reason nothing fits the range.
  char refusal_[SIS6326_TIMING_ERROR_SIZE] = "";
  bool refused_ = false;

  [[gnu::format(printf, 2, 3)]] void refuseOnce(const char* format, ...) {
    if (refused_) return;
    refused_ = true;
    va_list args;
    va_start(args, format);
    std::vsnprintf(refusal_, sizeof refusal_, format, args);
    va_end(args);
  }

  bool chooseRefresh() {
    const double t = tolerance(o_);
    const double lo = m_.vfreq_min_hz, hi = m_.vfreq_max_hz;
    const bool point = lo == hi;
    const double share = point ? std::max(t, POINT_SHARE) : t;
    target_ = refresh_;
    if (inside(refresh_, lo * (1 - share), hi * (1 + share))) {
      if (point) target_ = lo;  // a single field rate: aimed at, as near as the clock allows
      if (point && refresh_ != lo) moved_ = "the monitor's only field rate";
      return true;
    }
    const bool below = refresh_ < lo;
    if (o_.exact_refresh) {
      if (below)
        return Refuse(error_, size_, "refresh %.4f Hz: below the monitor's lowest field rate %.2f Hz", refresh_, lo);
      return Refuse(error_, size_, "refresh %.4f Hz: above the monitor's highest field rate %.2f Hz", refresh_, hi);
    }
    target_ = below ? lo : hi;
    moved_ = point ? "the monitor's only field rate"
             : below ? "the monitor's lowest field rate"
                     : "the monitor's highest field rate";
    return true;
  }

  // The shape of the scan: the mode's lines and how the picture's sit in them.
  bool chooseScan() {
    chars_ = (width_ + CHAR_PIXELS - 1) / CHAR_PIXELS;
    const int pMin = m_.progressive_lines_min, pMax = m_.progressive_lines_max;
    const int iMin = m_.interlaced_lines_min, iMax = m_.interlaced_lines_max;
    const int even = height_ + height_ % 2;  // both fields show the same number of lines
    auto progressive = [&](Shape s, int lines, int scale) {
      shape_ = s;
      lines_ = lines;
      fieldLines_ = lines;
      scale_ = scale;
      return true;
    };
    auto interlaced = [&](Shape s, int lines) {
      shape_ = s;
      lines_ = lines;
      interlace_ = true;
      fieldLines_ = lines / 2;
      return true;
    };
    if (pMax > 0 && height_ >= pMin && height_ <= pMax) return progressive(Shape::Progressive, height_, 1);
    if (iMax > 0 && even >= iMin && even <= iMax) return interlaced(Shape::Interlaced, even);
    if (pMax > 0 && height_ < pMin) {
      if (2 * height_ >= pMin && 2 * height_ <= pMax) return progressive(Shape::Doubled, height_, 2);
      return progressive(Shape::Letterboxed, pMin, 1);
    }
    if (iMax > 0 && even > iMax)
      return Refuse(error_, size_, "height %d: more lines than the monitor's interlaced maximum %d", height_, iMax);
    if (pMax > 0 && iMax > 0 && height_ > pMax && even < iMin) {
      // Between the two: crop the picture or letterbox it.
      const bool keepsPicture = o_.picture_lines > 0 && o_.picture_lines <= pMax;
      const bool crop = o_.fallback == SIS6326_FALLBACK_CROP ||
                        (o_.fallback != SIS6326_FALLBACK_LETTERBOX && keepsPicture);
      if (crop) return progressive(Shape::Cropped, pMax, 1);
      return interlaced(Shape::Letterboxed, iMin);
    }
    if (pMax > 0 && iMax == 0)
      return Refuse(error_, size_,
                    "height %d: more lines than the monitor's progressive maximum %d, and it takes no interlaced "
                    "modes",
                    height_, pMax);
    if (pMax == 0 && iMax > 0 && even < iMin)
      return Refuse(error_, size_, "height %d: fewer lines than the monitor's interlaced minimum %d", height_, iMin);
    return Refuse(error_, size_, "height %d: the monitor takes no modes of that height", height_);
  }

  // The published range; beside a single line rate, its point; then the
  // tolerance's widening.
  int windowCount_ = 0;
  Window windows_[3]{};
  struct Windows {
    const Window* b;
    const Window* e;
    const Window* begin() const { return b; }
    const Window* end() const { return e; }
  };
  Windows windows() {
    const double t = tolerance(o_);
    const double hLo = m_.hfreq_min_hz, hHi = m_.hfreq_max_hz;
    double vLo = m_.vfreq_min_hz, vHi = m_.vfreq_max_hz;
    const bool vPoint = vLo == vHi;
    if (vPoint) vLo *= 1 - POINT_SHARE, vHi *= 1 + POINT_SHARE;
    if (hLo < hHi) windows_[windowCount_++] = {hLo, hHi, vLo, vHi, 0, vPoint};
    else windows_[windowCount_++] = {hLo * (1 - POINT_SHARE), hHi * (1 + POINT_SHARE), vLo, vHi, hLo, true};
    if (t > 0)
      windows_[windowCount_++] = {hLo * (1 - t), hHi * (1 + t), std::min(vLo, m_.vfreq_min_hz * (1 - t)),
                                  std::max(vHi, m_.vfreq_max_hz * (1 + t)), 0, true};
    return {windows_, windows_ + windowCount_};
  }

  double lineRateOf(int total) const { return double(total) * scale_ * target_; }

  VerticalTimes linesAt(double lineRateHz) const {
    // In the picture's lines: a doubled scan halves them, rounding up.
    const double k = lineRateHz / 1000 / scale_;
    return {m_.vfront_porch_ms * k, m_.vsync_pulse_ms * k, m_.vback_porch_ms * k};
  }

  int preferredBlankLines(double lineRateHz) const {
    const VerticalTimes t = linesAt(lineRateHz);
    return atLeastOne(t.front) + atLeastOne(t.sync) + atLeastOne(t.back);
  }

  bool fits(int total) const { return total - fieldLines_ >= preferredBlankLines(lineRateOf(total)); }

  bool chooseBase() {
    const Window& w = window_;
    // Clamped only so that an absurd range cannot overflow the conversion.
    auto lines = [](double v) { return int(std::clamp(v, 0.0, double(MAX_REQUEST) * 16)); };
    const int lo = lines(std::ceil(w.hLo / (scale_ * target_)));
    const int hi = lines(std::floor(w.hHi / (scale_ * target_)));
    if (lo > hi) {
      refuseOnce("refresh %.4f Hz: no whole number of lines a field gives a line rate inside %.2f-%.2f Hz%s",
                 target_, w.hLo, w.hHi, w.hPoint > 0 ? pointHint(w).c : "");
      return false;
    }
    int first = 0;
    for (int total = std::max(lo, fieldLines_ + 3); total <= hi; ++total)
      if (fits(total)) {
        first = total;
        break;
      }
    if (first == 0) {
      refuseNoRoom(hi);
      return false;
    }
    first_ = first;
    base_ = first;
    lastTotal_ = std::min(hi, first + V_TUNE_LINES);
    // Beside a single line rate every total of the window is tried; the
    // one nearest the point is the base.
    if (w.hPoint > 0) lastTotal_ = hi;
    return true;
  }

  struct Text {
    char c[96];
  };
  // What a single rate needs: the tolerance that takes the totals either side.
  Text pointHint(const Window& w) const {
    Text t{};
    const double per = scale_ * target_;
    const int below = int(std::floor(w.hPoint / per)), above = below + 1;
    const double share = std::min(w.hPoint - below * per, above * per - w.hPoint) / w.hPoint * 100;
    std::snprintf(t.c, sizeof t.c, " (a single line rate: the nearest total is %.2f %% from it, --tolerance %.2f takes it)",
                  share, std::ceil(share * 100) / 100);
    return t;
  }

  // Nothing in the window holds the picture and its blanking: say what line
  // rate the height would need. The blanking grows with the line rate, so
  // with blanking of a whole field or more no line rate is enough.
  void refuseNoRoom(int highest) {
    const double blankMs = m_.vfront_porch_ms + m_.vsync_pulse_ms + m_.vback_porch_ms;
    if (blankMs * target_ >= 1000) {
      refuseOnce("refresh %.4f Hz: the monitor's %.3f ms of vertical blanking fill the field", target_, blankMs);
      return;
    }
    int needed = std::max(highest + 1, fieldLines_ + 3);
    for (int tries = 0; !fits(needed) && tries < MAX_REQUEST; ++tries) ++needed;
    char hint[96] = "";
    if (window_.hPoint > 0)
      std::snprintf(hint, sizeof hint, " (a single line rate %.2f Hz: --tolerance %.2f takes it)", window_.hPoint,
                    std::ceil((lineRateOf(needed) / window_.hPoint - 1) * 1e4) / 100);
    refuseOnce("height %d%s at %.4f Hz: needs a line rate of at least %.2f Hz for the monitor's %.3f ms of "
               "vertical blanking, above its highest %.2f Hz%s",
               lines_, interlace_ ? " interlaced" : "", target_, lineRateOf(needed), blankMs, window_.hHi, hint);
  }

  // The ideal horizontal total in characters at this line rate (not a whole
  // number), or 0 when the blanking fills the line.
  double preferredBlankUs() const { return m_.hfront_porch_us + m_.hsync_pulse_us + m_.hback_porch_us; }

  double idealChars(double lineRateHz) const {
    const double periodUs = 1e6 / lineRateHz;
    const double activeUs = periodUs - preferredBlankUs();
    if (activeUs <= 0) return 0;
    return chars_ * periodUs / activeUs;
  }

  // Whole lines of the field rate the line rate lies beyond the range as
  // published: 0 inside it, 1 for the nearest total outside.
  int linesOutside(double lineRateHz) const {
    const double beyond = std::max({0.0, m_.hfreq_min_hz - lineRateHz, lineRateHz - m_.hfreq_max_hz});
    return int(std::ceil(beyond / (scale_ * target_)));
  }

  Candidate tune() {
    Candidate best;
    for (int vTotal = first_; vTotal <= lastTotal_; ++vTotal) {
      const double lineRate = lineRateOf(vTotal);
      const double ideal = idealChars(lineRate);
      if (ideal == 0) {
        refuseOnce("horizontal blanking %.3f us: no shorter than a line at %.2f Hz", preferredBlankUs(), lineRate);
        return {};
      }
      // Totals whose blanking lies within the tuning of the preference: a
      // total moves the blanking by its share of the line that is not blank.
      const double reach = tuning_ * ideal / chars_;
      int lo = tuning_ == 0 ? nearest(ideal) : int(std::ceil(ideal - reach));
      int hi = tuning_ == 0 ? nearest(ideal) : int(std::floor(ideal + reach));
      lo = std::max(lo, chars_ + 3);
      hi = std::max(hi, lo);
      const int outside = window_.widened && window_.hPoint == 0 ? linesOutside(lineRate) : 0;
      const double vOff = window_.hPoint > 0 ? std::fabs(lineRate - window_.hPoint) / (scale_ * target_)
                                             : double(vTotal - base_);
      for (int hTotal = lo; hTotal <= hi; ++hTotal) {
        Candidate c = evaluate(hTotal, vTotal);
        if (!c.found) continue;
        c.distance = std::fabs(hTotal - ideal) + vOff;
        if (window_.hPoint > 0) c.aim = std::fabs(lineRate - window_.hPoint) < scale_ * target_ ? 0 : 1;
        c.outside = outside;
        if (c.betterThan(best)) best = c;
      }
    }
    if (!best.found)
      refuseOnce("%dx%d at %.4f Hz: no clock the synthesizer makes keeps the line rate inside %.2f-%.2f Hz%s",
                 chars_ * CHAR_PIXELS, lines_, target_, window_.hLo, window_.hHi,
                 window_.hPoint > 0 ? pointHint(window_).c : "");
    return best;
  }

  Candidate evaluate(int hTotal, int vTotal) {
    Candidate c;
    c.clockWanted = double(hTotal) * CHAR_PIXELS * lineRateOf(vTotal) / 1e6;
    char why[SIS6326_TIMING_ERROR_SIZE];
    if (!SiS6326_FitClock(c.clockWanted, &c.clock, why, sizeof why)) {
      refuseOnce("%s", why);
      return c;
    }
    c.lineRate = c.clock.mhz * 1e6 / (hTotal * CHAR_PIXELS);
    c.refresh = c.lineRate / (double(vTotal) * scale_);
    if (!inside(c.lineRate, window_.hLo, window_.hHi) || !inside(c.refresh, window_.vLo, window_.vHi)) return c;
    const double charsPerUs = c.clock.mhz / CHAR_PIXELS;
    c.h.display = chars_;
    if (!placeHorizontal(c.h, hTotal, m_.hfront_porch_us * charsPerUs, m_.hsync_pulse_us * charsPerUs,
                         m_.hback_porch_us * charsPerUs))
      return c;
    const VerticalTimes t = linesAt(c.lineRate);
    c.v.display = fieldLines_;
    if (!placeVertical(c.v, vTotal, t.front, t.sync, t.back)) return c;
    // Totals and positions the registers cannot hold are no candidates.
    if (!CheckTimingRegisters(timingOf(c), why, sizeof why)) {
      refuseOnce("%s", why);
      return c;
    }
    c.error = c.refresh - target_;
    c.width = (chars_ / charsPerUs) / (1e6 / c.lineRate - preferredBlankUs()) - 1;
    c.widthKept = WIDTH_SHARE * std::max(tuning_, 1);
    const SiS6326Clock& k = c.clock;
    c.refreshNumerator = int64_t(k.numerator) * k.divider;
    c.refreshDenominator = int64_t(k.denominator) * k.postscaler * k.seqdivider * hTotal * vTotal * scale_;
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
    t.doublescan = scale_ == 2 ? 1 : 0;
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
    g.picture_width = width_;
    g.picture_height = height_;
    g.refresh_requested = refresh_;
    g.refresh_target = target_;
    g.line_rate_requested = lineRateOf(best.v.total());
    g.clock_requested = best.clockWanted;
    g.clock = a.pixel_clock;
    g.line_rate = a.pixel_clock * 1e6 / a.h_total;
    // The field total; an interlaced frame's is 2N + 1, a doubled one's twice the lines.
    g.refresh = g.line_rate / (a.v_total / fields * scale_);
    describe(best, g);
    out = g;
    return 1;
  }

  void describe(const Candidate& c, SiS6326Generated& g) const {
    Notes notes(g);
    const int pMax = m_.progressive_lines_max, pMin = m_.progressive_lines_min, iMin = m_.interlaced_lines_min;
    if (o_.rotate)
      notes.add(SIS6326_GENERATED_ROTATED, "rotated: the %dx%d picture on its side as %dx%d", height_, width_,
                width_, height_);
    if (g.width != width_)
      notes.add(SIS6326_GENERATED_WIDTH_ROUNDED, "width %d rounded up to %d, the %d-pixel character grid", width_,
                g.width, CHAR_PIXELS);
    if (shape_ == Shape::Interlaced && lines_ != height_)
      notes.add(SIS6326_GENERATED_HEIGHT_ROUNDED, "height %d rounded up to %d: both fields show the same lines",
                height_, lines_);
    if (interlace_ && shape_ == Shape::Interlaced)
      notes.add(SIS6326_GENERATED_INTERLACED, "interlaced: %d lines are more than the progressive maximum %d",
                lines_, pMax);
    if (shape_ == Shape::Doubled)
      notes.add(SIS6326_GENERATED_DOUBLESCAN,
                "line doubling: %d lines are fewer than the progressive minimum %d, so each is scanned twice (%d "
                "lines on the tube)",
                height_, pMin, 2 * height_);
    if (shape_ == Shape::Cropped) {
      const int lost = height_ - lines_;
      notes.add(SIS6326_GENERATED_CROPPED,
                "cropped to %d lines: %d are more than the progressive maximum %d and fewer than the interlaced "
                "minimum %d; %d lines lost above and %d below",
                lines_, height_, pMax, iMin, lost / 2, lost - lost / 2);
    }
    if (shape_ == Shape::Letterboxed) {
      const int border = lines_ - height_;
      if (interlace_) {
        notes.add(SIS6326_GENERATED_INTERLACED, "interlaced: %d lines are the interlaced minimum", lines_);
        notes.add(SIS6326_GENERATED_LETTERBOXED,
                  "letterboxed: %d lines are more than the progressive maximum %d and fewer than the interlaced "
                  "minimum %d; a border of %d lines above and %d below",
                  height_, pMax, iMin, border / 2, border - border / 2);
      } else {
        notes.add(SIS6326_GENERATED_LETTERBOXED,
                  "letterboxed: %d lines are fewer than the progressive minimum %d; a border of %d lines above "
                  "and %d below",
                  height_, pMin, border / 2, border - border / 2);
      }
    }
    if (moved_)
      notes.add(SIS6326_GENERATED_REFRESH_MOVED, "refresh %.4f Hz instead of %.4f Hz: %s", target_, refresh_, moved_);
    if (window_.widened) {
      const double lo = m_.hfreq_min_hz, hi = m_.hfreq_max_hz;
      const double off = g.line_rate < lo ? g.line_rate - lo : g.line_rate > hi ? g.line_rate - hi : 0;
      const double bound = off < 0 ? lo : hi;
      if (off != 0 && lo == hi)
        notes.add(SIS6326_GENERATED_RATE_NEAR,
                  "line rate %.2f Hz, %.3f %% from the monitor's single line rate %.2f Hz: no clock and whole "
                  "number of lines meet it exactly",
                  g.line_rate, std::fabs(off) / bound * 100, lo);
      else if (off != 0)
        notes.add(SIS6326_GENERATED_RATE_NEAR,
                  "line rate %.2f Hz, %.3f %% outside %.2f-%.2f Hz: within the tolerance, as nothing inside works",
                  g.line_rate, std::fabs(off) / bound * 100, lo, hi);
      else if (!inside(g.refresh, m_.vfreq_min_hz, m_.vfreq_max_hz))
        notes.add(SIS6326_GENERATED_RATE_NEAR, "field rate %.4f Hz beside the monitor's %.2f-%.2f Hz", g.refresh,
                  m_.vfreq_min_hz, m_.vfreq_max_hz);
    }
    const int preferredBlank = preferredBlankLines(c.lineRate);
    if (c.v.blank() > preferredBlank)
      notes.add(SIS6326_GENERATED_VBLANK_STRETCHED,
                "vertical blanking stretched from %d to %d lines a field (front porch %d, sync %d, back porch %d) "
                "for a line rate of %.2f Hz inside %.2f-%.2f Hz",
                preferredBlank, c.v.blank(), c.v.frontPorch, c.v.sync, c.v.backPorch, g.line_rate, window_.hLo,
                window_.hHi);
    const double charsPerUs = g.clock / CHAR_PIXELS;
    const double want[3] = {m_.hfront_porch_us, m_.hsync_pulse_us, m_.hback_porch_us};
    const int made[3] = {c.h.frontPorch, c.h.sync, c.h.backPorch};
    bool off = false;
    for (int i = 0; i < 3; ++i)
      off = off || made[i] < PREFERRED_SHARE * want[i] * charsPerUs || made[i] >= want[i] * charsPerUs + 1;
    if (off)
      notes.add(SIS6326_GENERATED_HBLANK_CHANGED,
                "horizontal porches front %.3f us, sync %.3f us and back %.3f us (the monitor prefers %.3f, %.3f "
                "and %.3f us) in a total of %d pixels",
                made[0] / charsPerUs, made[1] / charsPerUs, made[2] / charsPerUs, want[0], want[1], want[2],
                c.h.total() * CHAR_PIXELS);
    const double miss = g.refresh - target_;
    if (std::fabs(miss) >= 0.5e-6)
      notes.add(SIS6326_GENERATED_REFRESH_OFF, "refresh off by %+.6f Hz: %.6f Hz for %.6f Hz", miss, g.refresh,
                target_);
    else if (miss != 0)  // six decimals would show it as +0.000000 or -0.000000
      notes.add(SIS6326_GENERATED_REFRESH_OFF, "refresh off by less than 0.000001 Hz from %.6f Hz", target_);
  }
};

SiS6326GenerateOptions optionsOrDefaults(const SiS6326GenerateOptions* options) {
  SiS6326GenerateOptions o;
  SiS6326_DefaultGenerateOptions(&o);
  return options ? *options : o;
}

// The order a monitor of several ranges prefers: no fallback first, and
// among the fallbacks, too, progressive before interlaced.
int rank(Shape s, bool interlaced) {
  switch (s) {
    case Shape::Progressive:
      return 0;
    case Shape::Interlaced:
      return 1;
    case Shape::Doubled:
      return 2;
    default:
      return interlaced ? 4 : 3;
  }
}

}  // namespace

}  // namespace lowscan

extern "C" void SiS6326_DefaultGenerateOptions(SiS6326GenerateOptions* options) {
  if (!options) return;
  *options = SiS6326GenerateOptions{};
  options->porch_tuning = SIS6326_PORCH_TUNING_DEFAULT;
  options->fallback = SIS6326_FALLBACK_AUTO;
}

extern "C" int SiS6326_GenerateModeWith(int width, int height, double refresh, const SiS6326MonitorRange* range,
                                        const SiS6326GenerateOptions* options, SiS6326Generated* generated,
                                        char* error, size_t error_size) {
  if (!range || !generated) return lowscan::Refuse(error, error_size, "no monitor range or result given");
  const SiS6326GenerateOptions o = lowscan::optionsOrDefaults(options);
  lowscan::Generator g(width, height, refresh, *range, o, error, error_size);
  return g.run(*generated);
}

extern "C" int SiS6326_GenerateMode(int width, int height, double refresh, const SiS6326MonitorRange* range,
                                    double tolerance_percent, SiS6326Generated* generated, char* error,
                                    size_t error_size) {
  SiS6326GenerateOptions o;
  SiS6326_DefaultGenerateOptions(&o);
  o.tolerance_percent = tolerance_percent;
  return SiS6326_GenerateModeWith(width, height, refresh, range, &o, generated, error, error_size);
}

extern "C" int SiS6326_GenerateModeForMonitor(int width, int height, double refresh, const SiS6326Monitor* monitor,
                                              const SiS6326GenerateOptions* options, SiS6326Generated* generated,
                                              char* error, size_t error_size) {
  using namespace lowscan;
  if (!monitor || !generated) return Refuse(error, error_size, "no monitor or result given");
  const int count = std::clamp(monitor->count, 0, SIS6326_MONITOR_MAX_RANGES);
  if (count == 0) return Refuse(error, error_size, "the monitor has no ranges");
  const SiS6326GenerateOptions o = optionsOrDefaults(options);
  // Ranked: the scan's fallback, a widening of the rates, then the refresh's distance from the request.
  struct Best {
    bool found = false;
    int shape = 0, widened = 0;
    double moved = 0;
  } best;
  SiS6326Generated candidate;
  char reasons[SIS6326_TIMING_ERROR_SIZE] = "";
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    Generator g(width, height, refresh, monitor->range[i], o, why, sizeof why);
    if (!g.run(candidate)) {
      if (used < sizeof reasons) {
        const int n = count == 1 ? std::snprintf(reasons, sizeof reasons, "%s", why)
                                 : std::snprintf(reasons + used, sizeof reasons - used, "%srange %d: %s",
                                                 used ? "; " : "", i + 1, why);
        if (n > 0) used += size_t(n);
      }
      continue;
    }
    const Best b{true, rank(g.shape(), g.interlaced()), (candidate.compromises & SIS6326_GENERATED_RATE_NEAR) ? 1 : 0,
                 std::fabs(candidate.refresh_target - candidate.refresh_requested)};
    const bool better = !best.found || b.shape < best.shape ||
                        (b.shape == best.shape && (b.widened < best.widened ||
                                                   (b.widened == best.widened && b.moved < best.moved)));
    if (!better) continue;
    best = b;
    candidate.range = i;
    *generated = candidate;
  }
  if (!best.found) return Refuse(error, error_size, "%s", reasons);
  return 1;
}
