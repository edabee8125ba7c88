// lowprobe: reads a SiS 6326 without changing it and writes a chip dump, to
// standard output or to the file -o names. The normal build probes the
// simulated chip; the DOS build and a LOWSCAN_LINUX_HARDWARE build probe the
// real card.
//
//   lowprobe [-o FILE]
//
// Exit status: 0 dump written, 1 nothing to probe or the dump could not be
// written, 2 bad command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "dump.h"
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

const char* const USAGE =
    "usage: lowprobe [-o FILE]\n"
    "Reads the SiS 6326's registers, line counter and vertical sync without changing\n"
    "the card, and writes them as a chip dump (standard output, or FILE).\n";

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

bool writeAll(const std::string& text, const char* path) {
  FILE* f = path ? std::fopen(path, "w") : stdout;
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = (path ? std::fclose(f) : std::fflush(f)) == 0 && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc && !output) {
      output = argv[++i];
    } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "lowprobe: unexpected argument '%s'\n%s", argv[i], USAGE);
      return 2;
    }
  }

  lowscan::probe::ProbeOptions options;
  lowscan::probe::ChipDump dump;
  std::string error;
#if defined(LOWSCAN_PROBE_DOS)
  options.platform = "dos";
  HostClock clock;
  const bool probed = lowscan::probe::probeChip(lowscan::platform(), clock, options, dump, error);
#elif defined(LOWSCAN_PROBE_LINUX)
  options.platform = "linux";
  options.monoPorts = false;  // the opt-in opens 3C0h-3DFh only
  if (!SiS6326_UseLinuxHardware()) {
    std::fprintf(stderr, "lowprobe: %s\n", SiS6326_LinuxHardwareError());
    return 1;
  }
  HostClock clock;
  const bool probed = lowscan::probe::probeChip(lowscan::platform(), clock, options, dump, error);
#else
  lowscan::SiS6326Model chip;  // as a host finds it: locked, at power-on
  ModelClock clock(chip);
  const bool probed = lowscan::probe::probeChip(chip, clock, options, dump, error);
#endif
  if (!probed) {
    std::fprintf(stderr, "lowprobe: %s\n", error.c_str());
    return 1;
  }
  if (!writeAll(lowscan::probe::dumpText(dump), output)) {
    std::fprintf(stderr, "lowprobe: cannot write %s\n", output ? output : "standard output");
    return 1;
  }
  return 0;
}
