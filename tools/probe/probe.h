// The read-only chip probe: what lowprobe does on whatever platform is in
// force, the model or a real card.
//
//  1. PCI BIOS: installation check (B101h), find the first SiS 6326 (B102h),
//     read its configuration dwords 00h, 04h, 08h (the revision), 10h (BAR0),
//     14h (BAR1) and 2Ch (B10Ah). Without the BIOS or the chip it stops here,
//     before any port is touched.
//  2. The video BIOS ROM at C0000h through the platform: its length, the
//     sign-on text that names the version, and the first date in it.
//  3. Misc Output (3CCh): bit 0 says whether the CRTC and Input Status 1 are
//     at 3Dx or 3Bx.
//  4. The index registers as found: 3C4h, the CRTC index, 3CEh, and the
//     attribute index (a read of 3C0h).
//  5. SR05: the lock as found; 86h is written to unlock when it reads locked.
//  6. SR00-SR3F, CR00-CR3F, GR00-GR08; AR00-AR14, each read with Input
//     Status 1 read first (the flip-flop to "index") and the index written
//     with bit 5 set, so the screen stays on.
//  7. Clock register sets 1 and 2: SR38 written with 1, then 2, in bits 1:0,
//     SR13, SR2A and SR2B read each time, then SR38 written back as found.
//  8. The line counter (CR20 latch, CR1C, CR1D) sampled many times.
//  9. The vertical sync timed over many fields (Input Status 1 bit 3, the
//     platform's clock, a time limit): at each rising edge CR20 latches both
//     counters and CR1B, CR1C, CR1D are read; between edges the line counter
//     is read all along, so that every field's length shows where it wraps.
//     From these: the line and field rates, lines per field and frame, the
//     half-line offset of alternate fields, and the dot clock the line rate
//     gives against the one the registers give.
// 10. Back as found: the lock (SR05 written with the value it read), the SR,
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
  int fields = 100;       // fields timed, edge to edge (their gaps are written)
  double limitUs = 5e6;   // the longest the sync timing takes
};

// Probes the chip behind bus. False with a one-line reason when there is
// nothing to probe (no PCI BIOS, no chip, a CRTC outside the open ports).
bool probeChip(Platform& bus, Clock& clock, const ProbeOptions& options, ChipDump& dump, std::string& error);

}  // namespace lowscan::probe

#endif
