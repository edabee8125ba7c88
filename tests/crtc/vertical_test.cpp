// Vertical timing fields against the simulated chip: ten-bit start values
// gathered from their overflow bits, end searches, and the bus order.
#include <cstdint>
#include <functional>
#include <string>

#include "crtc/crtc_test.h"
#include "crtc/crtc.h"
#include "support/chip_test.h"

namespace lowscan::test {
namespace {

// Adds a loader for the registers the vertical getters decode, so a test can state a whole
// register set in one row and then see the getters' traffic alone.
class VerticalTest : public CrtcTest {
 protected:
  // The rows fill this by position, so a change of field order changes the meaning of each of
  // them.
  struct Registers {
    uint8_t cr06, cr07, cr09, cr10, cr11, cr12, cr15, cr16;
  };
  void load(const Registers& r) {
    chip.setCrtc(0x06, r.cr06);
    chip.setCrtc(0x07, r.cr07);
    chip.setCrtc(0x09, r.cr09);
    chip.setCrtc(0x10, r.cr10);
    chip.setCrtc(0x11, r.cr11);
    chip.setCrtc(0x12, r.cr12);
    chip.setCrtc(0x15, r.cr15);
    chip.setCrtc(0x16, r.cr16);
    // Drops whatever the loading recorded, so the next takeTrace() starts with the getter.
    chip.clearTranscript();
  }
};

TEST_F(VerticalTest, DecodesEveryField) {
  struct Case {
    Registers regs;
    int total, dispEnd;
    unsigned syncStart, syncEnd, blankStart, blankEnd;
  };
  const Case cases[] = {
      {{0x05, 0x11, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05}, 263, 240, 247, 249, 242, 261},
      {{0x98, 0x1F, 0x40, 0x56, 0x0A, 0x2F, 0x30, 0x98}, 410, 304, 342, 346, 304, 408},
      {{0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01}, 2, 1, 0, 1, 0, 1},  // smallest
      // every overflow bit set; CR09 bit 5 adds 512 to the blank start
      {{0xFF, 0xFF, 0x20, 0xFF, 0x00, 0xFF, 0xFF, 0x00}, 1025, 1024, 1023, 1024, 1023, 1024},
      // sync end field = start's own low bits: 16 lines; blank end field likewise: 256 lines
      {{0xFF, 0xFF, 0x20, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF}, 1025, 1024, 1023, 1039, 1023, 1279},
      // CR09 bit 5 alone
      {{0x00, 0x00, 0x20, 0x00, 0x01, 0x00, 0x10, 0x11}, 2, 1, 0, 1, 528, 529},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    load(c.regs);
    EXPECT_EQ(GetVTotal(), c.total);
    EXPECT_EQ(GetVDispEnd(), c.dispEnd);
    EXPECT_EQ(GetVSyncStart(), c.syncStart);
    EXPECT_EQ(GetVSyncEnd(), c.syncEnd);
    EXPECT_EQ(GetVBlankStart(), c.blankStart);
    EXPECT_EQ(GetVBlankEnd(), c.blankEnd);
    const ModelTiming t = chip.timing();
    EXPECT_EQ(t.vTotal, c.total);
    EXPECT_EQ(t.vSyncEnd, int(c.syncEnd));
    EXPECT_EQ(t.vBlankEnd, int(c.blankEnd));
  }
}

// CR07 is read once per overflow bit, hence twice in a row for most fields. The end getters begin
// with the full sequence of their start getter.
TEST_F(VerticalTest, GettersReadInTheirOrder) {
  load({0x05, 0x11, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05});
  const std::string cr07 = crRead(0x07, 0x11);
  struct Case {
    const char* name;
    std::function<void()> get;
    std::string bus;
  };
  const Case cases[] = {
      {"total", [] { GetVTotal(); }, crRead(0x06, 0x05) + cr07 + cr07},
      {"display end", [] { GetVDispEnd(); }, crRead(0x12, 0xEF) + cr07 + cr07},
      {"sync start", [] { GetVSyncStart(); }, crRead(0x10, 0xF7) + cr07 + cr07},
      {"sync end", [] { GetVSyncEnd(); }, crRead(0x10, 0xF7) + cr07 + cr07 + crRead(0x11, 0x09)},
      {"blank start", [] { GetVBlankStart(); }, crRead(0x15, 0xF2) + cr07 + crRead(0x09, 0x40)},
      {"blank end", [] { GetVBlankEnd(); },
       crRead(0x15, 0xF2) + cr07 + crRead(0x09, 0x40) + crRead(0x16, 0x05)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.get();
    EXPECT_EQ(takeTrace(), c.bus);
  }
}

// Bit 8 of the line goes to CR07 bit 2 and bit 9 to CR07 bit 7; the other six bits belong to other
// fields and stay. 0x1F7 has bit 8 alone, so 0xFF becomes 0x7F. CR07 is written even when its
// value does not change.
TEST_F(VerticalTest, SyncStartWritesCR10ThenItsTwoOverflowBits) {
  struct Case {
    unsigned line;
    uint8_t cr07Before, cr07After;
  };
  const Case cases[] = {
      {0x3F7, 0x00, 0x84},
      {0x1F7, 0xFF, 0x7F},
      {0x0F7, 0xFF, 0x7B},
      {0x0F7, 0x7B, 0x7B},
      {0xFFFFFCF7u, 0xFF, 0x7B},  // bits above 9 are dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    chip.setCrtc(0x07, c.cr07Before);
    chip.clearTranscript();
    SetVSyncStart(c.line);
    EXPECT_EQ(chip.crtc(0x10), 0xF7);
    EXPECT_EQ(chip.crtc(0x07), c.cr07After);
    EXPECT_EQ(takeTrace(), crWrite(0x10, 0xF7) + crRead(0x07, c.cr07Before) + crWrite(0x07, c.cr07After));
    EXPECT_EQ(chip.timing().vSyncStart, int(c.line & 0x3FF));
  }
}

// CR11 stores the low four bits of the line: 253 is 0xFD, so 0x82 becomes 0x8D. Because the rest
// is dropped, the value reads back correctly only if the end lies 1 to 16 lines after the sync
// start.
TEST_F(VerticalTest, SyncEndKeepsTheUpperHalfOfCR11) {
  struct Case {
    unsigned line;
    uint8_t before, after;
  };
  const Case cases[] = {
      {253, 0xF0, 0xFD},
      {253, 0x82, 0x8D},  // write protection bit survives
      {0x100, 0x0F, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    chip.setCrtc(0x11, c.before);
    chip.clearTranscript();
    SetVSyncEnd(c.line);
    EXPECT_EQ(chip.crtc(0x11), c.after);
    EXPECT_EQ(takeTrace(), crRead(0x11, c.before) + crWrite(0x11, c.after));
  }
}

}  // namespace
}  // namespace lowscan::test
