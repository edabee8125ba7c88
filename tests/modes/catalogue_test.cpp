// The catalogue checked against itself: every mode is set on the simulated
// chip through its list row, its timing is read back, and the relations that
// tie each record to its CRTC table must hold. A mistyped register value or
// record field breaks at least one of them.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "crtc/crtc.h"
#include "lowscan/driver.h"
#include "modes/modes.h"
#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

double Round(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

bool Is24kHz(const ModeListEntry& row) { return row.freqmask == FREQ_24KHZ; }

class CatalogueTest : public test::ChipTest, public ::testing::WithParamInterface<int> {};

TEST_P(CatalogueTest, ModeDecodesToItsRecord) {
  const ModeListEntry& row = SiS6326LIST[GetParam()];
  const ModeMisc& m = *row.misc;
  SCOPED_TRACE(::testing::Message() << "row " << GetParam() << ": " << m.width << "x" << m.height
                                    << (Is24kHz(row) ? " 24 kHz" : " 15 kHz"));

  // Each row is reached by its own key and class.
  _gfx_width = row.width;
  _gfx_height = row.height;
  use24KHz = Is24kHz(row) ? 1 : 0;
  ASSERT_EQ(SelectMode(), &row);
  ASSERT_EQ(setSiS6326_15KHz(), 1);

  const int hTotal = GetHTotal(), hDispEnd = GetHDispEnd();
  const int hBlankStart = int(GetHBlankStart()), hBlankEnd = int(GetHBlankEnd());
  const int hSyncStart = int(GetHSyncStart()), hSyncEnd = int(GetHSyncEnd());
  const int vTotal = GetVTotal(), vDispEnd = GetVDispEnd();
  const int vBlankStart = int(GetVBlankStart()), vBlankEnd = int(GetVBlankEnd());
  const int vSyncStart = int(GetVSyncStart()), vSyncEnd = int(GetVSyncEnd());

  // The chip generates what the getters read.
  const ModelTiming t = chip.timing();
  EXPECT_EQ(t.charWidth, 8);
  EXPECT_EQ(t.hTotal, hTotal);
  EXPECT_EQ(t.hDispEnd, hDispEnd);
  EXPECT_EQ(t.hSyncStart, hSyncStart);
  EXPECT_EQ(t.vTotal, vTotal);
  EXPECT_EQ(t.vDispEnd, vDispEnd);
  EXPECT_EQ(t.vSyncStart, vSyncStart);
  EXPECT_EQ(t.hSkew, m.hskew);

  // 1, 2: the picture size; an interlaced mode shows two fields of vDispEnd lines.
  EXPECT_EQ(m.width, hDispEnd);
  EXPECT_EQ(m.height, vDispEnd * (m.interlace ? 2 : 1));
  EXPECT_EQ(m.interlace != 0, m.height == 480);
  EXPECT_EQ(t.interlaced, m.interlace != 0);

  // 3: the dot clock the clock fields describe, and the one the chip runs at.
  const double dot =
      14.31818 * m.numerator / m.denominator * m.divider / m.postscaler / m.seqdivider;
  EXPECT_NEAR(Round(dot, 4), m.dotclock, 1e-9);
  EXPECT_NEAR(t.pixelClockMHz, dot, 1e-6);

  // 4, 5: line rate in kHz and field rate in Hz.
  const double lineKHz = dot * 1000.0 / hTotal;
  EXPECT_NEAR(Round(lineKHz, 2), m.hfreq, 1e-9);
  EXPECT_NEAR(Round(lineKHz * 1000.0 / vTotal, 2), m.vfreq, 1e-9);
  if (Is24kHz(row)) {
    EXPECT_GT(m.hfreq, 24.4);
    EXPECT_LT(m.hfreq, 25.0);
  } else {
    EXPECT_GT(m.hfreq, 15.7);
    EXPECT_LT(m.hfreq, 16.6);
  }

  // 6: positions in order, and where the blank starts.
  EXPECT_LE(hDispEnd, hBlankStart);
  EXPECT_LT(hBlankStart, hSyncStart);
  EXPECT_LT(hSyncStart, hSyncEnd);
  EXPECT_LT(hSyncEnd, hBlankEnd);
  EXPECT_LT(hBlankEnd, hTotal);
  EXPECT_LE(vDispEnd, vBlankStart);
  EXPECT_LT(vBlankStart, vSyncStart);
  EXPECT_LT(vSyncStart, vSyncEnd);
  EXPECT_LT(vSyncEnd, vBlankEnd);
  EXPECT_LT(vBlankEnd, vTotal);
  const bool blankAtDisplayEnd = Is24kHz(row) && m.width != 496;
  EXPECT_EQ(hBlankStart, hDispEnd + (blankAtDisplayEnd ? 0 : 8));
  EXPECT_EQ(vBlankStart, vDispEnd + (blankAtDisplayEnd ? 0 : 2));

  // Every mode: negative syncs, dot clock halved; the blank-end extension bit
  // is set exactly when the blank ends at character 64 or later.
  EXPECT_TRUE(t.hSyncNegative);
  EXPECT_TRUE(t.vSyncNegative);
  EXPECT_EQ(m.seqdivider, 2);
  EXPECT_EQ((chip.seq(0x12) >> 4) & 1, hBlankEnd >= 64 * 8 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, CatalogueTest, ::testing::Range(0, SIS6326_LIST_ROWS - 1));

TEST(CatalogueTables, EveryTableWritesTheFifteenTimingRegistersInOrder) {
  const uint8_t order[CRTC_TABLE_ENTRIES] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                             0x08, 0x09, 0x10, 0x11, 0x12, 0x15, 0x16};
  for (int r = 0; r < SIS6326_LIST_ROWS - 1; ++r) {
    const RegisterSetting* scr = SiS6326LIST[r].scr;
    for (int i = 0; i < CRTC_TABLE_ENTRIES; ++i) {
      SCOPED_TRACE(::testing::Message() << "row " << r << " entry " << i);
      EXPECT_EQ(scr[i].port, 0x3D4u);
      EXPECT_EQ(scr[i].index, order[i]);
    }
    // Bits no relation reads: CR03 bit 7 set, CR08 0, CR09 0x40, CR11 unprotected.
    EXPECT_EQ(scr[3].value & 0xE0, 0x80);
    EXPECT_EQ(scr[8].value, 0x00);
    EXPECT_EQ(scr[9].value, 0x40);
    EXPECT_EQ(scr[11].value & 0xF0, 0x00);
  }
}

TEST(ModeLists, ExactListNamesEveryModeOnceUnderItsOwnSize) {
  std::set<const ModeMisc*> modes;
  std::set<const RegisterSetting*> tables;
  for (int r = 0; r < SIS6326_LIST_ROWS - 1; ++r) {
    const ModeListEntry& row = SiS6326LIST[r];
    SCOPED_TRACE(::testing::Message() << "row " << r);
    modes.insert(row.misc);
    tables.insert(row.scr);
    // The key is the mode's size, except the 296-pixel mode, keyed 292.
    EXPECT_EQ(row.width, row.misc->width == 296 ? 292 : row.misc->width);
    EXPECT_EQ(row.height, row.misc->height);
    EXPECT_EQ(row.freqmask, r < 6 ? FREQ_24KHZ : FREQ_15KHZ);
  }
  EXPECT_EQ(modes.size(), 30u);
  EXPECT_EQ(tables.size(), 30u);
  const ModeListEntry& end = SiS6326LIST[SIS6326_LIST_ROWS - 1];
  EXPECT_EQ(end.width, 0);
  EXPECT_EQ(end.height, 0);
}

TEST(ModeLists, AutoResolutionRowsKeepTheirModesPairingAndClass) {
  std::set<const ModeMisc*> modes;
  for (int r = 0; r < AUTO_RESOLUTION_LIST_ROWS - 1; ++r) {
    const ModeListEntry& row = SiS6326AutoResolutionLIST[r];
    SCOPED_TRACE(::testing::Message() << "row " << r);
    modes.insert(row.misc);
    // Same pairing and class as the mode's row in the exact list.
    const ModeListEntry* exact = nullptr;
    for (int e = 0; e < SIS6326_LIST_ROWS - 1; ++e) {
      if (SiS6326LIST[e].misc == row.misc) exact = &SiS6326LIST[e];
    }
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(row.scr, exact->scr);
    EXPECT_EQ(row.freqmask, exact->freqmask);
  }
  EXPECT_EQ(modes.size(), 25u);  // 320x240 twice; five modes only by exact size
  const ModeListEntry& end = SiS6326AutoResolutionLIST[AUTO_RESOLUTION_LIST_ROWS - 1];
  EXPECT_EQ(end.width, 0);
  EXPECT_EQ(end.height, 0);
}

// The listing the tools show: every exact row once, the 15 kHz class before
// the 24 kHz class, each entry the size and scan of its mode, and the names
// a user types (a 24 kHz mode of a 15 kHz mode's size marked h).
TEST(ModeLists, TheCatalogueListsEveryModeOnceByName) {
  std::set<const ModeListEntry*> rows;
  std::set<std::string> names;
  int32_t lastClass = FREQ_15KHZ;
  for (int i = 0; i < CATALOGUE_MODES; ++i) {
    const CatalogueEntry e = catalogueEntry(i);
    SCOPED_TRACE(::testing::Message() << "entry " << i << " " << e.name);
    ASSERT_NE(e.row, nullptr);
    EXPECT_GE(e.row, SiS6326LIST);
    EXPECT_LT(e.row, SiS6326LIST + SIS6326_LIST_ROWS - 1);
    rows.insert(e.row);
    names.insert(e.name);
    EXPECT_EQ(e.lineClass, e.row->freqmask);
    EXPECT_GE(e.lineClass, lastClass);
    lastClass = e.lineClass;
    EXPECT_EQ(e.width, int(e.row->misc->width));
    EXPECT_EQ(e.height, int(e.row->misc->height));
    EXPECT_EQ(e.interlaced, e.row->misc->interlace != 0);
    EXPECT_EQ(catalogueEntryOf(*e.row).row, e.row);
  }
  EXPECT_EQ(rows.size(), size_t(CATALOGUE_MODES));
  EXPECT_EQ(names.size(), size_t(CATALOGUE_MODES));
  EXPECT_EQ(catalogueEntry(CATALOGUE_MODES).row, nullptr);
  EXPECT_STREQ(catalogueEntryOf(SiS6326LIST[4]).name, "400x304h");
  EXPECT_STREQ(catalogueEntryOf(SiS6326LIST[9]).name, "400x304");
  EXPECT_STREQ(catalogueEntryOf(SiS6326LIST[20]).name, "296x240");  // key 292
  EXPECT_STREQ(catalogueEntryOf(SiS6326LIST[3]).name, "432x320");   // 24 kHz, no 15 kHz twin
  // An automatic row is named for the mode it sets, and leads to its exact row.
  EXPECT_EQ(catalogueEntryOf(SiS6326AutoResolutionLIST[0]).row, &SiS6326LIST[18]);
  EXPECT_STREQ(catalogueEntryOf(SiS6326AutoResolutionLIST[0]).name, "320x240");
}

}  // namespace
}  // namespace lowscan
