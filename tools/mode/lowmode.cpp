/*
 * Reads lowmode's command line and runs the one command it asks for. readLowmodeCommandLine
 * applies the options, turns down combinations that do not go together and merges in the
 * configuration, all without the chip; the first fault ends the reading and travels back in the
 * request. Session::run copies the request into the session, answers the commands that need no
 * chip, and only then opens the chip, loads the simulated card, carries out the command and writes
 * the card back.
 */
#include "mode/lowmode.h"

#include "mode/session.h"
#include "probe/probe.h"
#include "rehearse/echo.h"

namespace lowscan::tool {

namespace lowmode {

namespace {

// --adjust's help says an arrow moves the picture by a character of 8 pixels.
static_assert(CHAR_PIXELS == 8, "--adjust's help names the 8-pixel step");

// The scanner and the help text both read this table, so an option's spelling, argument and
// description are changed here together.
constexpr OptionSpec OWN_OPTIONS[] = {
    {"force", OPT_FORCE, Argument::None, false, nullptr, 0, nullptr,
     "set the mode even where the monitor refuses it"},
    {"restore", OPT_RESTORE, Argument::None, false, nullptr, 0, nullptr,
     "put back the mode saved before the last mode set"},
    {"save", OPT_SAVE, Argument::Required, false, nullptr, 0, "NAME",
     "save the options given as [profile NAME] and stop"},
    {"verbose", OPT_VERBOSE, Argument::None, false, nullptr, 0, nullptr, "add the driver's own log to the report"},
    {"adjust", OPT_ADJUST, Argument::None, false, nullptr, 0, nullptr,
     "then centre the picture by keys: the arrows move it\n"
     "by 8 pixels or a line that way, only the sync moved\n"
     "each time (a move outside the monitor is refused);\n"
     "s steps the horizontal skew 0-7 on the chip; Enter\n"
     "saves center-x and center-y into the --save NAME or\n"
     "--profile NAME profile (else 'adjusted'), Esc or q\n"
     "puts the chip back as it was"},
    {"preview", OPT_PREVIEW, Argument::Required, false, nullptr, 0, "FILE",
     "with --adjust on the simulated chip: the picture the\n"
     "tube shows, as a PNG, after every step"},
    {"resident", OPT_RESIDENT, Argument::None, false, nullptr, 0, nullptr,
     "record the modes that [resident] in lowscan.ini maps\n"
     "to BIOS modes ('13 = 320x240', '101 = PROFILE', and\n"
     "'3 = prompt', the DOS prompt at 15 kHz) into\n"
     "LOWSCAN.TBL beside it, for LOWTSR.COM; each is checked\n"
     "against the monitor first (takes --config, --monitor,\n"
     "--tolerance, --force and --verbose)"},
    {"chip", OPT_CHIP, Argument::Required, false, nullptr, 0, "FILE",
     "on the simulated chip: the cabinet's card, kept in\n"
     "FILE (a lowprobe dump) from one run to the next;\n"
     "a file not there yet is a card at power-on (default:\n"
     "lowmode.chp beside the state file)"},
    {"list", OPT_LIST, Argument::None, false, nullptr, 0, nullptr,
     "every catalogue mode with its timing and, with a\n"
     "monitor, its verdict (takes --monitor, --tolerance,\n"
     "--profile, --config and --modeline)"},
    {"check", OPT_CHECK, Argument::None, false, nullptr, 0, nullptr,
     "rehearse the mode set on the simulated chip and judge\n"
     "it against the monitor, as a set would, then stop"},
    {"modeline", OPT_MODELINE, Argument::None, false, nullptr, 0, nullptr,
     "the mode as an X11 modeline too (with --list: every\n"
     "mode)"},
};

std::string helpText() {
  // The shared options' text is the table's; what only lowmode says of one
  // follows it.
  auto line = [](int id, const char* addition = "") { return optionHelp(id, OWN_OPTIONS, addition); };
  // The groups are listed by hand: an option added to OWN_OPTIONS is accepted at once but appears
  // in the help only when a line() for it is put into a group.
  return std::string(
             "Usage: lowmode [OPTION]...\n"
             "Set a low line-rate mode on the SiS 6326 and keep it, after checking it\n"
             "against the monitor. The registers it changes are saved first, so that\n"
             "'lowmode --restore' puts the old mode back.\n"
             "\n"
             "Mode request (one of them; default 640x480 interlaced, 15 kHz class):\n") +
         line(OPT_SIZE) + line(OPT_24KHZ) + line(OPT_SELECTOR) + line(OPT_MODE) + line(OPT_TIMING) +
         line(OPT_GENERATE) + line(OPT_PORCH_TUNING) + line(OPT_EXACT_REFRESH) + line(OPT_ROTATE) +
         line(OPT_FALLBACK) +
         "Host picture:\n" + line(OPT_DISPLAY) + line(OPT_OFFSET) + line(OPT_CENTER_X) + line(OPT_CENTER_Y) +
         "Tuning:\n" + line(OPT_THRESHOLD_HIGH) + line(OPT_THRESHOLD_LOW) + line(OPT_PCI_BURST) +
         line(OPT_DRAM_ONE_CYCLE) +
         "Monitor:\n" + line(OPT_MONITOR, ";\na mode outside it is refused") +
         line(OPT_TOLERANCE, ";\na near mode is set, with a warning") + line(OPT_FORCE) +
         "Profiles (lowscan.ini):\n" + line(OPT_PROFILE) + line(OPT_SAVE) + line(OPT_PROFILES) + line(OPT_CONFIG) +
         "Picture:\n" + line(OPT_VBE) + line(OPT_PATTERN) + line(OPT_ADJUST) + line(OPT_PREVIEW) +
         "Looking first (nothing reaches the chip):\n" + line(OPT_CHECK) + line(OPT_LIST) + line(OPT_MODELINE) +
         "Other:\n" + line(OPT_RESIDENT) + line(OPT_RESTORE) + line(OPT_CHIP) + line(OPT_VERBOSE) + line(OPT_HELP) +
         line(OPT_VERSION) +
         "\n"
         "Without a monitor (no --monitor, no [monitor] in lowscan.ini) a 15 kHz class\n"
         "catalogue mode is set; a 24 kHz class mode, or a timing of your own outside\n"
         "generic_15, needs --force. A mode smaller than the size asked for needs\n"
         "--force too.\n"
         "\n"
         "Exit status: 0 set; 1 refused by the monitor, or no mode fits, or a smaller\n"
         "mode than asked, or no chip; 2 bad input or a bad file (nothing is written\n"
         "to the chip). --check exits as the set would, short of the chip; --list\n"
         "exits 1 when no mode fits the monitor.\n";
}

// The probe's time on the simulated chip is the chip's own.
class SimulatedClock final : public probe::Clock {
 public:
  explicit SimulatedClock(const SiS6326Model& chip) : chip_(chip) {}
  double nowUs() override { return chip_.timeUs(); }

 private:
  // Held by reference, so the chip must outlive the clock; keepCard makes the clock as a local
  // beside a chip that the platform owns.
  const SiS6326Model& chip_;
};

}  // namespace

}  // namespace lowmode

using namespace lowmode;

// What --resident takes besides itself: the monitor, where the file is, and
// how much to say. The modes come from the file.
bool residentOption(int id) {
  // An option missing from this list is refused beside --resident, so a new option that --resident
  // should accept has to be added here.
  return id == OPT_RESIDENT || id == OPT_CONFIG || id == OPT_MONITOR || id == OPT_TOLERANCE || id == OPT_FORCE ||
         id == OPT_VERBOSE || id == OPT_CHIP;
}

// What --list takes besides itself: the monitor, where it comes from, and
// the modelines.
bool listOption(int id) {
  return id == OPT_LIST || id == OPT_MONITOR || id == OPT_TOLERANCE || id == OPT_PROFILE || id == OPT_CONFIG ||
         id == OPT_MODELINE;
}

// What --check cannot take: it writes nothing, to the chip or to a file.
bool changesSomething(int id) {
  return id == OPT_SAVE || id == OPT_ADJUST || id == OPT_PATTERN || id == OPT_PREVIEW;
}

std::string hexMode(uint16_t mode) {
  // Room enough for any 16-bit mode: FFFFh is five characters and the terminator. 0x13 gives 13h,
  // 0x101 gives 101h.
  char text[8];
  std::snprintf(text, sizeof text, "%Xh", mode);
  return text;
}

// A request with an empty error is ready to run. Until useConfig has succeeded, merged holds just
// the command line and config is empty, which is how help, the version and --restore come back.
LowmodeRequest readLowmodeCommandLine(int argc, char** argv, const Surroundings& where) {
  LowmodeRequest r;
  const CommandLine cl = scanCommandLine(argc, argv, OWN_OPTIONS);
  r.given = r.merged = cl.given;
  auto given = [&r](int id) { return isGiven(r.given, id); };
  try {
    // Options apply in order up to a bad word, so the first fault is the one told.
    for (const Given& g : r.given) applyOption(g, r.options);
    if (!cl.error.empty()) throw OptionFailure{cl.error};
    // Tested after the scan's own error, so a bad word on the line is reported even beside --help.
    if (r.options.help || r.options.version) return r;
    // Restoring is typed blind at a dark screen: it takes nothing else and
    // does not depend on lowscan.ini being readable.
    if (given(OPT_RESTORE)) {
      // The limit counts the options given: --restore --chip FILE is two against a limit of two
      // and passes, while --restore --force is two against one and is refused. --profiles counts
      // the same way below, with --config as its one companion.
      if (r.given.size() > (given(OPT_CHIP) ? 2u : 1u)) throw OptionFailure{"--restore takes no other options"};
      return r;
    }
    // These combination tests look at r.given, what was typed, and run before the configuration is
    // read; options that a profile brings in are not held against the user.
    if (given(OPT_RESIDENT))
      for (const Given& g : r.given)
        if (!residentOption(g.spec->id))
          throw OptionFailure{"--resident takes its modes from [resident] in lowscan.ini; " + optionName(*g.spec) +
                              " does not go with it"};
    if (given(OPT_LIST))
      for (const Given& g : r.given)
        if (!listOption(g.spec->id))
          throw OptionFailure{"--list sets every catalogue mode itself; " + optionName(*g.spec) +
                              " does not go with it"};
    if (given(OPT_CHECK))
      for (const Given& g : r.given)
        if (changesSomething(g.spec->id))
          throw OptionFailure{"--check writes nothing; " + optionName(*g.spec) + " does not go with it"};
    if (given(OPT_PROFILES) && r.given.size() > (given(OPT_CONFIG) ? 2u : 1u))
      throw OptionFailure{"--profiles only lists the profiles; it takes --config alone"};
    // Saving alone sets no mode, so there is no refusal for --force to override. With --adjust a
    // mode is set first, and --force has its use.
    if (given(OPT_SAVE) && given(OPT_FORCE) && !given(OPT_ADJUST))
      throw OptionFailure{"--save only saves; it takes no --force"};
    if (given(OPT_PREVIEW) && !given(OPT_ADJUST)) throw OptionFailure{"--preview needs --adjust"};
    ConfigUse use;
    // A fault found here leaves refused false, so run() exits with EXIT_BAD_INPUT and shows the
    // hint that came with it, if there is one.
    if (!useConfig(where, r.given, r.options, use, given(OPT_SAVE))) {
      r.error = safeMessage(use.error);
      r.hint = use.hint;
      return r;
    }
    r.config = use.config;
    r.merged = use.merged;
    if (given(OPT_PROFILES)) return r;
    if (given(OPT_LIST)) {
      // This has to wait for useConfig, because the monitor may come from the file instead of the
      // command line.
      if (given(OPT_TOLERANCE) && !r.options.monitor)
        throw OptionFailure{"--tolerance needs --monitor (or a [monitor] in lowscan.ini)"};
      return r;
    }
    checkModeRequest(r.merged);
    // A plain --save leaves here with its request checked but without the tolerance test and
    // finishModeOptions, which matter only when a mode is to be set. With --adjust it goes on,
    // since the mode is set before the centring is saved.
    if (given(OPT_SAVE) && !given(OPT_ADJUST)) return r;
    if (given(OPT_TOLERANCE) && !r.options.monitor)
      throw OptionFailure{"--tolerance needs --monitor (or a [monitor] in lowscan.ini)"};
    finishModeOptions(r.options, r.merged);
  } catch (const OptionFailure& f) {
    r.error = safeMessage(f.message);
    // Carries the difference between good input the monitor turns down (exit status 1) and bad
    // input (2) over to run().
    r.refused = f.refused;
  }
  return r;
}

namespace lowmode {

int Session::run(int argc, char** argv) {
  LowmodeRequest r = readLowmodeCommandLine(argc, argv, c_.where);
  if (!r.error.empty() && r.refused)
    return fail(EXIT_REFUSED, r.error + "; nothing was written", "Another size, refresh or --monitor may fit.");
  if (!r.error.empty()) return fail(EXIT_BAD_INPUT, r.error, r.hint.empty() ? HELP_HINT : r.hint);
  // The commands work from these members, as resident() does with all three, so they are filled
  // before any command is chosen.
  given_ = r.given;
  options_ = r.options;
  config_ = r.config;
  if (options_.help) {
    std::fputs(helpText().c_str(), c_.out);
    return EXIT_SET;
  }
  if (options_.version) {
    std::fprintf(c_.out, "lowmode %s\n", LOWSCAN_VERSION);
    return EXIT_SET;
  }
  if (given(OPT_PROFILES)) {
    std::fputs(profilesText(config_).c_str(), c_.out);
    return EXIT_SET;
  }
  // With --adjust, --save names the profile the centring goes into.
  if (given(OPT_SAVE) && !given(OPT_ADJUST) && !given(OPT_RESTORE)) return save(withAppliedCentring(r.merged));
  merged_ = r.merged;
  if (given(OPT_PREVIEW)) {
    const std::string& path = last(OPT_PREVIEW)->value;
    // Checked before the chip is opened, so that a preview file that cannot be written stops the
    // run while the old mode is still on the screen.
    if (const std::string why = preview_.check(path); !why.empty())
      return fail(EXIT_BAD_INPUT, "--preview: cannot write '" + safeMessage(path) + "': " + why + "; nothing was set",
                  "");
  }

  // Looking first needs no chip: both run on simulated chips of their own.
  if (given(OPT_LIST)) return list();
  // The same set() serves --check and a real mode set. Returning here skips the opener, loadCard
  // and keepCard, so a rehearsal neither loads the kept card nor writes it back.
  if (given(OPT_CHECK)) return set();

  // Only from here is the chip needed.
  const ChipOpener open = c_.openChip ? c_.openChip : chipOpener();
  // An opener in the context goes before the program's own, and with neither there is nothing to
  // open. A reason returned by the opener ends the run before the card is loaded or a mode set.
  if (open)
    if (const std::string why = open(); !why.empty()) return fail(EXIT_REFUSED, why, "");
  if (const int status = loadCard(); status != EXIT_SET) return status;
  // The status is held while keepCard runs, so the card is written back after a refused command
  // too, and the command's own status is what the caller gets.
  const int status = given(OPT_RESTORE) ? restore() : given(OPT_RESIDENT) ? resident() : set();
  keepCard();
  return status;
}

// The simulated cabinet's card: where it is kept, or "" where it is not.
std::string Session::cardPath() const {
  // The cast tells the simulated chip from a real one. With an empty path loadCard returns before
  // card_ is given a file, and keepCard then has nothing to write.
  if (!dynamic_cast<SiS6326Model*>(&platform())) return "";
  if (const Given* g = last(OPT_CHIP)) return g->value;
  return c_.keepSimulatedCard ? chipFilePath(c_.where) : "";
}

int Session::loadCard() {
  if (given(OPT_CHIP) && !dynamic_cast<SiS6326Model*>(&platform()))
    return fail(EXIT_BAD_INPUT, "--chip: this lowmode sets the real card; a chip file is the simulated chip's", "");
  const std::string path = cardPath();
  if (path.empty()) return EXIT_SET;
  // The default file is made in the state folder, as the state file is.
  const std::string what = given(OPT_CHIP) ? "--chip: " : "the simulated card: ";
  std::string why;
  // Folders are made for the default file only; a --chip path is taken as typed, and card_.check
  // tells whether it can be written.
  if (!given(OPT_CHIP) && !makeParentDirectories(path, why))
    return fail(EXIT_BAD_INPUT, what + safeMessage(why) + "; nothing was set", "");
  // Checked before the run, so that a card that cannot be kept stops it.
  if (const std::string cannot = card_.check(path); !cannot.empty())
    return fail(EXIT_BAD_INPUT, what + "cannot write '" + safeMessage(path) + "': " + cannot + "; nothing was set", "");
  probe::ChipDump dump;
  // A file that is there but cannot be used stops the run: going on would let keepCard replace its
  // contents with a different card at the end.
  switch (probe::loadDump(path, dump, why)) {
    case probe::DumpFile::Missing:
      return EXIT_SET;  // a new cabinet: the card as it is, at power-on
    case probe::DumpFile::Unreadable:
      return fail(EXIT_BAD_INPUT, what + safeMessage(why) + "; nothing was set", "");
    case probe::DumpFile::NotADump:
      return fail(EXIT_BAD_INPUT, safeMessage(why) + "; nothing was set",
                  "The file is not a chip dump: move it away, and the card starts at power-on.");
    case probe::DumpFile::Read:
      break;
  }
  // The reference cast would throw on another platform, but a path that is not empty means
  // cardPath has already found the simulated chip.
  dynamic_cast<SiS6326Model&>(platform()).load(dump.regs);
  return EXIT_SET;
}

// The card as this run leaves it, probed as lowprobe probes it, into its file.
void Session::keepCard() {
  if (card_.path().empty()) return;
  auto& chip = dynamic_cast<SiS6326Model&>(platform());
  SimulatedClock clock(chip);
  probe::ChipDump dump;
  std::string why;
  // why serves both steps: a failed probe leaves its reason there, and a good one has it replaced
  // by the result of the write, empty on success. Either failure is only a warning, since the
  // command itself is already done.
  if (probe::probeChip(chip, clock, probe::ProbeOptions{}, dump, why)) why = card_.write(probe::dumpText(dump));
  if (!why.empty())
    std::fprintf(c_.err, "lowmode: warning: the simulated card was not kept: %s\n", safeMessage(why).c_str());
}

}  // namespace lowmode

ChipOpener& chipOpener() {
  // Made on the first call, so an initialiser in another source file can assign through the
  // reference before main, whatever order the files are initialised in.
  static ChipOpener opener = nullptr;
  return opener;
}

int runLowmode(int argc, char** argv, const LowmodeContext& context) {
  // Each call has a Session of its own, so the options and card file of one run do not carry over
  // into the next in the same process.
  Session session(context);
  return session.run(argc, argv);
}

}  // namespace lowscan::tool
