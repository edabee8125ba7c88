// PNG files of RGB pictures, through libpng where the tools were built with
// it; without it every call fails with a reason saying so.
#ifndef LOWSCAN_TOOLS_PICTURE_PNG_H
#define LOWSCAN_TOOLS_PICTURE_PNG_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/pattern.h"

namespace lowscan::picture {

// The largest PNG file read, and the largest side of a picture.
inline constexpr size_t PNG_MAX_FILE_BYTES = 64u << 20;
inline constexpr int PNG_MAX_SIDE = 1 << 14;

bool pngAvailable();
// On failure why is one line ("not a PNG file", ...).
bool encodePng(const Image& image, std::string& bytes, std::string& why);
// Encoded, then written as every file is (files/atomic_file.h): a failed
// write leaves path as it was.
bool writePng(const std::string& path, const Image& image, std::string& why);
// Any PNG of at most maxPixels pixels, converted to 8-bit RGB (alpha dropped
// over black). The size is checked from the file's header, before a byte of
// the picture is decoded.
bool readPng(const std::string& path, Image& image, std::string& why, uint64_t maxPixels);

}  // namespace lowscan::picture

#endif
