// One frame as the monitor shows it, rendered by the simulated chip from its
// registers, display memory and palette.
//
// The frame is the whole raster, not only the picture: one column per dot
// clock of a line and one row per line, both counted from the end of the
// sync pulses, where a tube's beam starts its sweep. So the back porch comes
// first (black), then the picture (or the overscan border colour where the
// display has ended before blanking starts), then the front porch (black),
// and the sync pulses last, drawn dark grey so that where the picture sits
// relative to sync is plain to see. An interlaced frame weaves its two
// fields: the even field's lines on even rows, the odd field's on odd rows.
#ifndef LOWSCAN_SCANOUT_H
#define LOWSCAN_SCANOUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lowscan {

struct ModelFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height RGB triplets, row after row
  // Where the first pixel of display memory's picture landed (the end of
  // the back porches), and the picture's size in the frame.
  int pictureX = 0, pictureY = 0, pictureWidth = 0, pictureHeight = 0;

  uint32_t at(int x, int y) const {  // 0xRRGGBB
    const uint8_t* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

struct ScanoutOptions {
  // Outline, in green, the part of the raster a typical tube of the
  // monitor class (by line rate: 15 kHz TV and arcade, 24 kHz medium
  // resolution, 31 kHz VGA) shows inside its bezel.
  bool overscan = false;
};

// Colours the frame uses outside the picture.
inline constexpr uint32_t SCANOUT_SYNC = 0x404040;
inline constexpr uint32_t SCANOUT_OVERSCAN_OUTLINE = 0x00FF00;

}  // namespace lowscan

#endif
