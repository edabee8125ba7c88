#include "picture/png.h"

#include <utility>

#ifdef LOWSCAN_HAVE_PNG
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/atomic_file.h"
#endif

namespace lowscan::picture {

#ifdef LOWSCAN_HAVE_PNG

namespace {
// Pictures larger than this are refused rather than allocated.
constexpr png_uint_32 LARGEST_SIDE = 1u << 14;

// libpng's message, or what is left when it gives none.
std::string messageOf(const png_image& image, const char* otherwise) {
  return image.message[0] ? std::string(image.message) : std::string(otherwise);
}
}  // namespace

bool pngAvailable() { return true; }

// Encoded in memory, then written as the other files are: a failure leaves
// a picture already there as it was.
bool writePng(const std::string& path, const Image& image, std::string& why) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  std::string bytes;
  if (!png_image_write_get_memory_size(png, size, 0, image.rgb.data(), 0, nullptr)) {
    why = messageOf(png, "cannot be encoded");
    return false;
  }
  bytes.resize(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgb.data(), 0, nullptr)) {
    why = messageOf(png, "cannot be encoded");
    return false;
  }
  bytes.resize(size);
  return tool::writeFileAtomically(path, bytes, why);
}

bool readPng(const std::string& path, Image& image, std::string& why) {
  // The signature first: libpng's own word for a file of another kind is
  // only "Read Error".
  unsigned char signature[8] = {};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    why = std::strerror(errno);
    return false;
  }
  const size_t got = std::fread(signature, 1, sizeof signature, file);
  std::fclose(file);
  if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
    why = "not a PNG file";
    return false;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    why = messageOf(png, "not a PNG file");
    return false;
  }
  if (png.width == 0 || png.height == 0 || png.width > LARGEST_SIDE ||
      png.height > LARGEST_SIDE) {
    png_image_free(&png);
    why = "picture too large (at most 16384 x 16384)";
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  Image out;
  out.width = int(png.width);
  out.height = int(png.height);
  out.rgb.resize(PNG_IMAGE_SIZE(png));
  const png_color black{0, 0, 0};
  if (!png_image_finish_read(&png, &black, out.rgb.data(), 0, nullptr)) {
    why = "damaged PNG file (" + messageOf(png, "unreadable") + ")";
    png_image_free(&png);
    return false;
  }
  image = std::move(out);
  return true;
}

#else

namespace {
constexpr const char* UNAVAILABLE = "PNG files are unavailable: built without libpng";
}

bool pngAvailable() { return false; }

bool writePng(const std::string&, const Image&, std::string& why) {
  why = UNAVAILABLE;
  return false;
}

bool readPng(const std::string&, Image&, std::string& why) {
  why = UNAVAILABLE;
  return false;
}

#endif

}  // namespace lowscan::picture
