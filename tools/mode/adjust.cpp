// lowmode --adjust: centring at the cabinet, key by key, and the skew step.
#include "mode/session.h"

#include "lowscan/sis.h"
#include "mode/keys.h"
#include "picture/png.h"
#include "rehearse/echo.h"

namespace lowscan::tool::lowmode {

// The chip's centring steps: a character and a line.
constexpr int CENTRE_STEP_X = CHAR_PIXELS, CENTRE_STEP_Y = 1;
constexpr const char* DEFAULT_ADJUST_PROFILE = "adjusted";

// One step of the horizontal skew (SR12 bits 7-5, 0..7 and round again) on
// the chip, the sync registers otherwise as the centring left them. Public
// sources do not say whether a step is a pixel or a character: what the tube
// shows on the grid answers it.
void Session::stepSkew() {
  errorlog = given(OPT_VERBOSE) ? c_.out : nullptr;
  const int skew = (GetHorizontalSkew() + 1) % (int(sis::SR12_HSKEW.max) + 1);
  SetHorizontalSkew(skew);
  errorlog = nullptr;
  std::fprintf(c_.out,
               "lowmode: skew %d of 0-%d: does the grid move by 1 pixel or by 8 (a character) at each step? "
               "Arrows and Enter put the skew back\n",
               skew, int(sis::SR12_HSKEW.max));
  std::fflush(c_.out);
}

// With --preview on the simulated chip: what the tube shows now.
void Session::preview() {
  if (!given(OPT_PREVIEW)) return;
  auto* model = dynamic_cast<SiS6326Model*>(&platform());
  std::string why = "the preview needs the simulated chip", bytes;
  if (model) {
    const ModelFrame f = model->scanOut();
    if (!picture::encodePng({f.width, f.height, f.rgb}, bytes, why)) {
      why = preview_.path() + ": " + why;
    } else {
      why = preview_.write(bytes);
      if (why.empty()) return;
    }
  }
  std::fprintf(c_.err, "lowmode: warning: --preview: %s\n", safeMessage(why).c_str());
}

// Interactive centring: each arrow key moves the picture by the chip's step,
// rehearsed first and judged against the monitor (a setting it refuses is
// never made), then made on the chip by moving the sync pulses alone. The
// shift kept, shown and saved is the one the driver applies.
int Session::adjust() {
  HostSettings host = options_.host;
  // Where the mode itself puts the pulses: the applied shift is measured from it.
  HostSettings uncentred = host;
  uncentred.centerX = uncentred.centerY = 0;
  Judgement base, now;
  rehearse(uncentred, base);
  rehearse(host, now);
  auto applied = [&](const Judgement& j, HostSettings& h) {
    h.centerX = j.signal.chip.hSyncStart - base.signal.chip.hSyncStart;
    h.centerY = j.signal.chip.vSyncStart - base.signal.chip.vSyncStart;
  };
  applied(now, host);
  auto status = [&](const Judgement& j) {
    std::fprintf(c_.out, "lowmode: center_x %d, center_y %d: lines %s kHz, fields %s Hz; %s\n", host.centerX,
                 host.centerY, format("%.3f", j.signal.lineRateHz / 1000).c_str(),
                 format("%.2f", j.signal.fieldRateHz).c_str(), j.verdict.c_str());
    std::fflush(c_.out);
  };
  std::fprintf(c_.out,
               "lowmode: adjusting: arrows move the picture, s steps the skew, Enter saves, Esc or q puts the old "
               "mode back\n");
  status(now);
  preview();
  RawTerminal raw(c_.in);
  [[maybe_unused]] TerminalKeys keys(c_.in);
  bool skewed = false;  // the skew stepped since the centring last wrote it
  auto centre = [&](const HostSettings& h) {
    errorlog = given(OPT_VERBOSE) ? c_.out : nullptr;
    const int result = SiS6326_SetCentre(h.centerX, h.centerY);
    errorlog = nullptr;
    skewed = false;
    return result == 1;
  };
  // Written again as the mode set left them, which makes the driver take the
  // mode's own pulses as its base now, before the skew key can move one.
  if (!centre(options_.host))
    return fail(EXIT_REFUSED, "the driver did not centre the mode", "'lowmode --restore' puts the saved mode back.");
  for (;;) {
#if defined(__DJGPP__)
    const Key key = readBiosKey(platform());
#else
    const Key key = keys.next();
#endif
    if (key == Key::Escape || key == Key::End) {
      std::fprintf(c_.out, "lowmode: adjusting ended without saving\n");
      return restore();
    }
    if (key == Key::Enter) break;
    if (key == Key::Skew) {
      stepSkew();
      skewed = true;
      preview();
      continue;
    }
    // The picture moves against the sync: a later pulse puts it further left or up.
    HostSettings next = host;
    switch (key) {
      case Key::Left: next.centerX += CENTRE_STEP_X; break;
      case Key::Right: next.centerX -= CENTRE_STEP_X; break;
      case Key::Up: next.centerY += CENTRE_STEP_Y; break;
      case Key::Down: next.centerY -= CENTRE_STEP_Y; break;
      default: continue;
    }
    Judgement j;
    if (!rehearse(next, j)) {
      std::fprintf(c_.out, "\alowmode: refused: center_x %d, center_y %d: %s; the picture stays\n", next.centerX,
                   next.centerY, j.outside.c_str());
      std::fflush(c_.out);
      continue;
    }
    if (j.signal.chip.hSyncStart == now.signal.chip.hSyncStart &&
        j.signal.chip.vSyncStart == now.signal.chip.vSyncStart) {
      std::fprintf(c_.out, "\alowmode: refused: center_x %d, center_y %d: the sync cannot move further that way\n",
                   next.centerX, next.centerY);
      std::fflush(c_.out);
      continue;
    }
    if (!centre(next))
      return fail(EXIT_REFUSED, "the driver did not centre the mode again",
                  "'lowmode --restore' puts the saved mode back.");
    applied(j, host);
    now = j;
    status(now);
    preview();
  }
  // The skew back where the centring puts it before the centring is saved.
  if (skewed) centre(host);

  // Enter: the offsets into the profile.
  const std::string name =
      given(OPT_SAVE) ? last(OPT_SAVE)->value : !options_.profile.empty() ? options_.profile : DEFAULT_ADJUST_PROFILE;
  // A pattern given only showed the picture while centring it: not saved.
  std::vector<Given> keep;
  for (const Given& g : merged_)
    if (g.spec->id != OPT_CENTER_X && g.spec->id != OPT_CENTER_Y && g.spec->id != OPT_PATTERN) keep.push_back(g);
  keep.push_back({findSharedOption("center-x"), std::to_string(host.centerX), true});
  keep.push_back({findSharedOption("center-y"), std::to_string(host.centerY), true});
  const auto merge = [&](const std::vector<ProfileOption>& held) { return mergedProfile(held, keep); };
  std::string error;
  if (!validProfileName(name) || config_.path.empty() ||
      !saveProfile(config_.path, name, merge, checkConfigOption, error))
    return fail(EXIT_BAD_INPUT, "--adjust: cannot save profile '" + name + "'" + (error.empty() ? "" : ": " + error),
                "The mode stays set; 'lowmode --restore' puts the old one back.");
  std::fprintf(c_.out, "lowmode: saved center-x %d, center-y %d in profile '%s' of %s\n", host.centerX, host.centerY,
               name.c_str(), config_.path.c_str());
  return EXIT_SET;
}

}  // namespace lowscan::tool::lowmode
