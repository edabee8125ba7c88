/*
 * Turns what was measured on the simulated chip into fixed-column text on the caller's stream. The
 * print functions read records that the driver run, the measurement and the monitor check have
 * already filled in, and change none of them. A Signal's vertical numbers count one field, so code
 * that means a frame doubles them or, for a modeline's total, also adds the odd line.
 * listCatalogue is the part that does work: it runs the driver once per catalogue mode and fills
 * the rows that printCatalogueList then shows as a table and, on request, as modelines.
 */
#include "rehearse/text.h"

#include <cinttypes>
#include <cmath>

#include "lowscan/driver.h"

namespace lowscan::tool {

namespace {

const char* sign(bool negative) { return negative ? "negative" : "positive"; }

// Exactly one branch prints, and the order of the tests matters: detection comes first, then
// report-only, and setResult is looked at only after both. The signal is named in each branch,
// because the chip puts something on the wire even when the driver set nothing; the label then
// changes from "mode" to "on the wire".
void printDriverOutcome(FILE* out, const RunRecord& run, const Signal& s) {
  const ModeIdentity id = identifyMode(s);
  const std::string shown =
      id.name.empty() ? signalName(s) + ", not a catalogue mode" : id.name + ", " + id.lineClass + " class";
  if (!run.detected) {
    fprintf(out, "  driver         chip not detected; nothing set\n");
    fprintf(out, "  on the wire    %s\n", shown.c_str());
  } else if (run.reportOnly) {
    fprintf(out, "  driver         report and tuning only; no mode set\n");
    fprintf(out, "  on the wire    %s (the host's mode)\n", shown.c_str());
  } else if (run.setResult != 1) {
    fprintf(out, "  driver         no catalogue mode fits the request; nothing set\n");
    fprintf(out, "  on the wire    %s (the host's mode)\n", shown.c_str());
  } else if (run.custom) {
    fprintf(out, "  driver         mode set from the %s timing\n", run.generated ? "generated" : "given");
    fprintf(out, "  mode           %s\n", shown.c_str());
  } else {
    fprintf(out, "  driver         mode set\n");
    fprintf(out, "  mode           %s\n", shown.c_str());
    const ModeChoice& c = run.choice;
    // An automatic choice is looked up by a key that need not be the size of the mode it leads to.
    // The line appears only when width or height differs, and the height is compared with the
    // whole frame's lines, so an interlaced mode of 240 lines a field is held against 480.
    if (!run.custom && c.automatic && (c.keyWidth != s.hActive || c.keyHeight != s.frameLines()))
      fprintf(out, "  list key       the log's \"Using %dx%d\" is the automatic list's key; the mode set is %dx%d\n",
              c.keyWidth, c.keyHeight, s.hActive, s.frameLines());
    if (smallerThanAsked(run, s))
      fprintf(out, "  smaller mode   asked for %dx%d; no mode of that size, so the driver set %dx%d, which is smaller\n",
              c.askedWidth, c.askedHeight, s.hActive, s.frameLines());
  }
}

void printRates(FILE* out, const Signal& s, const BeamCheck& beam) {
  // Without a clock there are no rates to show, and the beam line is left out with them. The
  // timing table is printed by its own function and still follows.
  if (!s.clocked) {
    fprintf(out, "  dot clock      none: the chip's clock select names no clock\n");
    return;
  }
  fprintf(out, "  line rate      %.3f kHz\n", s.lineRateHz / 1000);
  // vTotal is one field's count, so a field of 263 lines prints as 526 per frame. The modeline for
  // the same signal says 527, because there the total carries the X convention's odd line.
  if (s.fields == 2)
    fprintf(out, "  field rate     %.2f Hz, interlaced: 2 fields of %d lines, %d per frame\n",
            s.fieldRateHz, s.vTotal, 2 * s.vTotal);
  else
    fprintf(out, "  field rate     %.2f Hz, progressive, %d lines\n", s.fieldRateHz, s.vTotal);
  fprintf(out, "  dot clock      %.4f MHz, %d pixels per line\n", s.pixelClockMHz, s.hTotal);
  // The test also guards the division: fieldPeriodMs is used only once a sync has been seen. 1000
  // / period turns milliseconds into Hz, so 16.667 ms prints as 60.00 Hz.
  if (beam.seen)
    fprintf(out, "  beam           vertical sync every %.3f ms (%.2f Hz), timed over %d fields\n",
            beam.fieldPeriodMs, 1000 / beam.fieldPeriodMs, beam.fields);
  else
    fprintf(out, "  beam           no vertical sync within a second\n");
}

// Prints the widths of each part first, from the Signal, then the positions where sync and
// blanking start and end, from the chip's own timing. Both use one field's lines, so an interlaced
// mode shows half its frame height here.
void printTiming(FILE* out, const Signal& s) {
  const ModelTiming& t = s.chip;
  fprintf(out, "  %-14s %-24s %s\n", "", "horizontal", "vertical, one field");
  // Takes pixels for the horizontal half of the row and lines for the vertical half, and lets the
  // signal convert each to microseconds at its own rate.
  auto row = [&](const char* what, int px, int lines) {
    fprintf(out, "  %-14s %4d px %10.3f us     %4d lines %9.1f us\n", what, px, s.pixelsToUs(px), lines,
            s.linesToUs(lines));
  };
  row("active", s.hActive, s.vActive);
  row("front porch", s.hFrontPorch, s.vFrontPorch);
  row("sync", s.hSync, s.vSync);
  row("back porch", s.hBackPorch, s.vBackPorch);
  row("total", s.hTotal, s.vTotal);
  // The joined string is a temporary that lives until the end of the whole fprintf call, so its
  // c_str() stays valid while it is printed. Storing that pointer for a later statement would
  // leave it dangling.
  fprintf(out, "  %-14s %-24s %d-%d\n", "sync at",
          (std::to_string(t.hSyncStart) + "-" + std::to_string(t.hSyncEnd)).c_str(), t.vSyncStart,
          t.vSyncEnd);
  fprintf(out, "  %-14s %-24s %d-%d\n", "blanking",
          (std::to_string(t.hBlankStart) + "-" + std::to_string(t.hBlankEnd)).c_str(),
          t.vBlankStart, t.vBlankEnd);
  fprintf(out, "  sync polarity  horizontal %s, vertical %s\n", sign(t.hSyncNegative),
          sign(t.vSyncNegative));
  if (!t.signalGenerated) fprintf(out, "  signal         off: the chip generates no sync\n");
}

// Prints less as less is known: the visible area and start address come first, the picture's size
// needs columns and lines, and its place on the screen needs p.resolved. Each early return drops
// the lines that would have nothing to stand on.
void printPlacement(FILE* out, const Signal& s, const Placement& p) {
  if (s.fields == 2)
    fprintf(out, "  visible area   %dx%d, %d lines in each field\n", s.hActive, s.frameLines(),
            s.vActive);
  else
    fprintf(out, "  visible area   %dx%d\n", s.hActive, s.frameLines());
  // An unmoved address is reported as the host's own whether or not the placement was resolved.
  // The lines and pixels of a move are given only when it was resolved; otherwise the two
  // addresses stand alone.
  if (p.start == p.hostStart)
    fprintf(out, "  start address  0x%08" PRIx32 ", as the host set it\n", p.start);
  else if (p.resolved)
    fprintf(out,
            "  start address  0x%08" PRIx32 ", moved from the host's 0x%08" PRIx32
            " by %d lines and %d pixels\n",
            p.start, p.hostStart, p.movedLines, p.movedPixels);
  else
    fprintf(out, "  start address  0x%08" PRIx32 ", moved from the host's 0x%08" PRIx32 "\n", p.start,
            p.hostStart);
  if (p.columns == 0 || p.lines == 0) {
    fprintf(out, "  picture        no host picture size given\n");
    return;
  }
  fprintf(out, "  picture        %dx%d at %d,%d in display memory\n", p.columns, p.lines, p.memX,
          p.memY);
  if (!p.resolved) return;
  // Margins are distances from the picture's edges to those of the visible area. A negative one
  // means that the picture runs past that edge by as many columns or lines.
  fprintf(out, "                 shows at column %d, line %d: margins left %d, right %d, top %d, bottom %d%s\n",
          p.screenX, p.screenY, p.left, p.right, p.top, p.bottom, p.cut() ? " (negative: cut off)" : "");
  if (!p.cut()) return;
  std::string edges;
  const struct {
    int margin;
    const char* what;
  } sides[] = {{p.left, "columns at the left"}, {p.right, "columns at the right"}, {p.top, "lines at the top"},
               {p.bottom, "lines at the bottom"}};
  // Joins the edges that lose something, in the order left, right, top, bottom, and turns the
  // negative margin into a count. Margins of left -8, right 0, top 2 and bottom -4 give "8 columns
  // at the left, 4 lines at the bottom".
  for (const auto& e : sides)
    if (e.margin < 0) edges += (edges.empty() ? "" : ", ") + std::to_string(-e.margin) + " " + e.what;
  fprintf(out, "  picture cut    the host's %dx%d picture does not fit the mode: %s are not shown\n", p.columns,
          p.lines, edges.c_str());
}

// Prints nothing unless the driver set a mode, since a centring request has no effect to report
// without one. An axis for which 0 was asked is skipped as well, so a host that asks for no
// centring gets no lines.
void printCentring(FILE* out, const RunRecord& run, const Centring& c) {
  if (!run.modeSet()) return;
  auto axis = [&](const char* name, int asked, int applied, int margin, const char* unit) {
    if (asked == 0) return;
    if (asked == applied)
      fprintf(out, "  %-14s asked %d, applied %d\n", name, asked, applied);
    else
      fprintf(out, "  %-14s asked %d, applied %d: the driver keeps the sync %d %s inside the blanking\n", name, asked,
              applied, margin, unit);
  };
  axis("centring x", c.askedX, c.appliedX, CENTER_X_MARGIN, "pixels");
  // The unit is the singular "line", so the sentence reads properly only while CENTER_Y_MARGIN is
  // 1.
  axis("centring y", c.askedY, c.appliedY, CENTER_Y_MARGIN, "line");
}

// Writes one line per recorded flip, in the order of the run, with the number of port accesses
// left until the next vertical sync. The last line comes from the chip's state after the run, so
// it appears even when no flip was made.
void printFlips(FILE* out, const RunRecord& run) {
  for (const FlipRecord& f : run.flips) {
    fprintf(out, "  flip %-9s flip address 0x%08" PRIx32 ", flipping %s, %" PRIu64
                 " port accesses to the next vertical sync\n",
            (std::to_string(f.x) + "," + std::to_string(f.y)).c_str(), f.flipAddress,
            f.flipEnabled ? "on" : "off", f.accesses);
    // wantedAddress is where the page lies and flipAddress is what the chip shows, so both are
    // printed when they part. The shift by 20 turns bytes into MiB: 4194304 >> 20 is 4.
    if (f.beyondReach())
      fprintf(out, "                 the page is at 0x%08" PRIx32 ", beyond the %" PRIu32
                   " MiB the flip address registers reach: the chip shows 0x%08" PRIx32 " instead\n",
              f.wantedAddress, f.reachBytes >> 20, f.flipAddress);
  }
  fprintf(out, "  flipping       %s at the end\n", run.after.flipEnabled ? "on" : "off");
}

void printCost(FILE* out, const RunRecord& run) {
  fprintf(out, "  port accesses  %" PRIu64 "\n", run.accesses);
  // With no masking there is no span to give a time for, so the cost in milliseconds is left out.
  if (run.masks == 0) {
    fprintf(out, "  interrupts     never masked\n");
    return;
  }
  // The time is an estimate from a fixed cost per access: 500 masked accesses at 1.5 us are 750
  // us, printed as 0.750 ms. The string built for three or more times lives until fprintf returns,
  // which is what makes its c_str() usable here.
  fprintf(out,
          "  interrupts     masked %s for %" PRIu64 " port accesses, %.3f ms at %.3f us per access\n",
          run.masks == 1   ? "once"
          : run.masks == 2 ? "twice"
                           : (std::to_string(run.masks) + " times").c_str(),
          run.accessesMasked,
          double(run.accessesMasked) * run.accessCostUs / 1000, run.accessCostUs);
}

// The rates a timing record gives. Requested: the field rate as the
// modeline's own arithmetic has it, clock / (htotal x vtotal), doubled for
// Interlace. Achieved: the chip's, clock / (htotal x lines a field), the
// field total an interlaced frame total of 2N + 1 stands for being N.
double lineRateKHz(const SiS6326Timing& t) { return t.pixel_clock * 1000.0 / t.h_total; }
// A doubled scan puts each of the timing's lines on the tube twice.
double refreshHz(const SiS6326Timing& t) {
  // The clock is in MHz, hence 1e6. For 12.624632 MHz, 800 pixels and an interlaced total of 527,
  // the frame rate is 29.9446 Hz and the doubled result 59.8891 Hz.
  return t.pixel_clock * 1e6 / (double(t.h_total) * t.v_total) * (t.interlace ? 2 : 1) / (t.doublescan ? 2 : 1);
}
// The integer division is deliberate arithmetic: 527 / 2 is 263 lines a field, which drops the
// frame's odd line. At 12.624632 MHz and 800 pixels that gives 60.0030 Hz, where refreshHz gives
// 59.8891 Hz for the same numbers. Dividing in floating point would make the two agree and lose
// the chip's real rate.
double chipRefreshHz(const SiS6326Timing& t) {
  return t.pixel_clock * 1e6 / (double(t.h_total) * (t.interlace ? t.v_total / 2 : t.v_total)) /
         (t.doublescan ? 2 : 1);
}

std::string positions(int a, int b, int c, int d) {
  return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d);
}

// fmt must hold exactly one conversion for a double, since it goes to snprintf unchecked. A result
// longer than 47 characters is cut, not overrun.
std::string fixed(const char* fmt, double v) {
  char buf[48];
  snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// achieved - requested, or 0 where it rounds to 0 at that many decimals,
// so that no difference is shown as -0.0000.
double shownDifference(double achieved, double requested, int decimals) {
  const double d = achieved - requested;
  // The threshold is half a unit of the last decimal shown. At 4 decimals that is 0.00005, so
  // -0.00004 becomes 0 and -0.00006 stays and prints as -0.0001.
  return std::fabs(d) < 0.5 * std::pow(10.0, -decimals) ? 0 : d;
}

// The rows both requested-against-achieved tables share: a heading, then
// refresh, line rate and pixel clock.
class AgainstTable {
 public:
  // Creating the table already prints its heading, so it must be constructed at the point where
  // the table is to begin, before any row.
  AgainstTable(FILE* out, const char* heading) : out_(out) {
    fprintf(out, "\n%-16s %-24s %s\n", heading, "requested", "achieved");
  }
  void row(const char* what, const std::string& requested, const std::string& achieved) const {
    fprintf(out_, "  %-14s %-24s %s\n", what, requested.c_str(), achieved.c_str());
  }
  // The arguments come in pairs, requested before achieved, and are all doubles, so a swapped pair
  // compiles and prints wrong columns. Line rates are expected in kHz and the clock in MHz. Only
  // the refresh row spells out its difference.
  void rates(double refresh, double achievedRefresh, double lineKHz, double achievedLineKHz, double clock,
             double achievedClock) const {
    row("refresh", fixed("%.4f Hz", refresh),
        fixed("%.4f Hz", achievedRefresh) + fixed(", %+.4f Hz", shownDifference(achievedRefresh, refresh, 4)));
    row("line rate", fixed("%.4f kHz", lineKHz), fixed("%.4f kHz", achievedLineKHz));
    row("pixel clock", fixed("%.6f MHz", clock), fixed("%.6f MHz", achievedClock));
  }

 private:
  // Borrowed from the caller: the table never closes it, and it must stay open as long as rows are
  // added.
  FILE* out_;
};

}  // namespace

// The sections after the driver's outcome describe the chip as measured, so they are printed even
// when no mode was set. Only the centring section depends on that.
void printSummary(FILE* out, const RunRecord& run, const Signal& s, const BeamCheck& beam,
                  const Placement& p, const Centring& c) {
  fprintf(out, "\nlowscan-sim: measured on the simulated SiS 6326\n");
  printDriverOutcome(out, run, s);
  printRates(out, s, beam);
  printTiming(out, s);
  printPlacement(out, s, p);
  printCentring(out, run, c);
  printFlips(out, run);
  printCost(out, run);
}

// No mode was chosen here, so the signal is named by its measurement alone, and run is read just
// for its port accesses and interrupt masking.
void printReplaySummary(FILE* out, const RunRecord& run, const Signal& s, const BeamCheck& beam) {
  fprintf(out, "\nlowscan-sim: measured on the simulated SiS 6326\n");
  fprintf(out, "  mode           %s\n", signalName(s).c_str());
  printRates(out, s, beam);
  printTiming(out, s);
  printCost(out, run);
}

void printRequestedAchieved(FILE* out, const SiS6326Timing& r, const SiS6326Timing& a) {
  const AgainstTable table(out, "timing");
  // The two sides use different arithmetic: refreshHz for what was asked, chipRefreshHz for what
  // the chip makes. An interlaced timing kept to the last number therefore still shows a
  // difference, for example 59.8891 Hz against 60.0030 Hz, +0.1139 Hz, for a total of 527.
  table.rates(refreshHz(r), chipRefreshHz(a), lineRateKHz(r), lineRateKHz(a), r.pixel_clock, a.pixel_clock);
  auto row = [&](const char* what, const std::string& requested, const std::string& achieved) {
    table.row(what, requested, achieved);
  };
  row("horizontal", positions(r.h_display, r.h_sync_start, r.h_sync_end, r.h_total),
      positions(a.h_display, a.h_sync_start, a.h_sync_end, a.h_total));
  row("vertical", positions(r.v_display, r.v_sync_start, r.v_sync_end, r.v_total),
      positions(a.v_display, a.v_sync_start, a.v_sync_end, a.v_total));

  // Each field the chip could not keep as asked, and why.
  int compromises = 0;
  // Prints and counts a field only when its value changed, so the count decides whether the
  // closing "none" is printed. A sync start asked at 652 and made 656 reads "652 -> 656" with the
  // reason behind it.
  auto compromise = [&](const char* field, int asked, int made, const char* why) {
    if (asked == made) return;
    fprintf(out, "  compromise     %s %d -> %d (%s)\n", field, asked, made, why);
    ++compromises;
  };
  // The string needs a name because grid points into it for the four calls below; taking c_str()
  // of a temporary would leave the pointer dangling after this statement.
  const std::string gridText = std::to_string(CHAR_PIXELS) + "-pixel character grid";
  const char* grid = gridText.c_str();
  compromise("horizontal display end", r.h_display, a.h_display, grid);
  compromise("horizontal sync start", r.h_sync_start, a.h_sync_start, grid);
  compromise("horizontal sync end", r.h_sync_end, a.h_sync_end, grid);
  compromise("horizontal total", r.h_total, a.h_total, grid);
  const char* lines = "whole lines in each field";
  compromise("vertical display end", r.v_display, a.v_display, lines);
  compromise("vertical sync start", r.v_sync_start, a.v_sync_start, lines);
  compromise("vertical sync end", r.v_sync_end, a.v_sync_end, lines);
  // The total has a reason of its own when interlaced: 2N + 1 is always odd, so no number of lines
  // a field can give an even total such as 526.
  compromise("vertical total", r.v_total, a.v_total,
             a.interlace ? "lines a field: N lines a field make a frame total of 2N + 1, as X servers count it"
                         : lines);
  // Clocks are given and shown to six decimals, as modelines carry them.
  if (const double clockOff = shownDifference(a.pixel_clock, r.pixel_clock, 6); clockOff != 0) {
    fprintf(out, "  compromise     pixel clock %+.6f MHz (%s)\n", clockOff,
            a.h_total == r.h_total ? "the synthesizer's nearest setting"
                                   : "the line rate kept with the total on the grid, on the synthesizer's nearest "
                                     "setting");
    ++compromises;
  }
  if (compromises == 0) fprintf(out, "  compromise     none\n");
}

// Only a size and rates were asked for, so the position rows carry "-" on the requested side. The
// generator's line rates are in Hz and are divided by 1000 for the table's kHz. The compromises
// are its own notes, of which the first note_count are printed.
void printGenerated(FILE* out, int width, int height, const SiS6326Generated& g) {
  const AgainstTable table(out, "generated");
  const SiS6326Timing& a = g.mode.achieved;
  table.row("size", std::to_string(width) + "x" + std::to_string(height),
            std::to_string(g.width) + "x" + std::to_string(g.height) + (a.interlace ? " interlaced" : " progressive"));
  table.rates(g.refresh_requested, g.refresh, g.line_rate_requested / 1000, g.line_rate / 1000, g.clock_requested,
              g.clock);
  table.row("horizontal", "-", positions(a.h_display, a.h_sync_start, a.h_sync_end, a.h_total));
  table.row("vertical", "-", positions(a.v_display, a.v_sync_start, a.v_sync_end, a.v_total));
  for (int i = 0; i < g.note_count; ++i) fprintf(out, "  compromise     %s\n", g.notes[i]);
  if (g.note_count == 0) fprintf(out, "  compromise     none\n");
}

void printMonitorCheck(FILE* out, const Monitor& m, const MonitorCheck& c, const std::string& name,
                       double tolerancePercent) {
  const std::string monitor = m.name();
  const SiS6326Monitor& ranges = m.ranges;
  // A negative range index means that none was picked; the first range then stands in, so that the
  // array is not read before its start. The index counts from 0 and the printed number from 1.
  const int best = c.fit.range < 0 ? 0 : c.fit.range;
  if (ranges.count == 1)
    fprintf(out, "\nmonitor %s: %s\n", monitor.c_str(), rangeText(ranges.range[0]).c_str());
  else
    fprintf(out, "\nmonitor %s: %d ranges; range %d suits this signal best: %s\n", monitor.c_str(), ranges.count,
            best + 1, rangeText(ranges.range[best]).c_str());
  fprintf(out, "  tolerance      %g%% on the line and field rates%s\n", tolerancePercent,
          tolerancePercent == 0 ? " (strict)" : "");
  fprintf(out, "  %-15s %-18s %-22s %-22s %s\n", "limit", "measured", "monitor", "distance", "verdict");
  for (const LimitResult& l : c.limits)
    fprintf(out, "  %-15s %-18s %-22s %-22s %s\n", l.limit.c_str(), l.measured.c_str(), l.range.c_str(),
            l.distance.c_str(), verdictWord(l.verdict));
  fprintf(out, "  %-15s %-18s %s\n", "preferred", "measured", "monitor");
  for (const PreferredValue& v : c.preferred)
    fprintf(out, "  %-15s %-18s %s\n", v.what.c_str(), v.signal.c_str(), v.monitor.c_str());
  for (const std::string& w : c.warnings) fprintf(out, "  warning        %s\n", w.c_str());
  for (const std::string& h : c.hints) fprintf(out, "  hint           %s\n", h.c_str());
  // The verdict picks the detail: a fit needs none, a near miss gives its distance, and everything
  // else falls to the default, which names the limits that do not fit.
  switch (c.verdict()) {
    case SIS6326_VERDICT_FITS:
      fprintf(out, "  result         %s fits %s\n", name.c_str(), monitor.c_str());
      break;
    case SIS6326_VERDICT_NEAR:
      fprintf(out, "  result         %s is near %s: %s, within the tolerance\n", name.c_str(), monitor.c_str(),
              c.distance().c_str());
      break;
    default:
      fprintf(out, "  result         %s is out of %s: %s\n", name.c_str(), monitor.c_str(), c.notFitting().c_str());
  }
}

std::string modelineLabel(const Signal& s) {
  char buf[64];
  // A doubled scan is named by the picture's lines, as its modeline counts them.
  snprintf(buf, sizeof buf, "%dx%d_%.2f%s", s.hActive, s.chip.scanDoubled ? s.frameLines() / 2 : s.frameLines(),
           s.fieldRateHz, s.chip.interlaced ? "i" : s.chip.scanDoubled ? "d" : "");
  return buf;
}

std::string modeline(const std::string& label, const Signal& s) {
  const ModelTiming& t = s.chip;
  const int f = s.fields;
  // An X server halves an interlaced frame's values, rounding down: the odd
  // total 2N + 1 programs N lines a field, the chip's own total.
  const int frameTotal = f == 2 ? 2 * t.vTotal + 1 : t.vTotal;
  // The refresh an X tool would compute from the printed numbers. It differs from the chip's field
  // rate only because of the odd line, so the note is added just for two fields.
  const double xRefresh = s.pixelClockMHz * 1e6 / (double(t.hTotal) * frameTotal) * f;
  char note[96] = "";
  if (f == 2) snprintf(note, sizeof note, " (the modeline's own arithmetic, with the frame's odd line, gives %.4f Hz)",
                       xRefresh);
  // A doubled scan's modeline counts the picture's lines, half the chip's.
  const int d = t.scanDoubled && f == 1 ? 2 : 1;
  char buf[512];
  // Each vertical value is multiplied by f before it is divided by d, in whole numbers. Two fields
  // turn 240 247 249 into 480 494 498; a progressive doubled scan turns 400 into 200, and an odd
  // total of 449 into 224. The second line starts with #, so a configuration file takes it as a
  // comment.
  snprintf(buf, sizeof buf,
           "Modeline \"%s\" %.6f %d %d %d %d %d %d %d %d%s%s %cHSync %cVSync\n"
           "# the chip: %d lines a %s at %.3f kHz, %.4f Hz%s",
           label.c_str(), s.pixelClockMHz, t.hDispEnd, t.hSyncStart, t.hSyncEnd, t.hTotal, t.vDispEnd * f / d,
           t.vSyncStart * f / d, t.vSyncEnd * f / d, frameTotal / d, t.interlaced ? " Interlace" : "",
           d == 2 ? " DoubleScan" : "", t.hSyncNegative ? '-' : '+', t.vSyncNegative ? '-' : '+', t.vTotal,
           f == 2 ? "field" : "frame", s.lineRateHz / 1000, s.fieldRateHz, note);
  return buf;
}

void printCatalogueTable(FILE* out, const std::vector<ListRow>& rows, const Monitor* monitor,
                         double tolerancePercent) {
  fprintf(out, "%-9s  %-6s  %-7s  %-9s  %-8s  %-8s  %-8s  %-25s  ", "mode", "class", "size", "interlace",
          "dot MHz", "line kHz", "field Hz", "horizontal");
  if (monitor)
    fprintf(out, "%-25s  %s\n", "vertical", monitor->name().c_str());
  else
    fprintf(out, "vertical\n");
  for (const ListRow& r : rows) {
    // The signal in such a row is whatever the chip showed after the refusal, not the named mode,
    // so none of its numbers are printed.
    if (!r.set) {
      fprintf(out, "%-9s not set by the driver\n", r.name.c_str());
      continue;
    }
    const Signal& s = r.signal;
    const ModelTiming& t = s.chip;
    const ModeIdentity id = identifyMode(s);
    char h[64], v[64];
    snprintf(h, sizeof h, "%d %d %d %d %d %d", t.hDispEnd, t.hBlankStart, t.hSyncStart, t.hSyncEnd,
             t.hBlankEnd, t.hTotal);
    snprintf(v, sizeof v, "%d %d %d %d %d %d", t.vDispEnd, t.vBlankStart, t.vSyncStart, t.vSyncEnd,
             t.vBlankEnd, t.vTotal);
    const std::string size = std::to_string(s.hActive) + "x" + std::to_string(s.frameLines());
    fprintf(out, "%-9s  %-6s  %-7s  %-9s  %-8s  %-8s  %-8s  %-25s  ", r.name.c_str(),
            id.lineClass.empty() ? "?" : id.lineClass.c_str(), size.c_str(),
            t.interlaced ? "yes" : "no", fixed("%.4f", s.pixelClockMHz).c_str(),
            fixed("%.3f", s.lineRateHz / 1000).c_str(), fixed("%.2f", s.fieldRateHz).c_str(), h);
    // r.checked, not the monitor pointer, decides whether a verdict is shown. A fitting mode has
    // no distance to give; near and out both get theirs.
    if (!r.checked)
      fprintf(out, "%s\n", v);
    else if (r.check.verdict() == SIS6326_VERDICT_FITS)
      fprintf(out, "%-25s  fits\n", v);
    else
      fprintf(out, "%-25s  %s %s\n", v, verdictWord(r.check.verdict()), r.check.distance().c_str());
  }
  fprintf(out,
          "horizontal in pixels, vertical in lines of one field: display end, blank start, sync start,\n"
          "sync end, blank end, total\n");
  if (monitor)
    fprintf(out, "monitor: the verdict and, for a mode near or out, how far outside; rates checked with a\n"
                 "tolerance of %g%%\n", tolerancePercent);
}

// Each mode gets a fresh copy of the host's settings and a fresh chip, so neither a request nor
// registers left by one mode can influence the next. With a dump, the chip starts from those
// registers and they must be loaded before the driver runs.
CatalogueList listCatalogue(const HostSettings& host, const Monitor* monitor, double tolerancePercent,
                            const ModelRegisters* dump) {
  CatalogueList list;
  for (const CatalogueMode& mode : catalogueModes()) {
    HostSettings asked = host;
    requestMode(mode, asked);
    SiS6326Model chip(chipConfig(false));
    if (dump) chip.load(*dump);
    const RunRecord run = runDriver(chip, asked, 0, {}, nullptr);
    ListRow row;
    row.name = mode.name;
    row.set = run.modeSet();
    row.signal = measureSignal(run.after);
    if (monitor) {
      row.checked = true;
      row.check = checkMonitor(*monitor, row.signal, tolerancePercent);
      // A mode that was not set cannot count as fitting, even if the signal left on the chip would
      // pass. Without a monitor anyFits stays false, and CatalogueList::passes then ignores it.
      list.anyFits = list.anyFits || (row.set && row.check.fits());
    }
    list.allSet = list.allSet && row.set;
    list.rows.push_back(row);
  }
  return list;
}

void printCatalogueList(FILE* out, const CatalogueList& list, const Monitor* monitor, double tolerancePercent,
                        bool modelines) {
  printCatalogueTable(out, list.rows, monitor, tolerancePercent);
  if (!modelines) return;
  fprintf(out, "\n");
  // Label and modeline are built from the same measured signal, and modes the driver refused are
  // passed over, so fewer modelines than table rows can appear.
  for (const ListRow& r : list.rows)
    if (r.set) fprintf(out, "%s\n", modeline(modelineLabel(r.signal), r.signal).c_str());
}

}  // namespace lowscan::tool
