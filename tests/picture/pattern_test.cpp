// Patterns in every pixel format, as the bytes display memory would hold.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lowscan/model.h"
#include "lowscan/platform.h"
#include "picture/pattern.h"

namespace lowscan::picture {
namespace {

constexpr Rgb BLACK{0, 0, 0}, WHITE{255, 255, 255}, RED{255, 0, 0}, YELLOW{255, 255, 0};

// An area with 5 spare bytes after each row, filled with a sentinel, so a
// write past the row or in the wrong byte order shows.
struct Buffer {
  // A stray write of this same value would go unseen.
  static constexpr uint8_t SPARE = 0xEE;
  // The pitch is the row's bytes plus 5: 64 pixels at 24 bits give 64 * 3 + 5 = 197. The view
  // points into bytes, so a copied Buffer would still draw into the original.
  Buffer(int width, int height, PixelFormat format)
      : bytes(size_t(width * bytesPerPixel(format) + 5) * size_t(height), SPARE),
        view{bytes.data(), width, height, width * bytesPerPixel(format) + 5, format} {}
  const uint8_t* at(int x, int y) const {
    return &bytes[size_t(y * view.pitch + x * bytesPerPixel(view.format))];
  }
  // Looks only at the gap between the last pixel and the pitch in each row; a write after the last
  // row lies outside the vector and is not seen here.
  bool sparesUntouched() const {
    const int used = view.width * bytesPerPixel(view.format);
    for (int y = 0; y < view.height; ++y)
      for (int i = used; i < view.pitch; ++i)
        if (bytes[size_t(y * view.pitch + i)] != SPARE) return false;
    return true;
  }
  // Must stay declared before view: members are initialized in this order, and view takes
  // bytes.data().
  std::vector<uint8_t> bytes;
  FrameView view;
};

struct Format {
  const char* name;
  PixelFormat format;
  // Low byte first: red in 16 bits is F800h, stored as 00 F8. In 24 bits the order is blue, green,
  // red, and in 8 bits the byte is a palette index.
  std::vector<uint8_t> red, white;  // the bytes of one pixel
};

const Format kFormats[] = {
    {"8 bits", PixelFormat::Indexed8, {0xE0}, {0xFF}},
    {"15 bits", PixelFormat::Rgb555, {0x00, 0x7C}, {0xFF, 0x7F}},
    {"16 bits", PixelFormat::Rgb565, {0x00, 0xF8}, {0xFF, 0xFF}},
    {"24 bits", PixelFormat::Rgb888, {0x00, 0x00, 0xFF}, {0xFF, 0xFF, 0xFF}},
};

// The raw bytes rather than view.get(): a mistake made alike in writing and reading would cancel
// out in get().
std::vector<uint8_t> pixel(const Buffer& b, int x, int y) {
  const uint8_t* p = b.at(x, y);
  return {p, p + bytesPerPixel(b.view.format)};
}

// 64 x 48: 16-pixel cells through the centre (32, 24), so grid lines at
// x = 0, 16, 32, 48 and y = 8, 24, 40; the big circle has radius 23.
TEST(Pattern, GridHasItsBorderCentreCrossLinesAndCirclesInEveryFormat) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    Buffer b(64, 48, f.format);
    drawPattern(b.view, Pattern::Grid);
    // The last two points lie on the right and bottom edges away from any grid line, so only the
    // border can make them white. The first entry names std::pair so that the list's element type
    // can be deduced.
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}, {63, 20}, {30, 47}})
      EXPECT_EQ(pixel(b, x, y), f.white) << "border " << x << "," << y;
    EXPECT_EQ(pixel(b, 32, 24), f.red) << "centre";
    // This point is also on the grid line y = 24, so red shows that the cross is drawn over the
    // grid.
    EXPECT_EQ(pixel(b, 28, 24), f.red) << "cross arm";
    EXPECT_EQ(b.view.get(16, 3), WHITE) << "grid line";
    EXPECT_EQ(b.view.get(20, 40), WHITE) << "grid line";
    EXPECT_EQ(b.view.get(20, 3), BLACK) << "inside a cell";
    // 32 + 23 = 55 across, and 24 - 23 = 1 up for the next point. Both also lie on grid lines, so
    // the circle has to be drawn after them.
    EXPECT_EQ(b.view.get(55, 24), YELLOW) << "big circle";
    EXPECT_EQ(b.view.get(32, 1), YELLOW) << "big circle";
    EXPECT_TRUE(b.sparesUntouched());
  }
}

TEST(Pattern, BarsSolidAndCirclesFillTheWholeAreaAndNoMore) {
  constexpr Rgb BARS[] = {WHITE, YELLOW, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, RED,
                          {0, 0, 255}, BLACK};
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    Buffer b(40, 6, f.format);
    drawPattern(b.view, Pattern::Bars);
    // 40 pixels make 8 bars of 5. The first pixel of a bar in the top row and its last in the
    // bottom row pin both edges.
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(b.view.get(i * 5, 0), BARS[i]) << "bar " << i;
      EXPECT_EQ(b.view.get(i * 5 + 4, 5), BARS[i]) << "bar " << i;
    }
    // Drawn over the bars in the same buffer, so a pixel left out would still show a bar's colour.
    drawPattern(b.view, Pattern::Solid);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(pixel(b, x, y), f.white);
    drawPattern(b.view, Pattern::Circles);
    EXPECT_EQ(pixel(b, 0, 0), f.white);
    EXPECT_EQ(pixel(b, 20, 3), f.red);
    EXPECT_TRUE(b.sparesUntouched());
  }
}

TEST(Pattern, ThePaletteGivesFullColoursBackExactlyAndLoadsIntoTheDac) {
  for (const Rgb c : {BLACK, WHITE, RED, YELLOW, Rgb{0, 0, 255}, Rgb{255, 0, 255}})
    EXPECT_EQ(paletteColour(paletteIndex(c)), c);
  // The index holds 3 bits of red, 3 of green and 2 of blue: mid grey is 4, 4 and 2, or 100 100 10
  // in binary, 92h. Only some colours survive the way back exactly.
  EXPECT_EQ(paletteIndex({128, 128, 128}), 0x92);

  // Records the port writes in order; the other overrides do nothing and return fixed values.
  struct Dac final : Platform {
    void outportb(uint16_t port, uint8_t value) override { out.emplace_back(port, value); }
    uint8_t inportb(uint16_t) override { return 0; }
    int realModeInterrupt(int, RealModeRegs&) override { return -1; }
    bool maskInterrupts() override { return true; }
    void restoreInterrupts(bool) override {}
    std::vector<std::pair<uint16_t, uint8_t>> out;
  } dac;
  loadPalette(dac);
  // Two set-up writes, the pixel mask and the start index, then 256 * 3 components. The DAC steps
  // its index by itself after each third one, so index N begins at out[2 + N * 3].
  ASSERT_EQ(dac.out.size(), 2u + 768u);
  EXPECT_EQ(dac.out[0], (std::pair<uint16_t, uint8_t>{0x3C6, 0xFF}));
  EXPECT_EQ(dac.out[1], (std::pair<uint16_t, uint8_t>{0x3C8, 0x00}));
  // Index E0h (red): 63, 0, 0; index 03h (blue): 0, 0, 63.
  EXPECT_EQ(dac.out[2 + 0xE0 * 3].second, 63);
  EXPECT_EQ(dac.out[2 + 0xE0 * 3 + 1].second, 0);
  EXPECT_EQ(dac.out[2 + 0x03 * 3 + 2].second, 63);
  for (const auto& [port, value] : dac.out) {
    if (port == 0x3C9) {
      // The VGA DAC takes 6 bits a component, so full intensity is 63 and not 255.
      EXPECT_LE(value, 63);
    }
  }
}

TEST(Pattern, APictureIsCentredAtItsOwnSizeAndCut) {
  Image image{3, 2, {}};
  // Red is ten times the pixel's position in the picture, so a value read back tells which pixel
  // landed there.
  for (int i = 0; i < 6; ++i) image.rgb.insert(image.rgb.end(), {uint8_t(10 * i), 0, 0});
  Buffer b(5, 4, PixelFormat::Rgb888);
  placeImage(b.view, image);
  EXPECT_EQ(b.view.get(1, 1), (Rgb{0, 0, 0}));
  // The offsets are (5 - 3) / 2 = 1 and (4 - 2) / 2 = 1, so this is the picture's pixel (2, 1),
  // number 5.
  EXPECT_EQ(b.view.get(3, 2), (Rgb{50, 0, 0}));
  // The buffer starts out filled with the sentinel, so black here means the surround was painted.
  EXPECT_EQ(b.view.get(0, 1), BLACK);
  EXPECT_EQ(b.view.get(4, 3), BLACK);
  Buffer small(1, 1, PixelFormat::Rgb888);
  placeImage(small.view, image);
  // The cut starts at (3 - 1) / 2 = 1 across and (2 - 1) / 2 = 0 down, which is pixel number 1.
  EXPECT_EQ(small.view.get(0, 0), (Rgb{10, 0, 0})) << "the middle of the picture";
  EXPECT_TRUE(small.sparesUntouched());
}

TEST(Pattern, NamesAndDepths) {
  Pattern p{};
  EXPECT_TRUE(parsePattern("circles", p));
  EXPECT_EQ(p, Pattern::Circles);
  // Names are matched with their case.
  EXPECT_FALSE(parsePattern("Grid", p));
  PixelFormat f{};
  EXPECT_TRUE(formatForDepth(16, f));
  EXPECT_EQ(f, PixelFormat::Rgb565);
  EXPECT_FALSE(formatForDepth(32, f));
}

}  // namespace
}  // namespace lowscan::picture

namespace lowscan::picture {
namespace {

// lowscan-sim draws 8-bit pictures without loading a palette: the model's
// BIOS leaves this one in the DAC.
TEST(Pattern, TheModelsBiosPaletteIsTheOneTheToolsDrawWith) {
  // A newly built model, with nothing loaded: the test reads what the constructor left in the DAC.
  SiS6326Model chip;
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(chip.dac(uint8_t(i), c), dacValue(uint8_t(i), c)) << i;
}

}  // namespace
}  // namespace lowscan::picture
