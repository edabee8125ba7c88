// The stand-alone program's own main, linked with this file into a test twin
// (lowscan_probe) that runs it on a simulated chip of the test's choosing and,
// when the program has ended, prints one line with the state the run left the
// chip in. The product program reads no environment; only this twin does.
//
//   LOWSCAN_PROBE_BIOS   absent | nodevice | present (default)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lowscan/model.h"

namespace {

lowscan::SiS6326Model::Config ProbeConfig() {
  lowscan::SiS6326Model::Config config;  // locked chip, timed beam: as the program finds it
  const char* bios = std::getenv("LOWSCAN_PROBE_BIOS");
  if (bios && std::strcmp(bios, "absent") == 0) config.bios = lowscan::SiS6326Model::Bios::Absent;
  if (bios && std::strcmp(bios, "nodevice") == 0) {
    config.bios = lowscan::SiS6326Model::Bios::NoDevice;
  }
  config.transcript = false;
  return config;
}

lowscan::SiS6326Model chip(ProbeConfig());

void Report() {
  const lowscan::ModelTiming t = chip.timing();
  std::printf("chip: %dx%d%s flip=%d masked=%d accesses=%llu "
              "SR08=%02X SR09=%02X SR34=%02X SR35=%02X\n",
              t.hDispEnd, t.vDispEnd, t.interlaced ? " interlaced" : "", t.flipEnabled ? 1 : 0,
              chip.interruptsMasked() ? 1 : 0, static_cast<unsigned long long>(chip.portAccesses()),
              chip.seq(0x08), chip.seq(0x09), chip.seq(0x34), chip.seq(0x35));
}

// Constructed after the chip, so the report runs before the chip is destroyed.
struct Install {
  Install() {
    lowscan::setPlatform(&chip);
    std::atexit(Report);
  }
} install;

}  // namespace
