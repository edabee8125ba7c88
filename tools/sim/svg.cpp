#include "sim/svg.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <vector>

namespace lowscan::tool {

namespace {

constexpr double WIDTH = 960;
constexpr double LEFT = 40;
constexpr double BAR_WIDTH = 880;
constexpr double BAR_HEIGHT = 30;
constexpr double LABEL_ROW = 14;
constexpr double CHAR_WIDTH = 6.5;  // of the 11 px label font, for spacing labels apart
// A tube is 4:3, whatever the counts.
constexpr double RASTER_WIDTH = 640;
constexpr double RASTER_HEIGHT = 480;

std::string num(double v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string fixed(const char* fmt, double v) {
  char buf[48];
  snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

class Svg {
 public:
  std::string text;

  void rect(double x, double y, double w, double h, const std::string& cls,
            const std::string& extra = "") {
    if (w <= 0 || h <= 0) return;
    text += "<rect class=\"" + cls + "\" x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) +
            "\" height=\"" + num(h) + "\"" + extra + "/>\n";
  }
  void line(double x1, double y1, double x2, double y2, const std::string& cls) {
    text += "<line class=\"" + cls + "\" x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) +
            "\" y2=\"" + num(y2) + "\"/>\n";
  }
  void label(double x, double y, const std::string& s, const std::string& cls = "label",
             const char* anchor = "start") {
    text += "<text class=\"" + cls + "\" x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" +
            anchor + "\">" + escape(s) + "</text>\n";
  }
  void open(const std::string& id, const std::string& title) {
    text += "<g id=\"" + id + "\">\n<title>" + escape(title) + "</title>\n";
  }
  void close() { text += "</g>\n"; }
};

struct Segment {
  const char* cls;
  const char* name;
  double from, to;
};

// A labelled position under a bar: a boundary of two parts, or an edge of
// the blanking interval.
struct Tick {
  double at;
  bool blank;  // a blanking edge, drawn and labelled as the bracket above
};

// One period (a line or a field) as a bar of its four parts, the blanking
// interval bracketed above it, and each boundary's position and time below
// it: one row of labels in the order of the ticks, each joined to its tick
// by a leader where it had to move aside. Returns the bottom of what it drew.
struct Period {
  const char* id;
  std::string heading;
  std::vector<Segment> parts;
  int total;
  int blankStart, blankEnd;
  const char* unit;                      // of the counts: "px", "lines"
  std::function<std::string(double)> time;  // a count's time, with its unit
  // Centring: the shift asked for and the one applied; the sync sat
  // `applied` earlier before it.
  int asked = 0, applied = 0;
  // The monitor's preferred front porch, sync and back porch, laid from the
  // end of the active part, and what they are in words.
  std::vector<Segment> preferred;
  std::string preferredText;
};

std::string count(double v) {
  return v == std::floor(v) ? std::to_string(long(v)) : num(v);
}

// Centres for labels of the given widths, one row, in the order of their
// ticks: each run of labels that would overlap is packed side by side and
// centred on its ticks, runs that then touch are merged, and the row is kept
// within [lo, hi].
std::vector<double> orderedLabels(const std::vector<double>& at, const std::vector<double>& width, double lo,
                                  double hi) {
  const double gap = CHAR_WIDTH;
  struct Run {
    size_t first, last;  // labels first..last
    double left;         // left edge of the packed run
  };
  auto span = [&](const Run& r) {
    double w = 0;
    for (size_t i = r.first; i <= r.last; ++i) w += width[i] + (i > r.first ? gap : 0);
    return w;
  };
  auto place = [&](Run& r) {
    double packed = 0, mean = 0;
    for (size_t i = r.first; i <= r.last; ++i) {
      mean += at[i] - (packed + width[i] / 2);  // the left edge that puts label i on its tick
      packed += width[i] + gap;
    }
    r.left = std::clamp(mean / double(r.last - r.first + 1), lo, std::max(lo, hi - span(r)));
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < at.size(); ++i) {
    runs.push_back({i, i, 0});
    place(runs.back());
    while (runs.size() > 1) {
      Run& a = runs[runs.size() - 2];
      const Run& b = runs.back();
      if (a.left + span(a) + gap <= b.left) break;
      a.last = b.last;
      runs.pop_back();
      place(runs.back());
    }
  }
  std::vector<double> centre(at.size());
  for (const Run& r : runs) {
    double x = r.left;
    for (size_t i = r.first; i <= r.last; ++i) {
      centre[i] = x + width[i] / 2;
      x += width[i] + gap;
    }
  }
  return centre;
}

// The monitor's preferred porches and pulse as counts, from the end of the
// active part: times times counts per unit of time (px per µs, lines per ms).
std::vector<Segment> preferredParts(int activeEnd, double perUnit, double front, double sync, double back) {
  const double a = activeEnd, b = a + front * perUnit, c = b + sync * perUnit, d = c + back * perUnit;
  return {{"front-porch", "front porch", a, b}, {"sync", "sync", b, c}, {"back-porch", "back porch", c, d}};
}

double timingBar(Svg& svg, double top, const Period& period, double offsetPx = 0) {
  const double scale = BAR_WIDTH / period.total;
  const double left = LEFT + offsetPx;
  auto x = [&](double p) { return left + std::clamp(p, 0.0, double(period.total)) * scale; };

  svg.open(period.id, period.heading);
  svg.label(LEFT, top, period.heading, "heading");
  const double bar = top + 26;
  const double bracket = bar - 7;
  const int bs = period.blankStart, be = period.blankEnd;
  svg.line(x(bs), bracket, x(be), bracket, "blanking");
  svg.line(x(bs), bracket, x(bs), bar + BAR_HEIGHT, "blanking");
  svg.line(x(be), bracket, x(be), bar + BAR_HEIGHT, "blanking");
  const std::string blanking = "blanking " + std::to_string(bs) + "-" + std::to_string(be) + " (" +
                               std::to_string(be - bs) + " " + period.unit + ")";
  svg.label(std::min(x(bs), LEFT + BAR_WIDTH - blanking.size() * CHAR_WIDTH), bracket - 4, blanking);
  for (const Segment& s : period.parts)
    svg.rect(x(s.from), bar, x(s.to) - x(s.from), BAR_HEIGHT, s.cls,
             " data-from=\"" + count(s.from) + "\" data-to=\"" + count(s.to) + "\"");
  const Segment* sync = nullptr;
  for (const Segment& s : period.parts)
    if (std::string(s.cls) == "sync") sync = &s;
  if (sync && period.applied != 0)
    svg.rect(x(sync->from - period.applied), bar, x(sync->to - period.applied) - x(sync->from - period.applied),
             BAR_HEIGHT, "sync-before",
             " data-from=\"" + count(sync->from - period.applied) + "\" data-to=\"" +
                 count(sync->to - period.applied) + "\"");
  double under = bar + BAR_HEIGHT;  // where the ticks start
  if (!period.preferred.empty()) {
    for (const Segment& s : period.preferred)
      svg.rect(x(s.from), under + 3, x(s.to) - x(s.from), 10, std::string("preferred ") + s.cls,
               " data-from=\"" + num(s.from) + "\" data-to=\"" + num(s.to) + "\"");
    under += 15;
  }

  std::vector<Tick> ticks{{0, false}};
  for (const Segment& s : period.parts) ticks.push_back({s.to, false});
  ticks.push_back({double(bs), true});
  ticks.push_back({double(be), true});
  std::stable_sort(ticks.begin(), ticks.end(), [](const Tick& a, const Tick& b) { return a.at < b.at; });
  std::vector<std::string> first, second;
  std::vector<double> width, at;
  for (const Tick& t : ticks) {
    first.push_back((t.blank ? std::string(t.at == bs ? "blank start " : "blank end ") : "") + count(t.at));
    second.push_back(period.time(t.at));
    width.push_back(std::max(first.back().size(), second.back().size()) * CHAR_WIDTH);
    at.push_back(x(t.at));
  }
  const std::vector<double> centre = orderedLabels(at, width, LEFT - 30, LEFT + BAR_WIDTH + 30);
  const double row = under + 24;
  for (size_t i = 0; i < ticks.size(); ++i) {
    const std::string cls = ticks[i].blank ? "blank-tick" : "tick";
    const double tx = x(ticks[i].at);
    svg.line(tx, under, tx, under + 4, cls);
    svg.line(tx, under + 4, centre[i], row - 11, cls);
    svg.label(centre[i], row, first[i], ticks[i].blank ? "position blank-position" : "position", "middle");
    svg.label(centre[i], row + 12, second[i], ticks[i].blank ? "position blank-position" : "position", "middle");
  }
  const double legend = row + 34;
  double lx = LEFT;
  for (const Segment& s : period.parts) {
    if (s.to <= s.from) continue;  // not drawn, so not listed
    const std::string text =
        std::string(s.name) + " " + count(s.to - s.from) + " " + period.unit + ", " + period.time(s.to - s.from);
    svg.rect(lx, legend - 9, 10, 10, std::string(s.cls) + " swatch");
    svg.label(lx + 14, legend, text);
    lx += 14 + text.size() * CHAR_WIDTH + 16;
  }
  double bottom = legend;
  if (sync && (period.asked != 0 || period.applied != 0)) {
    bottom += 18;
    svg.rect(LEFT, bottom - 9, 10, 10, "sync-before swatch");
    svg.label(LEFT + 14, bottom,
              "centring: sync before " + count(sync->from - period.applied) + "-" + count(sync->to - period.applied) +
                  ", after " + count(sync->from) + "-" + count(sync->to) + " " + period.unit + " (asked " +
                  std::to_string(period.asked) + ", applied " + std::to_string(period.applied) + ")",
              "centring-label");
  }
  if (!period.preferred.empty()) {
    bottom += 18;
    svg.rect(LEFT, bottom - 9, 10, 10, "preferred sync swatch");
    svg.label(LEFT + 14, bottom, period.preferredText, "preferred-label");
  }
  svg.close();
  return bottom + 6;
}

// Positions on the raster count from the end of sync, where the monitor's
// deflection starts a line or a field.
struct Axis {
  int total;
  int origin;
  double length;  // drawn size
  double at(int p) const {
    int q = (p - origin) % total;
    if (q < 0) q += total;
    return q * length / total;
  }
  // [from, to) as one or two drawn pieces, split where it wraps.
  std::vector<std::pair<double, double>> span(int from, int to) const {
    if (to - from >= total) return {{0, length}};
    if (to <= from) return {};
    const double a = at(from);
    const double b = a + (to - from) * length / total;
    if (b <= length) return {{a, b}};
    return {{a, length}, {0, b - length}};
  }
};

// Whether some of the positions past the active area's end lie outside the
// blanking window [blankStart, blankEnd) taken modulo total: a border the
// monitor shows in the border colour.
bool hasBorder(int activeEnd, int total, int blankStart, int blankEnd) {
  if (total <= 0) return false;
  const int length = blankEnd - blankStart;
  for (int q = activeEnd; q < total; ++q) {
    int d = (q - blankStart) % total;
    if (d < 0) d += total;
    if (length <= 0 || d >= length) return true;
  }
  return false;
}

// Returns the bottom of what it drew.
double raster(Svg& svg, double top, const Signal& s, const Placement& p, const SvgNotes& notes) {
  const ModelTiming& t = s.chip;
  const Axis h{t.hTotal, t.hSyncEnd, RASTER_WIDTH};
  const Axis v{t.vTotal, t.vSyncEnd, RASTER_HEIGHT};
  const double x0 = LEFT, y0 = top + (t.interlaced ? 54 : 40);

  svg.open("raster", "the scan area as the monitor traces it");
  svg.label(LEFT, top,
            t.interlaced ? "Raster as the monitor scans it (field 1 of 2)" : "Raster as the monitor scans it (one field)",
            "heading");
  svg.label(LEFT, top + 18,
            "each line starts where horizontal sync ends, each field where vertical sync ends; "
            "centring moves the syncs and with them the picture",
            "label");
  if (t.interlaced)
    svg.label(LEFT, top + 32,
              "field 2's vertical sync comes half a line later, so its lines fall half a line higher, between "
              "these",
              "label interlace-label");
  svg.rect(x0, y0, RASTER_WIDTH, RASTER_HEIGHT, "scan");
  for (auto [a, b] : h.span(t.hBlankStart, t.hBlankEnd)) svg.rect(x0 + a, y0, b - a, RASTER_HEIGHT, "blank");
  for (auto [a, b] : v.span(t.vBlankStart, t.vBlankEnd)) svg.rect(x0, y0 + a, RASTER_WIDTH, b - a, "blank");
  for (auto [a, b] : h.span(0, t.hDispEnd))
    for (auto [c, d] : v.span(0, t.vDispEnd)) svg.rect(x0 + a, y0 + c, b - a, d - c, "active");
  for (auto [a, b] : h.span(t.hSyncStart, t.hSyncEnd)) svg.rect(x0 + a, y0, b - a, RASTER_HEIGHT, "hsync");
  for (auto [a, b] : v.span(t.vSyncStart, t.vSyncEnd)) svg.rect(x0, y0 + a, RASTER_WIDTH, b - a, "vsync");
  // Before centring the syncs, and with them the start of each line and
  // field, sat `applied` earlier: the active area was that much further on.
  const Centring* c = notes.centring;
  const bool moved = c && (c->appliedX != 0 || c->appliedY != 0);
  if (moved) {
    const Axis hb{t.hTotal, t.hSyncEnd - c->appliedX, RASTER_WIDTH};
    const Axis vb{t.vTotal, t.vSyncEnd - c->appliedY, RASTER_HEIGHT};
    for (auto [a, b] : hb.span(0, t.hDispEnd))
      for (auto [e, f] : vb.span(0, t.vDispEnd)) svg.rect(x0 + a, y0 + e, b - a, f - e, "active-before");
  }

  // What the legend lists: only what is drawn.
  std::vector<std::pair<std::string, std::string>> legend{{"active", "active area"}};
  if (!h.span(t.hBlankStart, t.hBlankEnd).empty() || !v.span(t.vBlankStart, t.vBlankEnd).empty())
    legend.emplace_back("blank", "blanking");
  if (hasBorder(t.hDispEnd, t.hTotal, t.hBlankStart, t.hBlankEnd) ||
      hasBorder(t.vDispEnd, t.vTotal, t.vBlankStart, t.vBlankEnd))
    legend.emplace_back("scan", "border (not blanked)");
  if (t.hSyncEnd > t.hSyncStart)
    legend.emplace_back("hsync", "horizontal sync " + std::to_string(t.hSyncStart) + "-" + std::to_string(t.hSyncEnd) + " px");
  if (t.vSyncEnd > t.vSyncStart)
    legend.emplace_back("vsync", "vertical sync " + std::to_string(t.vSyncStart) + "-" + std::to_string(t.vSyncEnd) + " lines");
  if (moved) legend.emplace_back("active-before", "active area before centring");

  // The host's picture, cut to the active area: frame lines become field lines.
  if (p.columns > 0 && p.lines > 0 && p.resolved) {
    const int left = std::max(p.screenX, 0), right = std::min(p.screenX + p.columns, t.hDispEnd);
    const int firstLine = std::max(p.screenY, 0) / s.fields;
    const int lastLine = std::min(p.screenY + p.lines, s.frameLines()) / s.fields;
    if (left < right && firstLine < lastLine) {
      const double px = x0 + h.at(left), py = y0 + v.at(firstLine);
      svg.rect(px, py, (right - left) * RASTER_WIDTH / t.hTotal, (lastLine - firstLine) * RASTER_HEIGHT / t.vTotal,
               "picture");
      svg.label(px + 4, py + 14, "host picture " + std::to_string(p.columns) + "x" + std::to_string(p.lines), "label");
      legend.emplace_back("picture", "host picture");
    }
    // What the active area cuts off, hatched where it would have been (as
    // far as the raster reaches), and said in words.
    const int cutLeft = std::max(0, -p.screenX), cutRight = std::max(0, p.screenX + p.columns - t.hDispEnd);
    const int cutTop = std::max(0, -p.screenY), cutBottom = std::max(0, p.screenY + p.lines - s.frameLines());
    if (cutLeft || cutRight || cutTop || cutBottom) {
      const double sx = RASTER_WIDTH / t.hTotal, sy = RASTER_HEIGHT / t.vTotal;
      auto px = [&](double pixel) { return std::clamp(x0 + h.at(0) + pixel * sx, x0, x0 + RASTER_WIDTH); };
      auto py = [&](double frameLine) {
        return std::clamp(y0 + v.at(0) + frameLine / s.fields * sy, y0, y0 + RASTER_HEIGHT);
      };
      const double l = px(p.screenX), r = px(p.screenX + p.columns), tp = py(p.screenY), b = py(p.screenY + p.lines);
      const double al = px(0), ar = px(t.hDispEnd), at = py(0), ab = py(s.frameLines());
      // Strips outside the active area: left and right full height, top and bottom between them.
      svg.rect(l, tp, al - l, b - tp, "cut", " data-edge=\"left\"");
      svg.rect(ar, tp, r - ar, b - tp, "cut", " data-edge=\"right\"");
      svg.rect(std::max(l, al), tp, std::min(r, ar) - std::max(l, al), at - tp, "cut", " data-edge=\"top\"");
      svg.rect(std::max(l, al), ab, std::min(r, ar) - std::max(l, al), b - ab, "cut", " data-edge=\"bottom\"");
      std::string cut = "picture cut:";
      const std::pair<const char*, int> edges[] = {{"left", cutLeft}, {"right", cutRight}, {"top", cutTop}, {"bottom", cutBottom}};
      bool firstEdge = true;
      for (auto [edge, n] : edges) {
        if (!n) continue;
        cut += std::string(firstEdge ? " " : ", ") + edge + " " + std::to_string(n) +
               (edge[0] == 'l' || edge[0] == 'r' ? " px" : " lines");
        firstEdge = false;
      }
      svg.label(x0 + 4, y0 + RASTER_HEIGHT + 16, cut, "cut-label");
      legend.emplace_back("cut", "picture cut off by the active area");
    }
  }
  const double ax = x0 + h.at(0), ay = y0 + v.at(0);
  svg.label(ax + 4, ay + RASTER_HEIGHT * t.vDispEnd / t.vTotal - 6,
            "active " + std::to_string(t.hDispEnd) + "x" + std::to_string(s.frameLines()), "label");

  // Legend beside the raster.
  const double lx = x0 + RASTER_WIDTH + 24;
  double ly = y0 + 10;
  for (const auto& [cls, text] : legend) {
    svg.rect(lx, ly - 9, 10, 10, cls + " swatch");
    svg.label(lx + 14, ly, text);
    ly += 18;
  }
  ly += 10;
  if (c && (c->askedX != 0 || c->askedY != 0)) {
    svg.label(lx, ly, "centring x: asked " + std::to_string(c->askedX) + ", applied " + std::to_string(c->appliedX) + " px",
              "centring-label");
    ly += 16;
    svg.label(lx, ly, "centring y: asked " + std::to_string(c->askedY) + ", applied " + std::to_string(c->appliedY) +
                          " lines",
              "centring-label");
    ly += 16;
  }
  svg.label(lx, ly, "start address 0x" + [&] {
    char buf[16];
    snprintf(buf, sizeof buf, "%08x", unsigned(p.start));
    return std::string(buf);
  }());
  svg.close();
  return y0 + RASTER_HEIGHT + 20;
}

}  // namespace

std::string renderSvg(const std::string& name, const Signal& s, const Placement& p, const SvgNotes& notes) {
  const ModelTiming& t = s.chip;
  Svg svg;
  std::string title = name;
  if (s.clocked)
    title += ": " + fixed("%.3f", s.lineRateHz / 1000) + " kHz line rate, " + fixed("%.2f", s.fieldRateHz) +
             " Hz field rate, " + (t.interlaced ? "interlaced" : "progressive");
  svg.label(LEFT, 30, title, "title");
  svg.label(LEFT, 48, "measured on the simulated SiS 6326 by lowscan-sim; dot clock " +
                          fixed("%.4f", s.pixelClockMHz) + " MHz");
  // The monitor's verdict, and the range it was given for.
  const SiS6326MonitorRange* range = nullptr;
  double first = 84;  // the first heading
  if (notes.monitor && notes.check) {
    first += 20;
    const MonitorCheck& check = *notes.check;
    const int r = std::clamp(check.fit.range, 0, std::max(0, notes.monitor->ranges.count - 1));
    if (notes.monitor->ranges.count > 0) range = &notes.monitor->ranges.range[r];
    std::string verdict = "monitor " + notes.monitor->name() + ": " + verdictWord(check.verdict());
    if (check.verdict() != SIS6326_VERDICT_FITS) verdict += ", " + check.distance();
    if (check.fit.warnings) verdict += "; sync polarity differs from the monitor's";
    svg.label(LEFT, 66, verdict, std::string("verdict verdict-") + verdictWord(check.verdict()));
  }

  // One unit style throughout: counts in px or lines, horizontal times in µs
  // and vertical times in ms, three decimals each.
  auto us = [&](double pixels) { return fixed("%.3f", s.pixelsToUs(pixels)) + " µs"; };
  auto ms = [&](double lines) { return fixed("%.3f", s.linesToUs(lines) / 1000) + " ms"; };
  // The monitor's preferred porches and sync, as the caption under a bar says them.
  auto prefers = [](double front, double sync, double back, const std::string& unit) {
    return "monitor prefers front porch " + fixed("%.3f", front) + unit + ", sync " + fixed("%.3f", sync) + unit +
           ", back porch " + fixed("%.3f", back) + unit + " (outlined under the bar)";
  };
  double y = timingBar(svg, first,
                       {"horizontal",
                        "Horizontal line: " + std::to_string(t.hTotal) + " px, " + us(t.hTotal),
                        {{"active", "active", 0, double(t.hDispEnd)},
                         {"front-porch", "front porch", double(t.hDispEnd), double(t.hSyncStart)},
                         {"sync", "sync", double(t.hSyncStart), double(t.hSyncEnd)},
                         {"back-porch", "back porch", double(t.hSyncEnd), double(t.hTotal)}},
                        t.hTotal, t.hBlankStart, t.hBlankEnd, "px", us,
                        notes.centring ? notes.centring->askedX : 0, notes.centring ? notes.centring->appliedX : 0,
                        range ? preferredParts(t.hDispEnd, s.pixelClockMHz, range->hfront_porch_us,
                                               range->hsync_pulse_us, range->hback_porch_us)
                              : std::vector<Segment>{},
                        range ? prefers(range->hfront_porch_us, range->hsync_pulse_us, range->hback_porch_us, " µs")
                              : ""});
  // The odd field of an interlaced frame starts its vertical sync half a line
  // later than the even one, so its lines fall between the even field's.
  const int fieldCount = t.interlaced ? 2 : 1;
  for (int field = 0; field < fieldCount; ++field) {
    const double late = field * 0.5;
    const std::string heading =
        t.interlaced ? std::string(field ? "Vertical field 2 (odd), sync half a line later: "
                                         : "Vertical field 1 (even) of 2 per frame: ") +
                           std::to_string(t.vTotal) + " lines, " + ms(t.vTotal)
                     : "Vertical frame: " + std::to_string(t.vTotal) + " lines, " + ms(t.vTotal);
    y = timingBar(svg, y + 40,
                  {field ? "vertical-field-2" : "vertical", heading,
                   {{"active", "active", 0, double(t.vDispEnd)},
                    {"front-porch", "front porch", double(t.vDispEnd), t.vSyncStart + late},
                    {"sync", "sync", t.vSyncStart + late, t.vSyncEnd + late},
                    {"back-porch", "back porch", t.vSyncEnd + late, double(t.vTotal)}},
                   t.vTotal, t.vBlankStart, t.vBlankEnd, "lines", ms,
                   notes.centring ? notes.centring->askedY : 0, notes.centring ? notes.centring->appliedY : 0,
                   range && s.clocked ? preferredParts(t.vDispEnd, 1000 / s.linesToUs(1), range->vfront_porch_ms,
                                                       range->vsync_pulse_ms, range->vback_porch_ms)
                                      : std::vector<Segment>{},
                   range ? prefers(range->vfront_porch_ms, range->vsync_pulse_ms, range->vback_porch_ms, " ms")
                         : ""});
  }
  y = raster(svg, y + 40, s, p, notes);
  const double height = y + 20;

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(WIDTH) + "\" height=\"" + num(height) +
         "\" viewBox=\"0 0 " + num(WIDTH) + " " + num(height) + "\" font-family=\"sans-serif\">\n";
  out += "<title>" + escape(name) + " on the simulated SiS 6326</title>\n";
  out +=
      "<style>\n"
      ".heading { font-size: 14px; font-weight: bold; }\n"
      ".label, .position { font-size: 11px; }\n"
      ".title { font-size: 18px; font-weight: bold; }\n"
      ".active { fill: #7cc47f; stroke: #2e7d32; }\n"
      ".front-porch, .back-porch { fill: #c9c9c9; stroke: #777; }\n"
      ".sync, .hsync, .vsync { fill: #222; fill-opacity: 0.85; }\n"
      ".blank { fill: #8a8a8a; fill-opacity: 0.6; }\n"
      ".scan { fill: #eeeeee; stroke: #555; }\n"
      ".picture { fill: #3f6fd8; fill-opacity: 0.35; stroke: #1a3d9c; stroke-dasharray: 6 3; }\n"
      ".blanking { stroke: #b33; stroke-width: 1.5; }\n"
      ".tick { stroke: #555; }\n"
      ".sync-before { fill: none; stroke: #e65100; stroke-width: 2; stroke-dasharray: 4 2; }\n"
      ".active-before { fill: none; stroke: #e65100; stroke-width: 1.5; stroke-dasharray: 6 3; }\n"
      ".centring-label { font-size: 11px; fill: #e65100; }\n"
      ".preferred { fill: none; stroke-width: 1.5; }\n"
      ".preferred.front-porch, .preferred.back-porch { stroke: #6a1b9a; }\n"
      ".preferred.sync { stroke: #6a1b9a; fill: #6a1b9a; fill-opacity: 0.35; }\n"
      ".preferred-label { font-size: 11px; fill: #6a1b9a; }\n"
      ".verdict { font-size: 13px; font-weight: bold; }\n"
      ".verdict-fits { fill: #2e7d32; }\n"
      ".verdict-near { fill: #e65100; }\n"
      ".verdict-out { fill: #c62828; }\n"
      ".cut { fill: url(#hatch); stroke: #c62828; stroke-width: 1; }\n"
      ".cut-label { font-size: 11px; fill: #c62828; font-weight: bold; }\n"
      ".blank-tick { stroke: #b33; }\n"
      ".blank-position { fill: #b33; }\n"
      "</style>\n";
  out +=
      "<defs><pattern id=\"hatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
      "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#fdecea\"/>"
      "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#c62828\" stroke-width=\"2\"/></pattern></defs>\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + num(WIDTH) + "\" height=\"" + num(height) + "\" fill=\"white\"/>\n";
  return out + svg.text + "</svg>\n";
}

}  // namespace lowscan::tool
