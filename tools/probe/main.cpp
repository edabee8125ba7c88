// lowprobe: reads a SiS 6326 without changing it and writes a chip dump, to
// standard output or to the file -o names. The normal build probes the
// simulated chip (at power-on, or the card a --chip dump keeps); the DOS
// build and a LOWSCAN_LINUX_HARDWARE build probe the real card.
//
//   lowprobe [-o FILE] [--chip FILE]
//
// Exit status: 0 dump written, 1 nothing to probe or the dump could not be
// written, 2 bad command line or a file refused.
#include <cstdio>
#include <string>

#include "files/atomic_file.h"
#include "options/options.h"
#include "dump.h"
#include "lowscan/program.h"
#include "rehearse/echo.h"
#include "lowscan/platform.h"
#include "probe.h"

#if defined(LOWSCAN_PROBE_DOS)
#include <time.h>
#elif defined(LOWSCAN_PROBE_LINUX)
#include <time.h>

#include "sis6326_linux.h"
#else
#include "lowscan/model.h"
#endif

namespace {

using lowscan::tool::Argument;
using lowscan::tool::OptionSpec;

enum ProbeOption : int { OPT_OUTPUT = lowscan::tool::OPT_OWN, OPT_CHIP };

constexpr OptionSpec OWN_OPTIONS[] = {
    {"output", OPT_OUTPUT, Argument::Required, false, nullptr, 'o'},
    {"chip", OPT_CHIP, Argument::Required, false, nullptr},
};

constexpr int EXIT_WRITTEN = 0, EXIT_FAILED = 1, EXIT_BAD_INPUT = 2;

const char* const HELP_HINT = "Try 'lowprobe --help' for more information.";
const char* const HELP =
    "Usage: lowprobe [OPTION]...\n"
    "Reads the SiS 6326's registers, line counter and vertical sync without changing\n"
    "the card, and writes them as a chip dump.\n"
    "\n"
    "  -o, --output FILE   write the dump to FILE, replaced whole or not at all\n"
    "                      (default, and '-': standard output)\n"
    "  --chip FILE         on the simulated chip: probe the card this dump keeps\n"
    "                      (lowmode's simulated cabinet keeps one)\n"
    "  -h, --help, /?      show this help\n"
    "  --version           show the version\n"
    "\n"
    "Exit status: 0 dump written; 1 no chip to probe, or the dump could not be\n"
    "written; 2 bad command line or a file refused (nothing was probed).\n";

int badInput(const std::string& line) {
  std::fprintf(stderr, "lowprobe: %s\n%s\n", lowscan::tool::safeMessage(line).c_str(), HELP_HINT);
  return EXIT_BAD_INPUT;
}

#if defined(LOWSCAN_PROBE_DOS)
class HostClock final : public lowscan::probe::Clock {
 public:
  double nowUs() override { return double(uclock()) * 1e6 / UCLOCKS_PER_SEC; }
};
#elif defined(LOWSCAN_PROBE_LINUX)
class HostClock final : public lowscan::probe::Clock {
 public:
  double nowUs() override {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
  }
};
#else
class ModelClock final : public lowscan::probe::Clock {
 public:
  explicit ModelClock(const lowscan::SiS6326Model& chip) : chip_(chip) {}
  double nowUs() override { return chip_.timeUs(); }

 private:
  const lowscan::SiS6326Model& chip_;
};
#endif

int run(int argc, char** argv) {
  using namespace lowscan::tool;
  const CommandLine cl = scanOwnCommandLine(argc, argv, OWN_OPTIONS);
  std::string output = "-", chipPath;
  bool help = false, version = false;
  for (const Given& g : cl.given) {
    switch (g.spec->id) {
      case OPT_HELP: help = true; break;
      case OPT_VERSION: version = true; break;
      case OPT_OUTPUT: output = g.value; break;
      case OPT_CHIP: chipPath = g.value; break;
      default: break;
    }
  }
  if (!cl.error.empty()) return badInput(cl.error);
  if (help) {
    std::fputs(HELP, stdout);
    return EXIT_WRITTEN;
  }
  if (version) {
    std::printf("lowprobe %s\n", LOWSCAN_VERSION);
    return EXIT_WRITTEN;
  }
  if (output.empty()) return badInput("-o: needs a file name ('-' for standard output)");
  // The dump's file is checked before the card is probed.
  OutputFile file;
  if (const std::string why = file.check(output, true); !why.empty())
    return badInput("cannot write '" + output + "': " + why);

  lowscan::probe::ProbeOptions options;
  lowscan::probe::ChipDump dump;
  std::string error;
#if defined(LOWSCAN_PROBE_DOS) || defined(LOWSCAN_PROBE_LINUX)
  if (!chipPath.empty()) return badInput("--chip: this lowprobe probes the real card; a dump is the simulated chip's");
#endif
#if defined(LOWSCAN_PROBE_DOS)
  options.platform = "dos";
  HostClock clock;
  const bool probed = lowscan::probe::probeChip(lowscan::platform(), clock, options, dump, error);
#elif defined(LOWSCAN_PROBE_LINUX)
  options.platform = "linux";
  options.monoPorts = false;  // the opt-in opens 3C0h-3DFh only
  if (!SiS6326_UseLinuxHardware()) {
    std::fprintf(stderr, "lowprobe: %s\n", SiS6326_LinuxHardwareError());
    return EXIT_FAILED;
  }
  HostClock clock;
  const bool probed = lowscan::probe::probeChip(lowscan::platform(), clock, options, dump, error);
#else
  lowscan::SiS6326Model chip;  // as a host finds it: locked, at power-on
  if (!chipPath.empty()) {
    // The card a dump keeps; a file not there yet is a card at power-on.
    lowscan::probe::ChipDump kept;
    switch (lowscan::probe::loadDump(chipPath, kept, error)) {
      case lowscan::probe::DumpFile::Unreadable:
        return badInput("--chip: " + error);
      case lowscan::probe::DumpFile::NotADump:
        return badInput(error);
      case lowscan::probe::DumpFile::Read:
        chip.load(kept.regs);
        break;
      case lowscan::probe::DumpFile::Missing:
        break;
    }
  }
  ModelClock clock(chip);
  const bool probed = lowscan::probe::probeChip(chip, clock, options, dump, error);
#endif
  if (!probed) {
    std::fprintf(stderr, "lowprobe: %s\n", error.c_str());
    return EXIT_FAILED;
  }
  if (const std::string why = file.write(lowscan::probe::dumpText(dump)); !why.empty()) {
    std::fprintf(stderr, "lowprobe: %s\n", safeMessage(why).c_str());
    return EXIT_FAILED;
  }
  return EXIT_WRITTEN;
}

}  // namespace

int main(int argc, char** argv) { return lowscan::finishStandardOutput("lowprobe", run(argc, argv)); }
