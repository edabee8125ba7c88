// The read-only chip probe: what lowprobe does on whatever platform is in
// force, the model or a real card.
//
//  1. PCI BIOS: installation check (B101h), find the first SiS 6326 (B102h),
//     read its configuration dwords 00h, 04h, 08h, 10h (BAR0), 14h (BAR1)
//     and 2Ch (B10Ah). Without the BIOS or the chip it stops here, before
//     any port is touched.
//  2. Misc Output (3CCh): bit 0 says whether the CRTC and Input Status 1 are
//     at 3Dx or 3Bx.
//  3. The index registers as found: 3C4h, the CRTC index, 3CEh, and the
//     attribute index (a read of 3C0h).
//  4. SR05: the lock as found; 86h is written to unlock when it reads locked.
//  5. SR00-SR3F, CR00-CR3F, GR00-GR08; AR00-AR14, each read with Input
//     Status 1 read first (the flip-flop to "index") and the index written
//     with bit 5 set, so the screen stays on.
//  6. The line counter (CR20 latch, CR1C, CR1D) sampled many times.
//  7. A few vertical syncs on Input Status 1 bit 3, timed with the platform's
//     clock, with a time limit.
//  8. Back as found: the lock (SR05 written with the value it read), the SR,
//     CR and GR indices, the attribute index. The attribute flip-flop is left
//     at "index", as Input Status 1 leaves it: no program can read its state.
// Nothing else is written.
#ifndef LOWSCAN_TOOLS_PROBE_PROBE_H
#define LOWSCAN_TOOLS_PROBE_PROBE_H

#include <string>

#include "dump.h"
#include "lowscan/platform.h"

namespace lowscan::probe {

// Microseconds from some fixed start: the model's simulated time, or the
// host's clock on a real card.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double nowUs() = 0;
};

struct ProbeOptions {
  std::string platform = "model";  // written into the dump
  bool monoPorts = true;  // the CRTC may be read at 3Bx; false where only 3C0h-3DFh are open
  int samples = 1000;     // line counter reads
  int syncs = 5;          // vertical syncs timed (their gaps are written)
  double limitUs = 1e6;   // the longest the sync timing waits
};

// Probes the chip behind bus. False with a one-line reason when there is
// nothing to probe (no PCI BIOS, no chip, a CRTC outside the open ports).
bool probeChip(Platform& bus, Clock& clock, const ProbeOptions& options, ChipDump& dump, std::string& error);

}  // namespace lowscan::probe

#endif
