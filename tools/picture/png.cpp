/*
 * Turns RGB pictures into PNG bytes and PNG files back into pictures through libpng's simplified
 * API, where one png_image struct carries the state between calls. Writing encodes in memory first
 * and then hands the bytes to the atomic file writer; reading loads the whole file, then checks
 * signature and size before decoding. A build without libpng keeps the same functions, but they
 * fail with a fixed reason.
 */
#include "picture/png.h"

#include <utility>

#include "files/atomic_file.h"

#ifdef LOWSCAN_HAVE_PNG
#include <png.h>

#include <cstring>
#endif

namespace lowscan::picture {

#ifdef LOWSCAN_HAVE_PNG

namespace {

// libpng's message, or what is left when it gives none.
std::string messageOf(const png_image& image, const char* otherwise) {
  return image.message[0] ? std::string(image.message) : std::string(otherwise);
}
}  // namespace

bool pngAvailable() { return true; }

bool encodePng(const Image& image, std::string& bytes, std::string& why) {
  png_image png;
  // libpng needs the struct zeroed, with its version set, before the first call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first pass only measures. Row stride 0 means packed rows, so rgb must hold width * height
  // * 3 bytes.
  if (!png_image_write_get_memory_size(png, size, 0, image.rgb.data(), 0, nullptr)) {
    why = messageOf(png, "cannot be encoded");
    return false;
  }
  bytes.resize(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgb.data(), 0, nullptr)) {
    why = messageOf(png, "cannot be encoded");
    return false;
  }
  // size now holds the length actually written.
  bytes.resize(size);
  return true;
}

bool readPng(const std::string& path, Image& image, std::string& why, uint64_t maxPixels) {
  std::string bytes;
  if (tool::readWholeFile(path, bytes, why, PNG_MAX_FILE_BYTES) != tool::ReadResult::Read) {
    // The caller names the file: the reason alone.
    why = why.substr(why.find("': ") + 3);
    return false;
  }
  // The signature first: libpng's own word for a file of another kind is
  // only "Read Error".
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    why = "not a PNG file";
    return false;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    why = messageOf(png, "not a PNG file");
    return false;
  }
  // Widened to 64 bits first: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit. The
  // check stands before the pixel buffer is allocated.
  const uint64_t pixels = uint64_t(png.width) * png.height;
  if (png.width == 0 || png.height == 0 || png.width > png_uint_32(PNG_MAX_SIDE) ||
      png.height > png_uint_32(PNG_MAX_SIDE) || pixels > maxPixels) {
    why = "picture too large (" + std::to_string(png.width) + " x " + std::to_string(png.height) + "; at most " +
          std::to_string(maxPixels) + " pixels, and 16384 on a side)";
    // A begun read holds libpng memory until it is finished or freed.
    png_image_free(&png);
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  Image out;
  out.width = int(png.width);
  out.height = int(png.height);
  out.rgb.resize(PNG_IMAGE_SIZE(png));
  // The output has no alpha, so transparent pixels are blended onto black.
  const png_color black{0, 0, 0};
  if (!png_image_finish_read(&png, &black, out.rgb.data(), 0, nullptr)) {
    why = "damaged PNG file (" + messageOf(png, "unreadable") + ")";
    png_image_free(&png);
    return false;
  }
  // Reached only on success; a failed read leaves the caller's picture untouched.
  image = std::move(out);
  return true;
}

#else

namespace {
constexpr const char* UNAVAILABLE = "PNG files are unavailable: built without libpng";
}

bool pngAvailable() { return false; }

bool encodePng(const Image&, std::string&, std::string& why) {
  why = UNAVAILABLE;
  return false;
}

bool readPng(const std::string&, Image&, std::string& why, uint64_t) {
  why = UNAVAILABLE;
  return false;
}

#endif

bool writePng(const std::string& path, const Image& image, std::string& why) {
  std::string bytes;
  // If encoding fails, the file is never touched, and why comes from the step that failed.
  return encodePng(image, bytes, why) && tool::writeFileAtomically(path, bytes, why);
}

}  // namespace lowscan::picture
