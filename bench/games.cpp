// The generator measured on a table of games (tests/timing/games.inc) and
// monitor presets, through the public calls alone:
//
//   lowscan_games figures   the refresh error and the picture's width, per preset
//   lowscan_games inc       tests/timing/readme_games.inc, the published table's pins
//   lowscan_games table     the game table of docs/generated-modes.md
//   lowscan_games bound     what any choice among the totals the rules allow reaches
//
// The refresh error is the achieved field rate less the one aimed at. The
// picture's width is its active time (display end / pixel clock) against the
// monitor's at the same line rate (the line period less the preferred front
// porch, sync and back porch): a mode at the preferred blanking is at 0 %, and
// the spread of a preset is its widest game less its narrowest.
//
// The bound does not ask the generator to choose: for each game it takes the
// shape and refresh target the generator chose, and lists every candidate
// the rules allow -- each vertical total whose line rate lies in the range
// (beside a single line rate: within half a per cent of it) and that holds
// the picture's lines and the preferred vertical blanking, each horizontal
// total whose blanking lies within one character of the preference, the clock
// the synthesizer fits for it -- and then finds, over every 2 % band of
// widths, the smallest worst refresh error a choice of one candidate a game
// inside the band reaches, and the narrowest band inside which every game has
// a candidate within 0.005 Hz.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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
  // The active time against the monitor's at this line rate, less one.
  double width() const {
    const SiS6326Timing& a = g.mode.achieved;
    return (a.h_display / a.pixel_clock) / (1e6 / g.line_rate - preferredBlankUs()) - 1;
  }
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

struct Option {
  double width, error;
};

// Every candidate for the game on the monitor the rules allow, in the
// generator's own shape and target.
std::vector<Option> Candidates(const Made& m) {
  std::vector<Option> out;
  const SiS6326MonitorRange& r = m.range;
  const SiS6326Timing& a = m.g.mode.achieved;
  const int fields = a.interlace ? 2 : 1, scale = a.doublescan ? 2 : 1;
  const int lines = a.v_display / fields;
  const int chars = a.h_display / 8;
  const double target = m.g.refresh_target, blankUs = m.preferredBlankUs();
  double lo = r.hfreq_min_hz, hi = r.hfreq_max_hz;
  if (lo == hi) lo *= 0.995, hi *= 1.005;
  double vLo = r.vfreq_min_hz, vHi = r.vfreq_max_hz;
  if (vLo == vHi) vLo *= 0.995, vHi *= 1.005;
  auto atLeastOne = [](double v) { return std::max(1, int(std::floor(v + 0.5))); };
  for (int v = int(std::ceil(lo / (scale * target))); v <= int(std::floor(hi / (scale * target))); ++v) {
    const double line = v * scale * target, k = line / 1000 / scale;
    const int blank = atLeastOne(r.vfront_porch_ms * k) + atLeastOne(r.vsync_pulse_ms * k) +
                      atLeastOne(r.vback_porch_ms * k);
    if (v - lines < blank) continue;
    // Blanking of H - chars characters against blankUs x clock / 8: within one.
    const double ideal = chars / (1 - blankUs * 1e-6 * line);
    for (int h = int(std::floor(ideal - 2 * ideal / chars)); h <= int(std::ceil(ideal + 2 * ideal / chars)); ++h) {
      SiS6326Clock c;
      if (h < chars + 3 || !SiS6326_FitClock(8.0 * h * line / 1e6, &c, nullptr, 0)) continue;
      const double achievedLine = c.mhz * 1e6 / (8 * h), refresh = achievedLine / (v * scale);
      if (std::fabs(h - chars - blankUs * c.mhz / 8) > 1 + 1e-9) continue;
      if (achievedLine < lo || achievedLine > hi || refresh < vLo || refresh > vHi) continue;
      const double width = (8.0 * chars / c.mhz) / (1e6 / achievedLine - blankUs) - 1;
      out.push_back({width, refresh - target});
    }
  }
  return out;
}

void Bound(size_t games) {
  constexpr double BAND = 0.02, LIMIT_HZ = 0.005;
  std::printf("%-12s %22s %22s\n", "preset", "best max Hz in 2 %", "narrowest for 0.005 Hz");
  for (const char* monitor : MEASURED_MONITORS) {
    std::vector<std::vector<Option>> all;
    std::vector<double> starts;
    for (size_t i = 0; i < games; ++i) {
      const Made m = Generate(monitor, GAMES[i], -1);
      if (!m.ok) continue;
      all.push_back(Candidates(m));
      if (std::getenv("EXP_LIST")) {
        std::printf("%s %dx%d@%g:", monitor, GAMES[i].width, GAMES[i].height, GAMES[i].refresh);
        for (const Option& o : all.back()) std::printf(" (%+.2f%% %+.5f)", o.width * 100, o.error);
        std::printf("\n");
      }
      for (const Option& o : all.back()) starts.push_back(o.width);
    }
    double bestMax = INFINITY, narrowest = INFINITY;
    for (const double start : starts) {
      double worst = 0, reach = 0;
      for (const auto& options : all) {
        double best = INFINITY, nearest = INFINITY;
        for (const Option& o : options) {
          if (o.width >= start && o.width <= start + BAND) best = std::min(best, std::fabs(o.error));
          if (o.width >= start && std::fabs(o.error) <= LIMIT_HZ) nearest = std::min(nearest, o.width);
        }
        worst = std::max(worst, best);
        reach = std::max(reach, nearest - start);
      }
      bestMax = std::min(bestMax, worst);
      narrowest = std::min(narrowest, reach);
    }
    std::printf("%-12s %22.6f %21.2f%%\n", monitor, bestMax, narrowest * 100);
  }
}

void Inc() {
  for (const char* monitor : PUBLISHED_MONITORS)
    for (size_t i = 0; i < PUBLISHED_GAMES; ++i) {
      const Game& r = GAMES[i];
      const Made m = Generate(monitor, r, -1);
      if (!m.ok) continue;
      char name[24];
      std::snprintf(name, sizeof name, "\"%s\",", monitor);
      std::printf("    {%-13s %d, %d, %g, \"%+.6f\", \"%.3f\", \"%.2f\"},\n", name, r.width, r.height, r.refresh,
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
  } else if (std::strcmp(what, "inc") == 0) {
    Inc();
  } else if (std::strcmp(what, "table") == 0) {
    Table();
  } else {
    std::fprintf(stderr, "usage: lowscan_games [figures [all|published] [porch tuning] | bound [all|published] | inc | table]\n");
    return 2;
  }
  return 0;
}
