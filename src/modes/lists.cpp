// The two mode lists: exact sizes, and the first mode that holds the host's
// picture. Both end at the first row whose key width or height is 0.
#include <cstdio>
#include <initializer_list>

#include "modes/modes.h"

namespace lowscan {

// clang-format off
// Searched for an exact key; the 24 kHz rows come first, so with both
// classes allowed a size that exists in both classes gets the 24 kHz mode.
// Row 20's key is 292 although its mode is 296 pixels wide.
const ModeListEntry SiS6326LIST[SIS6326_LIST_ROWS] = {
    // key     mode records              class
    {512, 384, &misc512x384,  scr512x384,   FREQ_24KHZ},  //  0
    {496, 384, &misc496x384,  scr496x384,   FREQ_24KHZ},  //  1
    {456, 384, &misc456x384,  scr456x384,   FREQ_24KHZ},  //  2
    {432, 320, &misc432x320,  scr432x320,   FREQ_24KHZ},  //  3
    {400, 304, &misc400x304h, scr400x304h,  FREQ_24KHZ},  //  4
    {368, 288, &misc368x288h, scr368x288h,  FREQ_24KHZ},  //  5
    {640, 480, &misc640x480,  scr640x480,   FREQ_15KHZ},  //  6
    {512, 480, &misc512x480,  scr512x480,   FREQ_15KHZ},  //  7
    {480, 480, &misc480x480,  scr480x480,   FREQ_15KHZ},  //  8
    {400, 304, &misc400x304,  scr400x304,   FREQ_15KHZ},  //  9
    {400, 256, &misc400x256,  scr400x256,   FREQ_15KHZ},  // 10
    {384, 256, &misc384x256,  scr384x256,   FREQ_15KHZ},  // 11
    {384, 240, &misc384x240,  scr384x240,   FREQ_15KHZ},  // 12
    {368, 288, &misc368x288,  scr368x288,   FREQ_15KHZ},  // 13
    {368, 240, &misc368x240,  scr368x240,   FREQ_15KHZ},  // 14
    {352, 240, &misc352x240,  scr352x240,   FREQ_15KHZ},  // 15
    {336, 256, &misc336x256,  scr336x256,   FREQ_15KHZ},  // 16
    {336, 240, &misc336x240,  scr336x240,   FREQ_15KHZ},  // 17
    {320, 240, &misc320x240,  scr320x240,   FREQ_15KHZ},  // 18
    {304, 240, &misc304x240,  scr304x240,   FREQ_15KHZ},  // 19
    {292, 240, &misc296x240,  scr296x240,   FREQ_15KHZ},  // 20
    {288, 240, &misc288x240,  scr288x240,   FREQ_15KHZ},  // 21
    {280, 240, &misc280x240,  scr280x240,   FREQ_15KHZ},  // 22
    {272, 240, &misc272x240,  scr272x240,   FREQ_15KHZ},  // 23
    {264, 240, &misc264x240,  scr264x240,   FREQ_15KHZ},  // 24
    {256, 256, &misc256x256,  scr256x256,   FREQ_15KHZ},  // 25
    {256, 248, &misc256x248,  scr256x248,   FREQ_15KHZ},  // 26
    {256, 240, &misc256x240,  scr256x240,   FREQ_15KHZ},  // 27
    {240, 248, &misc240x248,  scr240x248,   FREQ_15KHZ},  // 28
    {240, 240, &misc240x240,  scr240x240,   FREQ_15KHZ},  // 29
    {  0,   0, &misc640x480,  scr640x480,   FREQ_15KHZ},  // 30 end (never read past the key)
};

// Searched for the first key at least as large as the host's picture. A key
// is the largest picture the row takes, often smaller than its mode.
const ModeListEntry SiS6326AutoResolutionLIST[AUTO_RESOLUTION_LIST_ROWS] = {
    // key     mode records              class
    {224, 240, &misc320x240,  scr320x240,   FREQ_15KHZ},  //  0
    {240, 240, &misc240x240,  scr240x240,   FREQ_15KHZ},  //  1
    {256, 240, &misc256x240,  scr256x240,   FREQ_15KHZ},  //  2
    {264, 240, &misc264x240,  scr264x240,   FREQ_15KHZ},  //  3
    {272, 240, &misc272x240,  scr272x240,   FREQ_15KHZ},  //  4
    {280, 240, &misc280x240,  scr280x240,   FREQ_15KHZ},  //  5
    {288, 240, &misc288x240,  scr288x240,   FREQ_15KHZ},  //  6
    {292, 240, &misc296x240,  scr296x240,   FREQ_15KHZ},  //  7
    {304, 240, &misc304x240,  scr304x240,   FREQ_15KHZ},  //  8
    {320, 240, &misc320x240,  scr320x240,   FREQ_15KHZ},  //  9
    {336, 240, &misc336x240,  scr336x240,   FREQ_15KHZ},  // 10
    {240, 256, &misc336x256,  scr336x256,   FREQ_15KHZ},  // 11
    {352, 240, &misc352x240,  scr352x240,   FREQ_15KHZ},  // 12
    {368, 240, &misc368x240,  scr368x240,   FREQ_15KHZ},  // 13
    {384, 240, &misc384x240,  scr384x240,   FREQ_15KHZ},  // 14
    {400, 256, &misc400x256,  scr400x256,   FREQ_15KHZ},  // 15
    {240, 288, &misc368x288h, scr368x288h,  FREQ_24KHZ},  // 16
    {240, 288, &misc368x288,  scr368x288,   FREQ_15KHZ},  // 17
    {240, 304, &misc400x304h, scr400x304h,  FREQ_24KHZ},  // 18
    {240, 320, &misc432x320,  scr432x320,   FREQ_24KHZ},  // 19
    {240, 320, &misc400x304,  scr400x304,   FREQ_15KHZ},  // 20
    {224, 384, &misc456x384,  scr456x384,   FREQ_24KHZ},  // 21
    {256, 384, &misc512x384,  scr512x384,   FREQ_24KHZ},  // 22
    {480, 480, &misc480x480,  scr480x480,   FREQ_15KHZ},  // 23
    {512, 480, &misc512x480,  scr512x480,   FREQ_15KHZ},  // 24
    {640, 480, &misc640x480,  scr640x480,   FREQ_15KHZ},  // 25
    {  0,   0, &misc640x480,  scr640x480,   FREQ_15KHZ},  // 26 end (never read past the key)
};
// clang-format on

}  // namespace lowscan

namespace lowscan {

namespace {

bool sameSize(const ModeMisc& a, const ModeMisc& b) {
  return a.width == b.width && a.height == b.height && a.interlace == b.interlace;
}

bool isEnd(const ModeListEntry& row) { return row.width == 0 || row.height == 0; }

}  // namespace

CatalogueEntry catalogueEntryOf(const ModeListEntry& row) {
  const ModeMisc& m = *row.misc;
  CatalogueEntry e{};
  e.lineClass = row.freqmask & FREQ_24KHZ ? FREQ_24KHZ : FREQ_15KHZ;
  e.width = m.width;
  e.height = m.height;
  e.interlaced = m.interlace != 0;
  // The exact list's row of the mode: its key selects it.
  for (const ModeListEntry* exact = SiS6326LIST; !isEnd(*exact) && !e.row; ++exact)
    if (exact->misc == row.misc) e.row = exact;
  bool twin = false;
  if (e.lineClass == FREQ_24KHZ)
    for (const ModeListEntry* other = SiS6326LIST; !isEnd(*other); ++other)
      twin = twin || ((other->freqmask & FREQ_15KHZ) && sameSize(*other->misc, m));
  std::snprintf(e.name, sizeof e.name, "%dx%d%s%s", e.width, e.height, e.interlaced ? "i" : "", twin ? "h" : "");
  return e;
}

CatalogueEntry catalogueEntry(int index) {
  int at = 0;
  for (int32_t lineClass : {FREQ_15KHZ, FREQ_24KHZ})
    for (const ModeListEntry* row = SiS6326LIST; !isEnd(*row); ++row)
      if ((row->freqmask & lineClass) && at++ == index) return catalogueEntryOf(*row);
  return {};
}

}  // namespace lowscan
