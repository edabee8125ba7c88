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
  ASSERT_TRUE(readPng(path, back, why)) << why;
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
  // Varied bytes, so that compression can't bring the file under the size limit and let the write
  // succeed.
  Image big{256, 256, std::vector<uint8_t>(256 * 256 * 3)};
  for (size_t i = 0; i < big.rgb.size(); ++i) big.rgb[i] = uint8_t(i * 7919 >> 3);

  bool written = true;
  {
    // Covers only the big write: the small picture is already on disk, and the block ends before
    // the results are checked.
    const test::FileSizeLimit limit(256);
    ASSERT_TRUE(limit.set());
    written = writePng(path, big, why);
  }

  EXPECT_FALSE(written);
  EXPECT_NE(why.find("File too large"), std::string::npos) << why;
  Image back;
  ASSERT_TRUE(readPng(path, back, why)) << why;
  EXPECT_EQ(back.rgb, before.rgb);
  std::remove(path.c_str());
}

TEST(Png, WhatIsNoPngIsRefusedWithOneLine) {
  if (!pngAvailable()) GTEST_SKIP() << "built without libpng";
  const std::string text = scratch("text.png"), cut = scratch("cut.png");
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // readPng opens it.
  std::ofstream(text) << "not a picture\n";
  {
    Image image{4, 4, std::vector<uint8_t>(48, 7)};
    std::string why;
    ASSERT_TRUE(writePng(cut, image, why));
    // Half the file still starts with the PNG signature, so a check of the signature alone would
    // accept it.
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
  }
  for (const std::string& path : {text, cut, scratch("missing.png")}) {
    // Starts with one pixel, 3 bytes, so a reader that cleared or resized it before failing would
    // show.
    Image image{1, 1, {9, 9, 9}};
    std::string why;
    EXPECT_FALSE(readPng(path, image, why)) << path;
    EXPECT_FALSE(why.empty()) << path;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_EQ(image.rgb.size(), 3u) << "left as it was";
  }
  std::remove(text.c_str());
  std::remove(cut.c_str());
}

}  // namespace
}  // namespace lowscan::picture
