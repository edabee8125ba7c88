// TICKS.EXE [N]: N mode sets (default 100) of the driver on the DOS
// platform, as lowmode makes them, timed two ways: by the BIOS tick counter
// at 0040:006Ch, which the timer interrupt advances 18.2 times a second and
// which loses every tick that falls due while interrupts stay masked past
// the next one, and by the CMOS real-time clock, which keeps time by itself.
// The gap between the two is the time the DOS clock lost.
//
// Under DOSBox the ports reach DOSBox's emulated VGA, which takes the
// standard registers and ignores the SiS ones. Detection is not asked
// (DOSBox has no PCI BIOS); the mode set does not look for the chip itself.
//
//   ticks: 100 mode sets, 24 s by the CMOS clock, 437 BIOS ticks (24.0 s): the DOS clock lost 0.0 s
#include <dpmi.h>
#include <go32.h>
#include <sys/farptr.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "sis6326.h"

namespace {

constexpr double TICKS_PER_SECOND = 1193182.0 / 65536.0;
constexpr long SECONDS_PER_DAY = 86400;
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;  // where the BIOS counter wraps at midnight
constexpr unsigned BIOS_TICKS = 0x46C;

uint32_t biosTicks() { return _farpeekl(_dos_ds, BIOS_TICKS); }

int bcd(unsigned value) { return int(value >> 4) * 10 + int(value & 0x0F); }

// Seconds since midnight by the CMOS clock (INT 1Ah AH=02h); -1 without one.
long cmosSeconds() {
  __dpmi_regs r{};
  r.h.ah = 0x02;
  if (__dpmi_int(0x1A, &r) != 0 || (r.x.flags & 1)) return -1;
  return bcd(r.h.ch) * 3600L + bcd(r.h.cl) * 60L + bcd(r.h.dh);
}

// Waits for the CMOS clock's next second; the tick count at that moment.
long nextSecond(uint32_t& ticks) {
  const long now = cmosSeconds();
  long second = now;
  while (second == now) second = cmosSeconds();
  ticks = biosTicks();
  return second;
}

void textMode() {
  __dpmi_regs r{};
  r.x.ax = 0x0003;
  __dpmi_int(0x10, &r);
}

}  // namespace

int main(int argc, char** argv) {
  const int sets = argc > 1 ? std::atoi(argv[1]) : 100;
  if (sets < 1) {
    std::puts("ticks: usage: TICKS [number of mode sets]");
    return 2;
  }
  if (cmosSeconds() < 0) {
    std::puts("ticks: no CMOS clock");
    return 1;
  }
  uint32_t ticksBefore = 0, ticksAfter = 0;
  const long before = nextSecond(ticksBefore);
  int set = 0;
  for (int i = 0; i < sets; ++i) set += setSiS6326_15KHz();
  const long after = nextSecond(ticksAfter);
  textMode();

  const long seconds = (after - before + SECONDS_PER_DAY) % SECONDS_PER_DAY;
  const uint32_t ticks = (ticksAfter - ticksBefore + TICKS_PER_DAY) % TICKS_PER_DAY;
  const double tickSeconds = ticks / TICKS_PER_SECOND;
  std::printf("ticks: %d mode sets, %ld s by the CMOS clock, %lu BIOS ticks (%.1f s): the DOS clock lost %.1f s\n",
              sets, seconds, static_cast<unsigned long>(ticks), tickSeconds,
              seconds > tickSeconds ? seconds - tickSeconds : 0.0);
  return set == sets ? 0 : 1;
}
