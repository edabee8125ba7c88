// The generator measured on a table of games (tests/timing/games.inc) and
// monitor presets, through the public calls alone:
//
//   lowscan_games figures   the refresh error and the picture's width, per preset
//   lowscan_games inc       tests/timing/readme_games.inc, the published table's pins
//   lowscan_games table     the game table of docs/generated-modes.md
//   lowscan_games summary   the figures table under it
//   lowscan_games modes [all|published]   each game's mode: line rate, active time, width, refresh error
//   lowscan_games bound     what any choice among the totals the rules allow reaches
//   lowscan_games candidates MONITOR W H HZ   those totals for one game, and the choice
//
// The refresh error is the achieved field rate less the one aimed at. The
// picture's width is its active time (display end / pixel clock) against the
// monitor's at the same line rate (the line period less the preferred front
// porch, sync and back porch): a mode at the preferred blanking is at 0 %, and
// the spread of a preset is its widest game less its narrowest.
//
// The bound does not ask the generator to choose: for each game it takes
// every pair of totals the rules allow (tests/timing/allowed_totals.h: the
// vertical totals of the range that hold the picture and its blanking, the
// horizontal ones whose blanking lies within a character of the preference,
// each at the clock the synthesizer fits) and finds, over every 2 % band of
// widths, the smallest worst refresh error a choice of one pair a game inside
// the band reaches, and the narrowest band inside which every game has a pair
// within 0.005 Hz; besides, the worst game's least refresh error and the
// narrowest band at all. What no choice reaches, no generator does.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "allowed_totals.h"
#include "sis6326_monitor.h"
#include "sis6326_timing.h"

namespace {

struct Game {
  int width, height;
  double refresh;
};
constexpr Game GAMES[] = {
#include "games.inc"
};
constexpr size_t PUBLISHED_GAMES = 10;  // the first ones: the documented table
constexpr const char* PUBLISHED_MONITORS[] = {"arcade_15", "generic_15", "ntsc", "pal", "arcade_31"};
constexpr const char* MEASURED_MONITORS[] = {"arcade_15", "generic_15", "ntsc",   "pal",   "arcade_31",
                                             "arcade_15ex", "arcade_25", "k7000", "k7131"};

struct Made {
  bool ok = false;
  char why[SIS6326_TIMING_ERROR_SIZE] = "";
  SiS6326MonitorRange range{};
  SiS6326Generated g{};
  double error() const { return g.refresh - g.refresh_target; }
  double blankUs() const {
    const SiS6326Timing& a = g.mode.achieved;
    return (a.h_total - a.h_display) / a.pixel_clock;
  }
  double preferredBlankUs() const { return range.hfront_porch_us + range.hsync_pulse_us + range.hback_porch_us; }
  double width() const { return lowscan::allowed::Width(range, g); }
};

Made Generate(const char* monitor, const Game& game, int tuning) {
  Made m;
  SiS6326_ParseMonitorRange(monitor, &m.range, nullptr, 0);
  SiS6326GenerateOptions o;
  SiS6326_DefaultGenerateOptions(&o);
  if (tuning >= 0) o.porch_tuning = tuning;
  m.ok = SiS6326_GenerateModeWith(game.width, game.height, game.refresh, &m.range, &o, &m.g, m.why, sizeof m.why) == 1;
  return m;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Summary {
  std::vector<double> errors;
  double spread = 0;
  void print(const char* name) const {
    std::printf("%-12s %5zu %7s %10.6f %10.6f %8s %8s %7.2f%%\n", name, errors.size(), "", Median(errors),
                errors.empty() ? 0 : *std::max_element(errors.begin(), errors.end()), "", "", spread);
  }
};

void Figures(size_t games, int tuning) {
  Summary published, all;
  std::printf("%-12s %5s %7s %10s %10s %8s %8s %8s\n", "preset", "made", "refused", "median Hz", "max Hz",
              "narrow", "wide", "spread");
  for (const char* monitor : MEASURED_MONITORS) {
    std::vector<double> errors;
    double narrow = INFINITY, wide = -INFINITY;
    int refused = 0;
    for (size_t i = 0; i < games; ++i) {
      const Made m = Generate(monitor, GAMES[i], tuning);
      if (!m.ok) {
        ++refused;
        continue;
      }
      errors.push_back(std::fabs(m.error()));
      narrow = std::min(narrow, m.width());
      wide = std::max(wide, m.width());
    }
    const double spread = (wide - narrow) * 100;
    for (Summary* s : {&published, &all}) {
      if (s == &published && std::find_if(std::begin(PUBLISHED_MONITORS), std::end(PUBLISHED_MONITORS), [&](const char* p) {
                               return std::strcmp(p, monitor) == 0;
                             }) == std::end(PUBLISHED_MONITORS))
        continue;
      s->errors.insert(s->errors.end(), errors.begin(), errors.end());
      s->spread = std::max(s->spread, spread);
    }
    std::printf("%-12s %5zu %7d %10.6f %10.6f %+7.2f%% %+7.2f%% %7.2f%%\n", monitor, errors.size(), refused,
                Median(errors), errors.empty() ? 0 : *std::max_element(errors.begin(), errors.end()),
                narrow * 100, wide * 100, spread);
  }
  published.print("documented");
  all.print("all");
}

// "-" where no choice reaches it.
void PrintBound(const char* format, double v, double scale) {
  if (std::isfinite(v)) std::printf(format, v * scale);
  else std::printf("%12s", "-");
}

void Bound(size_t games) {
  constexpr double BAND = 2 * lowscan::allowed::WIDTH_KEPT, LIMIT_HZ = lowscan::allowed::REFRESH_KEPT_HZ;
  std::printf("%-12s %12s %12s %12s %12s\n", "preset", "least max Hz", "narrowest", "max in 2 %",
              "0.005 Hz in");
  for (const char* monitor : MEASURED_MONITORS) {
    std::vector<std::vector<lowscan::allowed::Totals>> all;
    std::vector<double> starts;
    for (size_t i = 0; i < games; ++i) {
      const Made m = Generate(monitor, GAMES[i], -1);
      if (!m.ok) continue;
      all.push_back(lowscan::allowed::List(m.range, m.g));
      for (const auto& o : all.back()) starts.push_back(o.width);
    }
    // The refresh error no choice avoids: the worst game's best.
    double floor = 0;
    for (const auto& options : all) {
      double best = INFINITY;
      for (const auto& o : options) best = std::min(best, std::fabs(o.error));
      floor = std::max(floor, best);
    }
    double narrowest = INFINITY, bestMax = INFINITY, narrowestKept = INFINITY;
    for (const double start : starts) {
      double worst = 0, reach = 0, reachKept = 0;
      for (const auto& options : all) {
        double best = INFINITY, nearest = INFINITY, nearestKept = INFINITY;
        for (const auto& o : options) {
          if (o.width < start) continue;
          nearest = std::min(nearest, o.width);
          if (o.width <= start + BAND) best = std::min(best, std::fabs(o.error));
          if (std::fabs(o.error) <= LIMIT_HZ) nearestKept = std::min(nearestKept, o.width);
        }
        worst = std::max(worst, best);
        reach = std::max(reach, nearest - start);
        reachKept = std::max(reachKept, nearestKept - start);
      }
      narrowest = std::min(narrowest, reach);
      bestMax = std::min(bestMax, worst);
      narrowestKept = std::min(narrowestKept, reachKept);
    }
    std::printf("%-12s", monitor);
    PrintBound(" %12.6f", floor, 1);
    PrintBound(" %11.2f%%", narrowest, 100);
    PrintBound(" %12.6f", bestMax, 1);
    PrintBound(" %11.2f%%", narrowestKept, 100);
    std::printf("\n");
  }
}

void List(const char* monitor, const Game& game) {
  const Made m = Generate(monitor, game, -1);
  if (!m.ok) {
    std::printf("refused: %s\n", m.why);
    return;
  }
  for (const auto& o : lowscan::allowed::List(m.range, m.g))
    std::printf("  %4d x %4d  width %+6.2f %%  refresh %+.6f Hz%s%s\n", o.h, o.v, o.width * 100, o.error,
                o.keeps() ? "  keeps both" : "", o.besidePoint ? "  beside the point" : "");
  const SiS6326Timing& a = m.g.mode.achieved;
  std::printf("chosen %d x %d  width %+6.2f %%  refresh %+.6f Hz  line rate %.2f Hz\n", a.h_total / 8,
              a.v_total / (a.interlace ? 2 : 1), m.width() * 100, m.error(), m.g.line_rate);
}

void Modes(size_t games) {
  std::printf("%-12s %-16s %10s %10s %8s %10s\n", "preset", "game", "line kHz", "active us", "width", "error Hz");
  for (const char* monitor : MEASURED_MONITORS)
    for (size_t i = 0; i < games; ++i) {
      const Made m = Generate(monitor, GAMES[i], -1);
      if (!m.ok) continue;
      const SiS6326Timing& a = m.g.mode.achieved;
      char game[32];
      std::snprintf(game, sizeof game, "%dx%d@%g", GAMES[i].width, GAMES[i].height, GAMES[i].refresh);
      std::printf("%-12s %-16s %10.4f %10.4f %+7.2f%% %+10.6f\n", monitor, game, m.g.line_rate / 1000,
                  a.h_display / a.pixel_clock, m.width() * 100, m.error());
    }
}

void SummaryTable() {
  std::printf("| preset | median | worst | narrowest | widest | spread |\n| --- | --- | --- | --- | --- | --- |\n");
  for (const char* monitor : PUBLISHED_MONITORS) {
    std::vector<double> errors;
    double narrow = INFINITY, wide = -INFINITY;
    for (size_t i = 0; i < PUBLISHED_GAMES; ++i) {
      const Made m = Generate(monitor, GAMES[i], -1);
      if (!m.ok) continue;
      errors.push_back(std::fabs(m.error()));
      narrow = std::min(narrow, m.width());
      wide = std::max(wide, m.width());
    }
    std::printf("| %s | %.4f Hz | %.4f Hz | %+.2f %% | %+.2f %% | %.2f %% |\n", monitor, Median(errors),
                *std::max_element(errors.begin(), errors.end()), narrow * 100, wide * 100, (wide - narrow) * 100);
  }
}

void Inc() {
  for (const char* monitor : PUBLISHED_MONITORS)
    for (size_t i = 0; i < PUBLISHED_GAMES; ++i) {
      const Game& r = GAMES[i];
      const Made m = Generate(monitor, r, -1);
      if (!m.ok) continue;
      std::printf("    {\"%s\", %d, %d, %g, \"%+.6f\", \"%.3f\", \"%.2f\"},\n", monitor, r.width, r.height, r.refresh,
                  m.error(), m.g.line_rate / 1000, m.blankUs());
    }
}

void Table() {
  std::printf("| Request |");
  for (const char* monitor : PUBLISHED_MONITORS) std::printf(" %s |", monitor);
  std::printf("\n|");
  for (size_t i = 0; i <= std::size(PUBLISHED_MONITORS); ++i) std::printf(" --- |");
  std::printf("\n| preferred blanking |");
  for (const char* monitor : PUBLISHED_MONITORS)
    std::printf(" %.2f us |", Generate(monitor, GAMES[0], -1).preferredBlankUs());
  std::printf("\n");
  for (size_t i = 0; i < PUBLISHED_GAMES; ++i) {
    const Game& r = GAMES[i];
    std::printf("| %dx%d@%g |", r.width, r.height, r.refresh);
    for (const char* monitor : PUBLISHED_MONITORS) {
      const Made m = Generate(monitor, r, -1);
      if (!m.ok) {
        std::printf(" refused: %s |", m.why);
        continue;
      }
      const SiS6326Generated& g = m.g;
      char notes[96] = "";
      size_t used = 0;
      auto note = [&](const char* text) {
        used += size_t(std::snprintf(notes + used, sizeof notes - used, "%s%s", used ? ", " : "", text));
      };
      if (g.mode.achieved.interlace) note("interlaced");
      if (g.compromises & SIS6326_GENERATED_DOUBLESCAN) note("doubled");
      char at[32];
      std::snprintf(at, sizeof at, "at %.2f Hz", g.refresh_target);
      if (g.refresh_target != g.refresh_requested) note(at);
      if (g.compromises & SIS6326_GENERATED_RATE_NEAR) note("near");
      std::printf(" %+.6f Hz, %.3f kHz, %.2f us%s%s%s |", m.error(), g.line_rate / 1000, m.blankUs(),
                  used ? " (" : "", notes, used ? ")" : "");
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* what = argc > 1 ? argv[1] : "figures";
  // figures [all|published] [porch tuning]
  if (std::strcmp(what, "figures") == 0) {
    const bool published = argc > 2 && std::strcmp(argv[2], "published") == 0;
    Figures(published ? PUBLISHED_GAMES : std::size(GAMES), argc > 3 ? std::atoi(argv[3]) : -1);
  } else if (std::strcmp(what, "bound") == 0) {
    Bound(argc > 2 && std::strcmp(argv[2], "published") == 0 ? PUBLISHED_GAMES : std::size(GAMES));
  } else if (std::strcmp(what, "candidates") == 0 && argc == 6) {
    List(argv[2], {std::atoi(argv[3]), std::atoi(argv[4]), std::atof(argv[5])});
  } else if (std::strcmp(what, "inc") == 0) {
    Inc();
  } else if (std::strcmp(what, "modes") == 0) {
    Modes(argc > 2 && std::strcmp(argv[2], "published") == 0 ? PUBLISHED_GAMES : std::size(GAMES));
  } else if (std::strcmp(what, "summary") == 0) {
    SummaryTable();
  } else if (std::strcmp(what, "table") == 0) {
    Table();
  } else {
    std::fprintf(stderr, "usage: lowscan_games [figures [all|published] [porch tuning] | bound [all|published] | candidates MONITOR W H HZ | modes [all|published] | inc | table | summary]\n");
    return 2;
  }
  return 0;
}
