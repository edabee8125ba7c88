// The transcript as --trace names it, on accesses made to a chip by hand.
#include <gtest/gtest.h>

#ifdef LOWSCAN_SIM_PATH
#include <functional>
#include <string>

#include "lowscan/model.h"
#include "sim/trace.h"

namespace {

using lowscan::SiS6326Model;

// Exact beam lines (1..3) are expected below, hence the stepping beam; extended SR2B is read,
// hence the unlocked chip.
SiS6326Model::Config steppingBeam() {
  SiS6326Model::Config c;
  c.lock = SiS6326Model::Lock::Unlocked;
  c.beam = SiS6326Model::BeamClock::Stepping;
  return c;
}

// An index write is folded into the data access that follows it: 11 to 3D4, then 0E to 3D5, is one
// line. With no such access it gets an index line.
TEST(SimTrace, NamesEachRegisterByItsIndex) {
  const struct {
    const char* what;
    std::function<void(SiS6326Model&)> bus;
    const char* named;
  } cases[] = {
      {"index then data", [](SiS6326Model& c) { c.outportb(0x3D4, 0x11); c.outportb(0x3D5, 0x0E); }, "CR11 = 0E\n"},
      {"index then a read", [](SiS6326Model& c) { c.outportb(0x3C4, 0x2B); c.inportb(0x3C5); }, "SR2B reads E1\n"},
      {"data again at the same index",
       [](SiS6326Model& c) { c.outportb(0x3CE, 0x05); c.outportb(0x3CF, 0x40); c.outportb(0x3CF, 0x41); },
       "GR05 = 40\nGR05 = 41\n"},
      {"an index alone", [](SiS6326Model& c) { c.outportb(0x3C4, 0x06); c.outportb(0x3C2, 0xE3); },
       "SR index 06\nMisc = E3\n"},
      {"Misc and Input Status 1",
       [](SiS6326Model& c) { c.inportb(0x3CC); c.inportb(0x3DA); c.inportb(0x3DA); },
       "Misc reads E3\nInput Status 1 reads 00 x2\n"},
      {"attribute index and data by the flip-flop",
       [](SiS6326Model& c) {
         // This read sets the flip-flop to index. The register is the index's low five bits: 30
         // gives AR10, 33 gives AR13.
         c.inportb(0x3DA);
         c.outportb(0x3C0, 0x30);
         c.outportb(0x3C0, 0x41);
         c.outportb(0x3C0, 0x33);
         c.inportb(0x3C1);
         // The flip-flop expects data after index 33; without this read, 20 would be written to
         // AR13.
         c.inportb(0x3DA);
         c.outportb(0x3C0, 0x20);
       },
       "Input Status 1 reads 00\nAR10 = 41\nAR index 33\nAR13 reads 00\nInput Status 1 reads 00\nAR index 20\n"},
      {"a line-counter read",
       [](SiS6326Model& c) {
         for (int i = 0; i < 3; ++i)
           for (uint8_t index : {0x20, 0x1C, 0x1D}) {
             c.outportb(0x3D4, index);
             c.inportb(0x3D5);
           }
         // 1D is left from the last round, so folding the reads must not lose the index.
         c.outportb(0x3D5, 0x00);
       },
       "CR20 CR1C CR1D: lines 1..3 x3\nCR1D = 00\n"},
      {"ports without a name", [](SiS6326Model& c) { c.outportb(0x3C3, 0x01); c.maskInterrupts(); },
       "out 3C3 01\nmask\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh for each case, so no index, flip-flop state or beam line carries over.
    SiS6326Model chip(steppingBeam());
    c.bus(chip);
    EXPECT_EQ(lowscan::tool::namedTranscript(chip.transcript()), c.named);
    EXPECT_EQ(lowscan::tool::rawTranscript(chip.transcript()), chip.transcriptText());
  }
}

}  // namespace
#endif
