// What the tube shows after the driver's mode set: a 1-pixel border drawn in
// the host's picture lands at the raster position the catalogue timing
// gives, moves with centring, follows a flip, and weaves in interlace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

constexpr uint32_t WHITE = 0xFFFFFF, RED = 0xFF0000;
constexpr uint8_t WHITE_INDEX = 0xFF, RED_INDEX = 0xE0;  // the BIOS palette
constexpr int HOST_PITCH = 640;  // the host's 640 x 480 x 8 mode at power-on

class PictureTest : public test::ChipTest {
 protected:
  // A 1-pixel border of width x height in the host's layout from line `top`.
  void border(int width, int height, int top, uint8_t colour) {
    std::vector<uint8_t> line(size_t(width), 0);
    for (int y = 0; y < height; ++y) {
      const bool edge = y == 0 || y == height - 1;
      std::fill(line.begin(), line.end(), edge ? colour : 0);
      line.front() = line.back() = colour;
      ASSERT_TRUE(chip.writeDisplayMemory(uint32_t((top + y) * HOST_PITCH), line.data(),
                                          uint32_t(width)));
    }
  }
  void set(int width, int height) {
    _gfx_width = width;
    _gfx_height = height;
    gfx_display_columns = width;
    gfx_display_lines = height;
    ASSERT_EQ(detectSiS6326(), 1);
    ASSERT_EQ(setSiS6326_15KHz(), 1);
  }
  // The border's corners and edge midpoints in the frame, and its inside.
  void expectBorderAt(const ModelFrame& f, int x, int y, int width, int height, uint32_t colour) {
    for (const auto& [dx, dy] : {std::pair{0, 0}, {width - 1, 0}, {0, height - 1},
                                 {width - 1, height - 1}, {width / 2, 0}, {0, height / 2}})
      EXPECT_EQ(f.at(x + dx, y + dy), colour) << "at " << x + dx << "," << y + dy;
    EXPECT_EQ(f.at(x + 1, y + 1), 0u) << "inside";
    EXPECT_NE(f.at(x - 1, y), colour) << "left of it";
    EXPECT_NE(f.at(x, y - 1), colour) << "above it";
  }
};

// 320x240 (15 kHz): horizontal sync ends at 368 of 400 and vertical sync at
// line 249 of 263, so the picture starts 32 pixels and 14 lines after sync.
TEST_F(PictureTest, TheBorderSitsWhereTheCatalogueTimingPutsIt) {
  border(320, 240, 0, WHITE_INDEX);
  set(320, 240);
  const ModelFrame f = chip.scanOut();
  EXPECT_EQ(f.width, 400);
  EXPECT_EQ(f.height, 263);
  expectBorderAt(f, 32, 14, 320, 240, WHITE);
  EXPECT_EQ(f.at(0, 100), 0u) << "back porch black";
  EXPECT_EQ(f.at(399, 100), SCANOUT_SYNC) << "horizontal sync at the end of the line";
}

// center_x = 8 moves the sync 8 pixels later in the line: the picture then
// starts 8 pixels sooner after it, further left on the tube.
TEST_F(PictureTest, CentringBy8PixelsMovesThePicture8PixelsAgainstSync) {
  border(320, 240, 0, WHITE_INDEX);
  center_x = 8;
  set(320, 240);
  expectBorderAt(chip.scanOut(), 24, 14, 320, 240, WHITE);
}

TEST_F(PictureTest, AFlipShowsTheSecondPageInTheSamePlace) {
  border(320, 240, 0, WHITE_INDEX);
  border(320, 240, 240, RED_INDEX);
  set(320, 240);
  ASSERT_EQ(SiS6326_Flip(0, 240), 0);
  expectBorderAt(chip.scanOut(), 32, 14, 320, 240, RED);
  ASSERT_EQ(SiS6326_Flip(0, 0), 0);
  expectBorderAt(chip.scanOut(), 32, 14, 320, 240, WHITE);
}

// 640x480i: 263 lines a field with sync ending at 249, so the woven picture
// starts at row 28; each memory line lands on its own row, both fields' in turn.
TEST_F(PictureTest, InterlacedFieldsWeaveTheHostsLinesInOrder) {
  border(640, 480, 0, WHITE_INDEX);
  const uint8_t red = RED_INDEX;
  chip.writeDisplayMemory(uint32_t(241 * HOST_PITCH + 320), &red, 1);  // an odd line
  set(640, 480);
  ASSERT_TRUE(chip.timing().interlaced);
  const ModelFrame f = chip.scanOut();
  EXPECT_EQ(f.height, 2 * 263);
  expectBorderAt(f, 72, 28, 640, 480, WHITE);
  EXPECT_EQ(f.at(72 + 320, 28 + 241), RED);
  EXPECT_EQ(f.at(72 + 320, 28 + 240), 0u);
}

}  // namespace
}  // namespace lowscan
