// Horizontal timing fields, skew, extended bits and sync polarity against the
// simulated chip: decoded values, register contents and the bus order.
#include <climits>
#include <cstdint>
#include <string>

#include "crtc/crtc_test.h"
#include "crtc/crtc.h"
#include "support/chip_test.h"

namespace lowscan::test {
namespace {

using HorizontalTest = CrtcTest;

// Presets registers on the simulated chip, calls one timing getter or setter, and compares the
// pixel position, the register bytes and the exact bus traffic. Positions are in pixels while the
// registers hold characters, so getters scale up and setters drop the low three bits or move them
// into the skew. End positions are stored only as low bits, and their getters search forward from
// the matching start register. Totals here are (CR00 + 5) and display ends (CR01 + 1) characters,
// 8 or 9 pixels wide by SR01 bit 0: 100 * 9 = 900.
TEST_F(HorizontalTest, TotalAndDisplayEndFollowTheCharacterWidth) {
  struct Case {
    uint8_t sr01, cr00, cr01;
    int total, dispEnd;
  };
  const Case cases[] = {
      {0x08, 0x5F, 0x4F, 900, 720},  // 9-pixel characters
      {0x09, 0x5F, 0x4F, 800, 640},
      {0x09, 0x00, 0x00, 40, 8},     // smallest total
      {0x00, 0xFF, 0xFF, 2340, 2304},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    chip.setSeq(0x01, c.sr01);
    chip.setCrtc(0x00, c.cr00);
    chip.setCrtc(0x01, c.cr01);
    chip.setCrtc(0x02, 0x51);
    EXPECT_EQ(GetHTotal(), c.total);
    EXPECT_EQ(GetHDispEnd(), c.dispEnd);
    EXPECT_EQ(GetHBlankStart(), 648u);  // always 8-pixel units
    EXPECT_EQ(chip.timing().hTotal, c.total);
  }
  // The registers still hold the last case, SR01 0x00 and 0xFF in CR00 and CR01, which is where
  // the values in the expected reads come from.
  chip.clearTranscript();
  GetHTotal();
  EXPECT_EQ(takeTrace(), srRead(0x01, 0x00) + crRead(0x00, 0xFF));
  GetHDispEnd();
  EXPECT_EQ(takeTrace(), srRead(0x01, 0x00) + crRead(0x01, 0xFF));
}

// The field is six bits: CR03 bits 4:0 plus CR05 bit 7 as bit 5. 0x83 and 0x9B give 3 + 32 = 35;
// from CR02 = 81 the first later character with those low bits is 99, hence 792. The search starts
// one past the blank start, so an equal field means a full 64 characters, never zero.
TEST_F(HorizontalTest, BlankEndIsTheFirstMatchAfterTheStart) {
  struct Case {
    uint8_t cr02, cr03, cr05;
    unsigned end;
  };
  const Case cases[] = {
      {0x51, 0x83, 0x9B, 792},   // field 35, search 82..99
      {0x33, 0x9F, 0x9A, 504},
      {0x51, 0x92, 0x00, 656},   // field = start + 1: one character
      {0x51, 0x11, 0x00, 1160},  // field = start: 64 characters
      {0xFF, 0x00, 0x00, 2048},  // shortest at the top of CR02
      {0xFF, 0x1F, 0x80, 2552},  // longest at the top of CR02
      {0x00, 0x00, 0x00, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    chip.setCrtc(0x02, c.cr02);
    chip.setCrtc(0x03, c.cr03);
    chip.setCrtc(0x05, c.cr05);
    chip.setSeq(0x12, 0xEF);  // the extension bit takes no part in the search
    chip.clearTranscript();
    EXPECT_EQ(GetHBlankEnd(), c.end);
    EXPECT_EQ(takeTrace(), crRead(0x02, c.cr02) + crRead(0x03, c.cr03) + crRead(0x05, c.cr05));
  }
}

// Bit 9 of a pixel position is bit 6 of its character number, and it goes to SR12 bit 4. The
// presets are the opposite of the result in that bit, so both setting and clearing are seen, and
// the other seven bits must stay.
TEST_F(HorizontalTest, BlankEndExtensionBitIsBitNineOfThePosition) {
  struct Case {
    unsigned blankEnd;
    uint8_t before, after;
  };
  const Case cases[] = {
      {792, 0xEF, 0xFF},  // character 99
      {504, 0xFF, 0xEF},  // character 63
      {512, 0x00, 0x10},  // character 64, the first with the bit
      {1024, 0xFF, 0xEF}, // character 128: bit 7 of the character is not stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blankEnd);
    chip.setSeq(0x12, c.before);
    chip.clearTranscript();
    SetHBlankEndExtBit(c.blankEnd);
    EXPECT_EQ(chip.seq(0x12), c.after);
    EXPECT_EQ(takeTrace(), srRead(0x12, c.before) + srWrite(0x12, c.after));
  }
}

// The start is CR04 * 8 plus the skew in SR12 bits 7:5: 67 * 8 + 7 = 543. The end is a whole
// character without skew: the first one after CR04 whose low five bits equal CR05 bits 4:0, so
// field 8 after 67 gives 72, or 576. takeTrace after each getter keeps their traffic apart.
TEST_F(HorizontalTest, SyncStartCarriesTheSkewAndSyncEndSearchesFromCR04) {
  struct Case {
    uint8_t cr04, sr12, cr05;
    unsigned start, end;
    int skew;
  };
  const Case cases[] = {
      {0x43, 0xE0, 0x08, 543, 576, 7},
      {0x43, 0x1F, 0xE4, 536, 544, 0},   // field = start + 1: one character
      {0x43, 0x5F, 0xE3, 538, 792, 2},   // field = start: 32 characters
      {0xFF, 0xFF, 0x1F, 2047, 2296, 7}, // longest at the top of CR04
      {0x00, 0x00, 0x01, 0, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    chip.setCrtc(0x04, c.cr04);
    chip.setSeq(0x12, c.sr12);
    chip.setCrtc(0x05, c.cr05);
    chip.clearTranscript();
    EXPECT_EQ(GetHorizontalSkew(), c.skew);
    EXPECT_EQ(takeTrace(), srRead(0x12, c.sr12));
    EXPECT_EQ(GetHSyncStart(), c.start);
    EXPECT_EQ(takeTrace(), crRead(0x04, c.cr04) + srRead(0x12, c.sr12));
    EXPECT_EQ(GetHSyncEnd(), c.end);
    EXPECT_EQ(takeTrace(), crRead(0x04, c.cr04) + srRead(0x12, c.sr12) + crRead(0x05, c.cr05));
    // The chip counts SR12 bit 3 as bit 8 of the sync start, 256 characters
    // on; the driver's getters leave it out (a mode set clears it first).
    const int bit8 = (c.sr12 & 0x08) ? 256 * 8 : 0;
    // With SR12 0x1F the driver reports 536 while the chip decodes 536 + 2048 = 2584.
    EXPECT_EQ(chip.timing().hSyncStart, int(c.start) + bit8);
    EXPECT_EQ(chip.timing().hSyncEnd, int(c.end) + bit8);
  }
}

// The position splits into pixel & 7 for the skew and the character for CR04: 543 is 67 * 8 + 7.
// The character is cut to eight bits, so 2065, character 258, leaves 0x02. SR12 bits 4:0 must
// survive the skew write.
TEST_F(HorizontalTest, SyncStartWritesSkewThenCR04AndLogsTheSkew) {
  struct Case {
    unsigned position;
    uint8_t sr12Before, sr12After, cr04;
    const char* log;
  };
  const Case cases[] = {
      {543, 0x1F, 0xFF, 0x43, "sis6326: misc->hskew.. 7\n"},
      {544, 0xFF, 0x1F, 0x44, "sis6326: misc->hskew.. 0\n"},
      {2048 + 17, 0x00, 0x20, 0x02, "sis6326: misc->hskew.. 1\n"},  // wraps in CR04
      {0xFFFFFFFFu, 0x00, 0xE0, 0xFF, "sis6326: misc->hskew.. 7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    logOn();
    log.clear();
    chip.setSeq(0x12, c.sr12Before);
    // No case expects 0xAA, so a CR04 that was never written can't pass.
    chip.setCrtc(0x04, 0xAA);
    chip.clearTranscript();
    SetHSyncStart(c.position);
    EXPECT_EQ(chip.seq(0x12), c.sr12After);
    EXPECT_EQ(chip.crtc(0x04), c.cr04);
    EXPECT_EQ(takeTrace(), srRead(0x12, c.sr12Before) + srWrite(0x12, c.sr12After) + crWrite(0x04, c.cr04));
    EXPECT_EQ(logText(), c.log);
  }
}

// The register gets skew & 7 in bits 7:5, but the log shows the argument before masking: 9 stores
// 1, making 0x3F from 0x1F, and is logged as 9.
TEST_F(HorizontalTest, SkewKeepsTheLowThreeBitsAndLogsTheValueAsPassed) {
  struct Case {
    int skew;
    uint8_t sr12;
    const char* log;
  };
  const Case cases[] = {
      {9, 0x3F, "sis6326: misc->hskew.. 9\n"},
      {-1, 0xFF, "sis6326: misc->hskew.. -1\n"},
      {INT_MAX, 0xFF, "sis6326: misc->hskew.. 2147483647\n"},
      {INT_MIN, 0x1F, "sis6326: misc->hskew.. -2147483648\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skew);
    logOn();
    log.clear();
    chip.setSeq(0x12, 0x1F);
    chip.clearTranscript();
    SetHorizontalSkew(c.skew);
    EXPECT_EQ(chip.seq(0x12), c.sr12);
    EXPECT_EQ(takeTrace(), srRead(0x12, 0x1F) + srWrite(0x12, c.sr12));
    EXPECT_EQ(logText(), c.log);
  }
}

// Character 72 has 8 in its low five bits, so CR05 gets 8 there and keeps bits 7:5. Bit 7 belongs
// to the blank end; overwriting it would move GetHBlankEnd's result.
TEST_F(HorizontalTest, SyncEndKeepsBlankEndBitAndNeighbours) {
  struct Case {
    unsigned position;
    uint8_t before, after;
  };
  const Case cases[] = {
      {577, 0xFF, 0xE8},
      {577, 0x00, 0x08},
      {576 + 256, 0xE0, 0xE8},  // only five bits of the character reach CR05
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    chip.setCrtc(0x05, c.before);
    chip.clearTranscript();
    SetHSyncEnd(c.position);
    EXPECT_EQ(chip.crtc(0x05), c.after);
    EXPECT_EQ(takeTrace(), crRead(0x05, c.before) + crWrite(0x05, c.after));
  }
}

// Clears SR12 bits 4:0, which include the extension bits of sync start and blank end, and the low
// four bits of SR0A. Extension bits left from an earlier mode would otherwise shift the new
// timing.
TEST_F(HorizontalTest, ClearExtendedBitsKeepsSkewAndPitch) {
  chip.setSeq(0x12, 0xFF);
  chip.setSeq(0x0A, 0xFF);
  chip.clearTranscript();
  SiS6326ClearExtHorzVertRegister();
  EXPECT_EQ(chip.seq(0x12), 0xE0);
  EXPECT_EQ(chip.seq(0x0A), 0xF0);
  EXPECT_EQ(trace(), srRead(0x12, 0xFF) + srWrite(0x12, 0xE0) + srRead(0x0A, 0xFF) + srWrite(0x0A, 0xF0));
}

// Any nonzero argument, negative ones included, sets its bit: bit 6 for horizontal, bit 7 for
// vertical. Zero clears it, so 0xBF with 5 and 0 becomes 0x7F. Misc Output has separate read and
// write ports, as on any VGA.
TEST_F(HorizontalTest, PolarityReadsAt3CCAndWritesAt3C2KeepingLowBits) {
  struct Case {
    uint8_t before;
    int h, v;
    uint8_t after;
  };
  const Case cases[] = {
      {0xBF, 5, 0, 0x7F},
      {0x00, 1, 1, 0xC0},
      {0xFF, 0, 0, 0x3F},
      {0x4C, 0, -1, 0x8C},
      {0x23, INT_MIN, INT_MAX, 0xE3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    chip.setMisc(c.before);
    chip.clearTranscript();
    SetHVPolarity(c.h, c.v);
    EXPECT_EQ(chip.misc(), c.after);
    EXPECT_EQ(takeTrace(), portIn(0x3CC, c.before) + portOut(0x3C2, c.after));
  }
  // The last case leaves 0xE3 with both bits set, which the chip decodes as negative sync.
  EXPECT_TRUE(chip.timing().hSyncNegative);
  EXPECT_TRUE(chip.timing().vSyncNegative);
}

}  // namespace
}  // namespace lowscan::test
