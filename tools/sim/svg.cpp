#include "sim/svg.h"

#include <algorithm>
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
  int from, to;
};

// One period (a line or a field) as a bar of its four parts, the blanking
// interval bracketed above it, and each boundary's position below it.
// Returns the bottom of what it drew.
double timingBar(Svg& svg, double top, const char* id, const std::string& heading,
                 const std::vector<Segment>& parts, int total, int blankStart, int blankEnd,
                 const char* unit, double usPerUnit, const char* usFormat) {
  const double scale = BAR_WIDTH / total;
  auto x = [&](double p) { return LEFT + std::clamp(p, 0.0, double(total)) * scale; };
  auto us = [&](double units) { return units * usPerUnit; };

  svg.open(id, heading);
  svg.label(LEFT, top, heading, "heading");
  const double bar = top + 26;
  const double bracket = bar - 7;
  svg.line(x(blankStart), bracket, x(blankEnd), bracket, "blanking");
  svg.line(x(blankStart), bracket, x(blankStart), bar, "blanking");
  svg.line(x(blankEnd), bracket, x(blankEnd), bar, "blanking");
  const std::string blanking = "blanking " + std::to_string(blankStart) + "-" + std::to_string(blankEnd) +
                               " (" + std::to_string(blankEnd - blankStart) + " " + unit + ")";
  svg.label(std::min(x(blankStart), LEFT + BAR_WIDTH - blanking.size() * CHAR_WIDTH), bracket - 4, blanking);
  for (const Segment& s : parts)
    svg.rect(x(s.from), bar, x(s.to) - x(s.from), BAR_HEIGHT, s.cls,
             " data-from=\"" + std::to_string(s.from) + "\" data-to=\"" + std::to_string(s.to) + "\"");

  // Boundary positions, each on the first row where it clears the labels
  // already there; a label that would run off the bar ends at its tick.
  std::vector<int> bounds{0};
  for (const Segment& s : parts) bounds.push_back(s.to);
  std::vector<std::vector<std::pair<double, double>>> rows;
  for (int b : bounds) {
    const std::string text = std::to_string(b) + " = " + fixed(usFormat, us(b)) + " µs";
    const double w = text.size() * CHAR_WIDTH;
    const bool fromTick = x(b) + w <= LEFT + BAR_WIDTH;
    const double left = fromTick ? x(b) : x(b) - w;
    size_t row = 0;
    auto clear = [&](const std::vector<std::pair<double, double>>& taken) {
      for (auto [a, e] : taken)
        if (left < e + CHAR_WIDTH && a < left + w + CHAR_WIDTH) return false;
      return true;
    };
    while (row < rows.size() && !clear(rows[row])) ++row;
    if (row == rows.size()) rows.emplace_back();
    rows[row].emplace_back(left, left + w);
    const double y = bar + BAR_HEIGHT + LABEL_ROW * (row + 1);
    svg.line(x(b), bar + BAR_HEIGHT, x(b), bar + BAR_HEIGHT + 3, "tick");
    svg.label(x(b), y, text, "position", fromTick ? "start" : "end");
  }
  const double legend = bar + BAR_HEIGHT + LABEL_ROW * (rows.size() + 1) + 8;
  double lx = LEFT;
  for (const Segment& s : parts) {
    const std::string text = std::string(s.name) + " " + std::to_string(s.to - s.from) + " " + unit + ", " +
                             fixed(usFormat, us(s.to - s.from)) + " µs";
    svg.rect(lx, legend - 9, 10, 10, std::string(s.cls) + " swatch");
    svg.label(lx + 14, legend, text);
    lx += 14 + text.size() * CHAR_WIDTH + 16;
  }
  svg.close();
  return legend + 6;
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

// Returns the bottom of what it drew.
double raster(Svg& svg, double top, const Signal& s, const Placement& p, const HostSettings& host) {
  const ModelTiming& t = s.chip;
  const Axis h{t.hTotal, t.hSyncEnd, RASTER_WIDTH};
  const Axis v{t.vTotal, t.vSyncEnd, RASTER_HEIGHT};
  const double x0 = LEFT, y0 = top + 40;

  svg.open("raster", "the scan area as the monitor traces it");
  svg.label(LEFT, top, "Raster as the monitor scans it (one field)", "heading");
  svg.label(LEFT, top + 18,
            "each line starts where horizontal sync ends, each field where vertical sync ends; "
            "centring moves the syncs and with them the picture",
            "label");
  svg.rect(x0, y0, RASTER_WIDTH, RASTER_HEIGHT, "scan");
  for (auto [a, b] : h.span(t.hBlankStart, t.hBlankEnd)) svg.rect(x0 + a, y0, b - a, RASTER_HEIGHT, "blank");
  for (auto [a, b] : v.span(t.vBlankStart, t.vBlankEnd)) svg.rect(x0, y0 + a, RASTER_WIDTH, b - a, "blank");
  for (auto [a, b] : h.span(0, t.hDispEnd))
    for (auto [c, d] : v.span(0, t.vDispEnd)) svg.rect(x0 + a, y0 + c, b - a, d - c, "active");
  for (auto [a, b] : h.span(t.hSyncStart, t.hSyncEnd)) svg.rect(x0 + a, y0, b - a, RASTER_HEIGHT, "hsync");
  for (auto [a, b] : v.span(t.vSyncStart, t.vSyncEnd)) svg.rect(x0, y0 + a, RASTER_WIDTH, b - a, "vsync");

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
    }
  }
  const double ax = x0 + h.at(0), ay = y0 + v.at(0);
  svg.label(ax + 4, ay + RASTER_HEIGHT * t.vDispEnd / t.vTotal - 6,
            "active " + std::to_string(t.hDispEnd) + "x" + std::to_string(s.frameLines()), "label");

  // Legend beside the raster.
  const double lx = x0 + RASTER_WIDTH + 24;
  double ly = y0 + 10;
  const std::pair<const char*, std::string> legend[] = {
      {"active", "active area"},
      {"blank", "blanking"},
      {"scan", "border (not blanked)"},
      {"hsync", "horizontal sync " + std::to_string(t.hSyncStart) + "-" + std::to_string(t.hSyncEnd)},
      {"vsync", "vertical sync " + std::to_string(t.vSyncStart) + "-" + std::to_string(t.vSyncEnd)},
      {"picture", "host picture"},
  };
  for (const auto& [cls, text] : legend) {
    svg.rect(lx, ly - 9, 10, 10, std::string(cls) + " swatch");
    svg.label(lx + 14, ly, text);
    ly += 18;
  }
  ly += 10;
  svg.label(lx, ly, "centring asked: x " + std::to_string(host.centerX) + ", y " + std::to_string(host.centerY));
  ly += 16;
  svg.label(lx, ly, "start address 0x" + [&] {
    char buf[16];
    snprintf(buf, sizeof buf, "%08x", unsigned(p.start));
    return std::string(buf);
  }());
  svg.close();
  return y0 + RASTER_HEIGHT;
}

}  // namespace

std::string renderSvg(const std::string& name, const Signal& s, const Placement& p, const HostSettings& host) {
  const ModelTiming& t = s.chip;
  Svg svg;
  std::string title = name;
  if (s.clocked)
    title += ": " + fixed("%.3f", s.lineRateHz / 1000) + " kHz line rate, " + fixed("%.2f", s.fieldRateHz) +
             " Hz field rate, " + (t.interlaced ? "interlaced" : "progressive");
  svg.label(LEFT, 30, title, "title");
  svg.label(LEFT, 48, "measured on the simulated SiS 6326 by lowscan-sim; dot clock " +
                          fixed("%.4f", s.pixelClockMHz) + " MHz");

  double y = timingBar(svg, 84, "horizontal",
                       "Horizontal line: " + std::to_string(t.hTotal) + " pixels, " +
                           fixed("%.3f", s.pixelsToUs(t.hTotal)) + " µs",
                       {{"active", "active", 0, t.hDispEnd},
                        {"front-porch", "front porch", t.hDispEnd, t.hSyncStart},
                        {"sync", "sync", t.hSyncStart, t.hSyncEnd},
                        {"back-porch", "back porch", t.hSyncEnd, t.hTotal}},
                       t.hTotal, t.hBlankStart, t.hBlankEnd, "px", s.pixelsToUs(1), "%.3f");
  y = timingBar(svg, y + 40, "vertical",
                std::string(t.interlaced ? "Vertical field, one of two per frame: " : "Vertical frame: ") +
                    std::to_string(t.vTotal) + " lines, " + fixed("%.3f", s.linesToUs(t.vTotal) / 1000) + " ms",
                {{"active", "active", 0, t.vDispEnd},
                 {"front-porch", "front porch", t.vDispEnd, t.vSyncStart},
                 {"sync", "sync", t.vSyncStart, t.vSyncEnd},
                 {"back-porch", "back porch", t.vSyncEnd, t.vTotal}},
                t.vTotal, t.vBlankStart, t.vBlankEnd, "lines", s.linesToUs(1), "%.1f");
  y = raster(svg, y + 40, s, p, host);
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
      "</style>\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + num(WIDTH) + "\" height=\"" + num(height) + "\" fill=\"white\"/>\n";
  return out + svg.text + "</svg>\n";
}

}  // namespace lowscan::tool
