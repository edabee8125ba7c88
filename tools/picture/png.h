// PNG files of RGB pictures, through libpng where the tools were built with
// it; without it every call fails with a reason saying so.
#ifndef LOWSCAN_TOOLS_PICTURE_PNG_H
#define LOWSCAN_TOOLS_PICTURE_PNG_H

#include <string>

#include "picture/pattern.h"

namespace lowscan::picture {

bool pngAvailable();
// On failure why is one line ("not a PNG file", ...). A picture is written
// to a temporary file and renamed over path (common/atomic_file.h): a failed
// write leaves path as it was, and its reason names the temporary file.
bool writePng(const std::string& path, const Image& image, std::string& why);
// Any PNG, converted to 8-bit RGB (alpha dropped over black).
bool readPng(const std::string& path, Image& image, std::string& why);

}  // namespace lowscan::picture

#endif
