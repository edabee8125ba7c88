// The scan-out's arithmetic on tiny rasters drawn as text: '#' white, '.'
// black, 'b' the border colour, 's' sync, 'g' the overscan outline, 'r' red.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/model/scanout.h"

namespace lowscan::sim {
namespace {

// One character per pixel, one string per raster row. A colour that no test expects becomes '?',
// so it shows up as a mismatch in the printed rows.
std::vector<std::string> picture(const ModelFrame& f) {
  std::vector<std::string> rows;
  for (int y = 0; y < f.height; ++y) {
    std::string row;
    for (int x = 0; x < f.width; ++x) {
      switch (f.at(x, y)) {
        case 0xFFFFFF: row += '#'; break;
        case 0x000000: row += '.'; break;
        case 0x0000FF: row += 'b'; break;
        case 0xFF0000: row += 'r'; break;
        case SCANOUT_SYNC: row += 's'; break;
        case SCANOUT_OVERSCAN_OUTLINE: row += 'g'; break;
        default: row += '?'; break;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// A 16-pixel line showing 8 (blank 9-13, sync 10-11) and a 6-line field
// showing 3 (blank 3-5, sync 4); memory holds 8 x 3 pictures, 8 bytes a line.
struct Tiny {
  // Each timing holds total, display end, blank start and end, sync start and end, with the ends
  // exclusive. The input points into this object's own memory and palette, so a copy would still
  // read the original; the tests change it in place.
  Tiny() {
    in.h = {16, 8, 9, 14, 10, 12};
    in.v = {6, 3, 3, 6, 4, 5};
    in.pixelClockMHz = 1;
    in.pitchBytes = 8;
    in.border = 0x0000FF;
    in.memory = memory.data();
    in.memoryBytes = uint32_t(memory.size());
    palette[1] = 0xFFFFFF;
    palette[2] = 0xFF0000;
    in.palette = palette;
    frame(0, 1);   // a 1-pixel border of white
    frame(24, 2);  // the second page: a red one
  }
  // Draws the outline of an 8 x 3 box with a black middle, 24 bytes from at. Pages at 0 and 24
  // therefore do not overlap and fit in the 64 bytes.
  void frame(uint32_t at, uint8_t colour) {
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 8; ++x)
        memory[at + uint32_t(y * 8 + x)] = (y == 0 || y == 2 || x == 0 || x == 7) ? colour : 0;
  }
  std::vector<uint8_t> memory = std::vector<uint8_t>(64);
  uint32_t palette[256] = {};
  ScanoutInput in;
};

// A raster row starts where sync ends. With sync ending at 12 of 16, the row shows pixels 12-13
// blank, 14-15 border, 0-7 picture, 8 border, 9 blank, 10-11 sync, so pictureX is 16 - 12 = 4.
// With sync ending at 15 it is 1. Vertically 6 - 5 = 1.
TEST(Scanout, TheBorderPatternLandsAtItsRasterPositionAfterTheBackPorch) {
  struct Case {
    const char* name;
    void (*change)(Tiny&);
    std::vector<std::string> rows;
    int pictureX;
  } cases[] = {
      {"as programmed", [](Tiny&) {},
       {"..............ss",
        "..bb########b.ss",
        "..bb#......#b.ss",
        "..bb########b.ss",
        "..............ss",
        "ssssssssssssssss"}, 4},
      // Sync 3 pixels later: the picture starts 3 pixels earlier after it.
      {"sync moved", [](Tiny& t) { t.in.h.syncStart += 3, t.in.h.syncEnd += 3; },
       {"..............ss",
        "b########b....ss",
        "b#......#b....ss",
        "b########b....ss",
        "..............ss",
        "ssssssssssssssss"}, 1},
      {"second page", [](Tiny& t) { t.in.startAddress = 24; },
       {"..............ss",
        "..bbrrrrrrrrb.ss",
        "..bbr......rb.ss",
        "..bbrrrrrrrrb.ss",
        "..............ss",
        "ssssssssssssssss"}, 4},
      {"no signal", [](Tiny& t) { t.in.signalOn = false; },
       std::vector<std::string>(6, "................"), 4},
  };
  for (const Case& c : cases) {
    Tiny t;
    c.change(t);
    const ModelFrame f = renderFrame(t.in, {});
    EXPECT_EQ(picture(f), c.rows) << c.name;
    EXPECT_EQ(f.pictureX, c.pictureX) << c.name;
    EXPECT_EQ(f.pictureY, 1) << c.name;
  }
}

// Interlaced, the programmed pitch spans two lines: the even field shows
// memory lines 0, 2, 4 and the odd field 1, 3, 5, woven row by row.
TEST(Scanout, InterlacedFieldsAreWovenFromAlternateLinesOfMemory) {
  Tiny t;
  t.in.interlaced = true;
  t.in.pitchBytes = 16;
  // Even lines alternate black and white and odd lines are solid red, so a swapped or repeated
  // field is visible at once.
  for (int line = 0; line < 6; ++line)
    for (int x = 0; x < 8; ++x) t.memory[size_t(line * 8 + x)] = line % 2 ? 2 : (x % 2 ? 1 : 0);
  const ModelFrame f = renderFrame(t.in, {});
  const std::vector<std::string> all = picture(f);
  // The field's one blank row above the picture becomes two in the woven frame, so the six picture
  // rows are 2 to 7.
  const std::vector<std::string> rows(all.begin() + 2, all.begin() + 8);
  EXPECT_EQ(rows, (std::vector<std::string>{"..bb.#.#.#.#b.ss", "..bbrrrrrrrrb.ss",
                                            "..bb.#.#.#.#b.ss", "..bbrrrrrrrrb.ss",
                                            "..bb.#.#.#.#b.ss", "..bbrrrrrrrrb.ss"}));
  EXPECT_EQ(f.height, 12);
  EXPECT_EQ(f.pictureY, 2);
}

// Scan doubling (CR09 bit 7): the beam counts its lines as ever, and each
// line of memory shows on two of them.
TEST(Scanout, ADoubledScanShowsEachLineOfMemoryTwice) {
  Tiny t;
  t.in.v = {8, 4, 4, 8, 5, 6};
  t.in.scanDoubled = true;
  for (int x = 0; x < 8; ++x) t.memory[size_t(x)] = 1, t.memory[size_t(8 + x)] = 2;
  const std::vector<std::string> all = picture(renderFrame(t.in, {}));
  const std::vector<std::string> rows(all.begin() + 2, all.begin() + 6);
  EXPECT_EQ(rows, (std::vector<std::string>{"..bb########b.ss", "..bb########b.ss", "..bbrrrrrrrrb.ss",
                                            "..bbrrrrrrrrb.ss"}));
  EXPECT_EQ(all.size(), 8u);
}

TEST(Scanout, PixelsOfEveryDepthAndTheAddressCounterWrap) {
  Tiny t;
  // Pixels are little-endian: 00 F8 is F800h, the five red bits of 565, and 00 7C is 7C00h, those
  // of 1555.
  const uint8_t bytes[] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x7C, 0x33, 0x22, 0x11};
  std::copy(std::begin(bytes), std::end(bytes), t.memory.begin());
  t.in.bytesPerPixel = 2;
  EXPECT_EQ(pixelAt(t.in, 0), 0xFF0000u) << "565 red";
  EXPECT_EQ(pixelAt(t.in, 2), 0x0000FFu) << "565 blue";
  t.in.rgb555 = true;
  EXPECT_EQ(pixelAt(t.in, 4), 0xFF0000u) << "1555 red";
  t.in.bytesPerPixel = 3;
  EXPECT_EQ(pixelAt(t.in, 6), 0x112233u) << "blue, green, red";
  t.memory[63] = 0x44;
  // Blue comes from byte 63, then green and red from bytes 0 and 1, which hold 00h and F8h.
  EXPECT_EQ(pixelAt(t.in, 63), 0xF80044u) << "wraps at the end of memory";
}

// The class follows from clock over total: 6 MHz / 384 is 15.6 kHz. Interlace doubles the vertical
// numbers only, as the frame has two fields.
TEST(Scanout, TheOverscanOutlineFollowsTheMonitorClass) {
  struct Case {
    double clockMHz;
    int hTotal;
    bool interlaced;
    Outline outline;
  } cases[] = {
      {6.0, 384, false, {48, 20, 282, 224}},     // 15.6 kHz
      {6.0, 384, true, {48, 40, 282, 448}},
      {10.0, 416, false, {40, 22, 300, 384}},    // 24.0 kHz
      {25.175, 800, false, {48, 33, 639, 480}},  // 31.5 kHz
  };
  for (const Case& c : cases) {
    ScanoutInput in;
    in.pixelClockMHz = c.clockMHz;
    in.h.total = c.hTotal;
    in.interlaced = c.interlaced;
    const Outline o = overscanOutline(in);
    EXPECT_EQ(o.x, c.outline.x) << c.clockMHz;
    EXPECT_EQ(o.y, c.outline.y) << c.clockMHz;
    EXPECT_EQ(o.width, c.outline.width) << c.clockMHz;
    EXPECT_EQ(o.height, c.outline.height) << c.clockMHz;
  }
  // 15.6 kHz on 16 pixels: 2 pixels in and 12 wide; rows 20 to 243.
  Tiny t;
  // 0.25 MHz / 16 is again 15.6 kHz. The outline scales with the line: 48 * 16 / 384 = 2 and 282 *
  // 16 / 384 = 11.75, rounded to 12. Its last row is 20 + 224 - 1 = 243.
  t.in.pixelClockMHz = 0.25;
  t.in.v = {300, 240, 250, 300, 260, 263};
  const ModelFrame f = renderFrame(t.in, {true});
  const std::vector<std::string> rows = picture(f);
  EXPECT_EQ(rows[19].substr(2, 12).find('g'), std::string::npos);
  EXPECT_EQ(rows[20], "..ggggggggggggss");
  EXPECT_EQ(rows[100], "..gb........bgss");
  EXPECT_EQ(rows[243], "..ggggggggggggss");
  EXPECT_EQ(rows[244], "..bb........b.ss");
}

}  // namespace
}  // namespace lowscan::sim
