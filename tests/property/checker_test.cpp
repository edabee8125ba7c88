// The checking platform sees each kind of fault the property test looks for;
// without this a checker that saw nothing would pass every case.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "property/harness.h"
#include "support/chip_test.h"

namespace lowscan::property {
namespace {

// Mask and Restore steps ignore port and value, and In ignores value; the tables fill those places
// with 0.
struct Op {
  enum Kind { In, Out, Mask, Restore } kind;
  uint16_t port;
  uint8_t value;
};

// What the platform counted over one list of steps. stray adds stray writes and stray reads
// together, so a case tells them apart only by the steps it uses.
struct Seen {
  uint64_t stray, noIndex, nested;
  bool masked;
  uint64_t unmaskedAccesses;
  std::vector<int> seq, crtc;
  uint64_t misc;
};

struct CheckerCase {
  const char* name;
  std::vector<Op> ops;
  Seen seen;
};

class CheckerTest : public test::ChipTest {
 protected:
  // Plays the steps on a fresh CheckingPlatform over the fixture's chip, so no count, latched
  // index or mask state carries over from an earlier case. Restore steps always pass true, which
  // is why the state after them is unmasked.
  Seen run(const std::vector<Op>& ops) {
    CheckingPlatform bus(chip);
    bus.startPhase();
    for (const Op& op : ops) {
      switch (op.kind) {
        case Op::In: bus.inportb(op.port); break;
        case Op::Out: bus.outportb(op.port, op.value); break;
        case Op::Mask: bus.maskInterrupts(); break;
        case Op::Restore: bus.restoreInterrupts(true); break;
      }
    }
    Seen s{bus.strayWrites + bus.strayReads, bus.dataWithoutIndex, bus.nestedMasks, bus.masked,
           bus.accessesUnmasked, {}, {}, bus.miscWrites};
    // Walks the bit sets upwards, so the expected register lists must be in ascending order.
    for (int i = 0; i < 256; ++i) {
      if (bus.seqWritten[size_t(i)]) s.seq.push_back(i);
      if (bus.crtcWritten[size_t(i)]) s.crtc.push_back(i);
    }
    return s;
  }
};

// Each row names its steps and the full expected result, so a count that should stay 0 is checked
// too. In the second row two indices are latched before one data write: only 0x38 counts as
// written, and all three accesses count as unmasked.
const CheckerCase kCases[] = {
    {"clean framed writes",
     {{Op::Mask, 0, 0}, {Op::Out, 0x3C4, 0x06}, {Op::Out, 0x3C5, 0x20}, {Op::Out, 0x3D4, 0x11},
      {Op::Out, 0x3D5, 0x0C}, {Op::Out, 0x3C2, 0xE3}, {Op::In, 0x3DA, 0}, {Op::Restore, 0, 0}},
     {0, 0, 0, false, 0, {0x06}, {0x11}, 1}},
    {"the index latched last names the register",
     {{Op::Out, 0x3C4, 0x06}, {Op::Out, 0x3C4, 0x38}, {Op::Out, 0x3C5, 0x01}},
     {0, 0, 0, false, 3, {0x38}, {}, 0}},
    {"attribute, graphics and 3C3 writes are stray",
     {{Op::Out, 0x3C0, 0x10}, {Op::Out, 0x3CE, 0x05}, {Op::Out, 0x3C3, 0x01}},
     {3, 0, 0, false, 3, {}, {}, 0}},
    {"a read of an unknown port is stray", {{Op::In, 0x80, 0}}, {1, 0, 0, false, 1, {}, {}, 0}},
    {"data before any index",
     {{Op::Out, 0x3C5, 0x00}, {Op::In, 0x3D5, 0}}, {0, 2, 0, false, 2, {}, {}, 0}},
    {"mask twice, left masked",
     {{Op::Mask, 0, 0}, {Op::Mask, 0, 0}, {Op::In, 0x3CC, 0}}, {0, 0, 1, true, 0, {}, {}, 0}},
    {"restore without mask", {{Op::Restore, 0, 0}}, {0, 0, 1, false, 0, {}, {}, 0}},
};

TEST_F(CheckerTest, SeesEachKindOfFault) {
  for (const CheckerCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Seen s = run(c.ops);
    EXPECT_EQ(s.stray, c.seen.stray);
    EXPECT_EQ(s.noIndex, c.seen.noIndex);
    EXPECT_EQ(s.nested, c.seen.nested);
    EXPECT_EQ(s.masked, c.seen.masked);
    EXPECT_EQ(s.unmaskedAccesses, c.seen.unmaskedAccesses);
    EXPECT_EQ(s.seq, c.seen.seq);
    EXPECT_EQ(s.crtc, c.seen.crtc);
    EXPECT_EQ(s.misc, c.seen.misc);
  }
}

// The hash orders writes: the same writes in another order differ.
TEST_F(CheckerTest, WriteHashFollowsOrder) {
  // Every call starts from a new platform and a new phase, so equal lists must give equal hashes
  // whatever ran before on the shared chip.
  auto hashOf = [this](std::vector<Op> ops) {
    CheckingPlatform bus(chip);
    bus.startPhase();
    for (const Op& op : ops) bus.outportb(op.port, op.value);
    return bus.writeHash;
  };
  // Latching index 09 adds nothing to the hash by itself; it enters with the data writes, so
  // swapping b and c changes only the order of two values.
  const Op a{Op::Out, 0x3C4, 0x09}, b{Op::Out, 0x3C5, 0x07}, c{Op::Out, 0x3C5, 0x08};
  EXPECT_EQ(hashOf({a, b, c}), hashOf({a, b, c}));
  EXPECT_NE(hashOf({a, b, c}), hashOf({a, c, b}));
}

}  // namespace
}  // namespace lowscan::property
