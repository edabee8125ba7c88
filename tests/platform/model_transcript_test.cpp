// The simulated chip's transcript: order, folding of identical neighbours, the
// text form of each event and the switch that turns recording off.
#include <gtest/gtest.h>

#include <string>

#include "lowscan/model.h"

namespace lowscan {
namespace {

using Model = SiS6326Model;
using Kind = ModelEvent::Kind;

// With Input Status 1 constant, repeated reads of 3DA return the same value and can fold into a
// single entry.
Model::Config steppingBeam() {
  Model::Config c;
  c.beam = Model::BeamClock::Stepping;  // Input Status 1 holds still between CR20 reads
  return c;
}

// Fields not named here keep their defaults, so two events built this way differ only in the
// arguments passed.
ModelEvent port(Kind kind, uint16_t p, uint8_t value, uint64_t count = 1) {
  ModelEvent e;
  e.kind = kind;
  e.port = p;
  e.value = value;
  e.count = count;
  return e;
}

TEST(ModelTranscript, EventText) {
  ModelEvent interrupt;
  interrupt.kind = Kind::Interrupt;
  interrupt.vector = 0x1A;
  interrupt.before.eax = 0xB101;
  interrupt.before.flags = 0x0202;
  interrupt.after.eax = 0x0001;
  interrupt.after.ebx = 0x0210;
  interrupt.after.edx = 0x20494350;
  interrupt.after.edi = 0x000FA5C0;
  interrupt.after.flags = 0x0203;
  ModelEvent mask;
  mask.kind = Kind::Mask;
  mask.count = 2;
  ModelEvent unmask;
  unmask.kind = Kind::Unmask;
  ModelEvent kept;
  kept.kind = Kind::MaskKept;
  ModelEvent oneRead;
  oneRead.kind = Kind::LineRead;
  oneRead.port = 0x3D4;
  oneRead.firstLine = oneRead.lastLine = 247;
  ModelEvent reads = oneRead;
  reads.lastLine = 246;
  reads.count = 3012;

  const struct {
    ModelEvent event;
    const char* text;
  } cases[] = {
      {port(Kind::Out, 0x3D4, 0x11), "out 3D4 11"},
      {port(Kind::In, 0x3C5, 0xA1), "in 3C5 A1"},
      {port(Kind::In, 0x3DA, 0x09, 524288), "in 3DA 09 x524288"},
      {port(Kind::Out, 0x080, 0x0A), "out 080 0A"},
      {port(Kind::In, 0x1234, 0xFF), "in 1234 FF"},
      {interrupt,
       "int 1A eax=0000B101->00000001 ebx=00000000->00000210 ecx=00000000->00000000 "
       "edx=00000000->20494350 esi=00000000->00000000 edi=00000000->000FA5C0 "
       "flags=0202->0203"},
      {mask, "mask x2"},
      {unmask, "unmask"},
      {kept, "mask kept"},
      {oneRead, "line 3D4 247"},
      {reads, "lines 3D4 247..246 x3012"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.event.str(), c.text);
}

TEST(ModelTranscript, SameAsIgnoresOnlyTheCount) {
  const ModelEvent a = port(Kind::In, 0x3DA, 0x09, 1);
  EXPECT_TRUE(a.sameAs(port(Kind::In, 0x3DA, 0x09, 7)));
  EXPECT_FALSE(a.sameAs(port(Kind::Out, 0x3DA, 0x09)));
  EXPECT_FALSE(a.sameAs(port(Kind::In, 0x3DB, 0x09)));
  EXPECT_FALSE(a.sameAs(port(Kind::In, 0x3DA, 0x08)));
  // Register images take part in the comparison even for a port event, where they are otherwise
  // idle.
  ModelEvent b = a;
  b.after.esi = 1;
  EXPECT_FALSE(a.sameAs(b));
}

TEST(ModelTranscript, IdenticalNeighboursFold) {
  Model chip(steppingBeam());
  for (int i = 0; i < 524288; ++i) chip.inportb(0x3DA);
  chip.outportb(0x3D4, 0x11);
  chip.outportb(0x3D4, 0x11);
  chip.outportb(0x3D4, 0x12);
  chip.outportb(0x3D4, 0x11);
  chip.maskInterrupts();
  chip.maskInterrupts();
  chip.restoreInterrupts(true);
  EXPECT_EQ(chip.transcriptText(),
            "in 3DA 00 x524288\n"
            "out 3D4 11 x2\n"
            "out 3D4 12\n"
            "out 3D4 11\n"
            "mask x2\n"
            "unmask\n");
  EXPECT_EQ(chip.transcript()[0].count, 524288u);
}

// One whole read of the line counter, as a program watching the beam makes it.
void readLine(Model& chip, uint8_t first = 0x20) {
  // CR20 has to come first because it latches the counter; CR1C then gives the low eight bits and
  // CR1D the rest in bits 2:0. Passing 1C as first leaves out the latch.
  for (uint8_t index : {first, uint8_t(0x1C), uint8_t(0x1D)}) {
    chip.outportb(0x3D4, index);
    chip.inportb(0x3D5);
  }
}

TEST(ModelTranscript, RunsOfLineCounterReadsFoldIntoOneEntry) {
  Model::Config config = steppingBeam();
  config.steppingTotal = 2048;
  Model chip(config);
  chip.setCrtc(0x1D, 0xE8);  // bits 7:5 and 3 are no counter's (bit 4: the column's bit 8)
  chip.setLineCounter(299);  // each latch steps the stepping beam on by a line first
  for (int i = 0; i < 5000; ++i) readLine(chip);
  chip.inportb(0x3DA);  // anything else ends the run
  readLine(chip);
  readLine(chip, 0x1C);  // no latch: not a line-counter read
  EXPECT_EQ(chip.transcriptText(),
            "lines 3D4 300..1203 x5000\n"  // 300 + 4999, wrapped at 2048
            "in 3DA 00\n"
            "line 3D4 1204\n"
            "out 3D4 1C\nin 3D5 B4\nout 3D4 1C\nin 3D5 B4\nout 3D4 1D\nin 3D5 EC\n");
  EXPECT_EQ(chip.transcript().size(), 9u);
}

TEST(ModelTranscript, InterruptsFoldOnlyWithTheSameRegisters) {
  Model chip;
  RealModeRegs r{};
  r.eax = 0xB101;
  // Copied before the first call overwrites r, so both calls start from identical registers.
  RealModeRegs again = r;
  chip.realModeInterrupt(0x1A, r);
  chip.realModeInterrupt(0x1A, again);  // same in, same out
  RealModeRegs other{};
  other.eax = 0xB101;
  // A different EDI on input is enough to keep this call apart, although the function is the same.
  other.edi = 0x1;
  chip.realModeInterrupt(0x1A, other);
  ASSERT_EQ(chip.transcript().size(), 2u);
  EXPECT_EQ(chip.transcript()[0].count, 2u);
  EXPECT_EQ(chip.transcript()[1].before.edi, 0x1u);
}

TEST(ModelTranscript, TimedBeamRunStaysCompact) {
  Model chip;  // timed beam: Input Status 1 follows the 640x480 beam
  for (int i = 0; i < 524288; ++i) chip.inportb(0x3DA);
  uint64_t total = 0;
  for (const ModelEvent& e : chip.transcript()) {
    EXPECT_EQ(e.port, 0x3DA);
    total += e.count;
  }
  // Folding may shorten the list but must not lose a read, so the counts have to add up to the
  // loop's total.
  EXPECT_EQ(total, 524288u);
  // Two changes of the value a line at most: about 16.5k lines in 524 ms.
  EXPECT_LT(chip.transcript().size(), 40000u);
  EXPECT_GT(chip.transcript().size(), 1000u) << "the beam must move";
}

TEST(ModelTranscript, RecordingOffKeepsCounting) {
  Model::Config config;
  // Turns off the recording only; port and mask counters go on.
  config.transcript = false;
  Model quiet(config);
  quiet.inportb(0x3CC);
  quiet.maskInterrupts();
  EXPECT_TRUE(quiet.transcript().empty());
  EXPECT_EQ(quiet.portAccesses(), 1u);
  EXPECT_EQ(quiet.maskCount(), 1u);

  Model chip;
  chip.inportb(0x3CC);
  chip.setTranscriptEnabled(false);
  // E3 is the value Misc Output already holds, so the read after it matches the one before. With
  // nothing recorded in between, the two fold into x2.
  chip.outportb(0x3C2, 0xE3);
  chip.setTranscriptEnabled(true);
  chip.inportb(0x3CC);
  EXPECT_EQ(chip.transcriptText(), "in 3CC E3 x2\n") << "the unrecorded write leaves no gap";

  chip.clearTranscript();
  EXPECT_EQ(chip.transcriptText(), "");
  // Clearing the transcript leaves the counter alone, and its three accesses include the write
  // that was not recorded.
  EXPECT_EQ(chip.portAccesses(), 3u);
}

}  // namespace
}  // namespace lowscan
