// PNG files through libpng, or a reason where the tools were built without it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "picture/png.h"
#include "support/file_size_limit.h"

namespace lowscan::picture {
namespace {

// Sends pictures through PNG files in the temporary directory and checks that a failed write keeps
// the old file and a failed read keeps the caller's Image. scratch() puts the process id in the
// name, so test programs running at once don't share files. Without libpng the first test checks
// the refusal text, and all three skip.
std::string scratch(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("lowscan-png-") + std::to_string(::getpid()) + "-" + name))
      .string();
}

TEST(Png, APictureComesBackAsWritten) {
  const std::string path = scratch("round.png");
  Image image{3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 250, 251, 252}};
  std::string why;
  if (!pngAvailable()) {
    EXPECT_FALSE(writePng(path, image, why));
    EXPECT_EQ(why, "PNG files are unavailable: built without libpng");
    GTEST_SKIP() << why;
  }
  ASSERT_TRUE(writePng(path, image, why)) << why;
  Image back;
  ASSERT_TRUE(readPng(path, back, why, 1u << 20)) << why;
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.rgb, image.rgb);
  std::remove(path.c_str());
}

// Through a temporary file: a write that fails (here at a file size limit)
// leaves the picture already there as it was.
TEST(Png, AFailedWriteLeavesTheOldPicture) {
  if (!pngAvailable()) GTEST_SKIP() << "built without libpng";
  const std::string path = scratch("kept.png");
  const Image before{2, 1, {1, 2, 3, 4, 5, 6}};
  std::string why;
  ASSERT_TRUE(writePng(path, before, why)) << why;
  Image big{256, 256, std::vector<uint8_t>(256 * 256 * 3)};
  for (size_t i = 0; i < big.rgb.size(); ++i) big.rgb[i] = uint8_t(i * 7919 >> 3);

  bool written = true;
  {
    const test::FileSizeLimit limit(256);
    ASSERT_TRUE(limit.set());
    written = writePng(path, big, why);
  }

  EXPECT_FALSE(written);
  EXPECT_NE(why.find("File too large"), std::string::npos) << why;
  Image back;
  ASSERT_TRUE(readPng(path, back, why, 1u << 20)) << why;
  EXPECT_EQ(back.rgb, before.rgb);
  std::remove(path.c_str());
}

TEST(Png, WhatIsNoPngIsRefusedWithOneLine) {
  if (!pngAvailable()) GTEST_SKIP() << "built without libpng";
  const std::string text = scratch("text.png"), cut = scratch("cut.png");
  std::ofstream(text) << "not a picture\n";
  {
    Image image{4, 4, std::vector<uint8_t>(48, 7)};
    std::string why;
    ASSERT_TRUE(writePng(cut, image, why));
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
  }
  for (const std::string& path : {text, cut, scratch("missing.png")}) {
    Image image{1, 1, {9, 9, 9}};
    std::string why;
    EXPECT_FALSE(readPng(path, image, why, 1u << 20)) << path;
    EXPECT_FALSE(why.empty()) << path;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_EQ(image.rgb.size(), 3u) << "left as it was";
  }
  std::remove(text.c_str());
  std::remove(cut.c_str());
}

// A PNG chunk: length, type, data, CRC-32 of type and data.
std::string chunk(const char* type, const std::string& data) {
  std::string body = std::string(type, 4) + data;
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : body) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc ^= 0xFFFFFFFFu;
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  return be32(uint32_t(data.size())) + body + be32(crc);
}

// The picture's size is judged from its header: one that cannot fit the
// bound is refused before its pixels are decoded (or memory is taken for
// them), and so is a file larger than a PNG is read at.
TEST(Png, APictureTooLargeIsRefusedBeforeItIsDecoded) {
  if (!pngAvailable()) GTEST_SKIP() << "built without libpng";
  const std::string huge = scratch("huge.png"), big = scratch("big.png");
  const std::string ihdr{0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 2, 0, 0, 0};  // 16384 x 16384, 8-bit RGB
  std::ofstream(huge, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
                                               chunk("IDAT", std::string("\x78\x9c", 2)) + chunk("IEND", "");
  {
    std::ofstream out(big, std::ios::binary);
    out << std::string("\x89PNG\r\n\x1a\n", 8);
  }
  std::filesystem::resize_file(big, PNG_MAX_FILE_BYTES + 1);  // sparse: takes no disk
  struct Case {
    std::string path;
    uint64_t maxPixels;
    std::string why;
  } cases[] = {
      {huge, 4u << 20, "picture too large (16384 x 16384; at most 4194304 pixels, and 16384 on a side)"},
      {big, 4u << 20, "larger than " + std::to_string(PNG_MAX_FILE_BYTES) + " bytes"},
  };
  for (const Case& c : cases) {
    Image image;
    std::string why;
    EXPECT_FALSE(readPng(c.path, image, why, c.maxPixels)) << c.path;
    EXPECT_EQ(why, c.why);
  }
  // The bound is the caller's: a picture one pixel over it is refused.
  const std::string small = scratch("small.png");
  std::string why;
  ASSERT_TRUE(writePng(small, Image{4, 4, std::vector<uint8_t>(48, 7)}, why)) << why;
  Image image;
  EXPECT_TRUE(readPng(small, image, why, 16)) << why;
  EXPECT_FALSE(readPng(small, image, why, 15));
  for (const std::string& p : {huge, big, small}) std::remove(p.c_str());
}

}  // namespace
}  // namespace lowscan::picture
