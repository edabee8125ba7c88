#include "sim/picture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace lowscan::tool {

namespace {

constexpr int VIDEO_BIOS = 0x10;
constexpr uint32_t VBE_SUCCESS = 0x004F;
constexpr uint16_t VBE_LINEAR = 0x4000;
// Where the BIOS's blocks are put in the model's real-mode memory.
constexpr uint16_t BUFFER_SEGMENT = 0x9000;
constexpr uint32_t BUFFER = uint32_t(BUFFER_SEGMENT) * 16;
constexpr uint16_t SR06_MODE = 0x06;
constexpr uint8_t SR06_15BPP = 0x04, SR06_16BPP = 0x08;

uint32_t vbe(SiS6326Model& chip, uint16_t ax, uint16_t bx, uint16_t cx) {
  RealModeRegs r{};
  r.eax = ax;
  r.ebx = bx;
  r.ecx = cx;
  r.es = BUFFER_SEGMENT;
  r.edi = 0;
  if (chip.realModeInterrupt(VIDEO_BIOS, r) != 0) return 0;
  return r.eax & 0xFFFF;
}

unsigned word(const uint8_t* b) { return b[0] | b[1] << 8; }

// The mode the spec names: a number, or a size and depth from the BIOS's list.
bool findMode(SiS6326Model& chip, const std::string& spec, uint16_t& mode, std::string& why) {
  int w = 0, h = 0, bits = 0;
  char extra = 0;
  if (std::sscanf(spec.c_str(), "%dx%dx%d%c", &w, &h, &bits, &extra) == 3) {
    if (vbe(chip, 0x4F00, 0, 0) != VBE_SUCCESS) return why = "the BIOS has no VESA functions", false;
    uint8_t info[256];
    chip.readRealMemory(BUFFER, info, sizeof info);
    // The list lies in the block, which the mode information then overwrites.
    std::vector<uint16_t> modes;
    uint8_t entry[2];
    for (uint32_t at = word(info + 0x10) * 16u + word(info + 0x0E);
         modes.size() < 256 && chip.readRealMemory(at, entry, 2) && word(entry) != 0xFFFF; at += 2)
      modes.push_back(uint16_t(word(entry)));
    for (const uint16_t m : modes) {
      if (vbe(chip, 0x4F01, 0, m) != VBE_SUCCESS) continue;
      uint8_t mi[256];
      chip.readRealMemory(BUFFER, mi, sizeof mi);
      if (int(word(mi + 0x12)) == w && int(word(mi + 0x14)) == h && mi[0x19] == bits) {
        mode = m;
        return true;
      }
    }
    why = "no VESA mode is " + spec;
    return false;
  }
  char* end = nullptr;
  const unsigned long number = std::strtoul(spec.c_str(), &end, 16);
  if (spec.empty() || *end != '\0' || number > 0x1FF) {
    why = "'" + spec + "' is neither a mode number nor WIDTHxHEIGHTxBITS";
    return false;
  }
  mode = uint16_t(number);
  return true;
}

}  // namespace

bool setVbeMode(SiS6326Model& chip, const std::string& spec, std::string& why) {
  uint16_t mode = 0;
  if (!findMode(chip, spec, mode, why)) return false;
  if (vbe(chip, 0x4F02, uint16_t(mode | VBE_LINEAR), 0) != VBE_SUCCESS) {
    char text[64];
    std::snprintf(text, sizeof text, "the BIOS refused mode %Xh", mode);
    why = text;
    return false;
  }
  return true;
}

bool hostArea(SiS6326Model& chip, const HostSettings& host, HostArea& area, std::string& why) {
  const ModelTiming t = chip.timing();
  const uint8_t sr06 = chip.seq(SR06_MODE);
  const int bits = t.bytesPerPixel == 3   ? 24
                   : t.bytesPerPixel == 2 ? ((sr06 & SR06_16BPP) || !(sr06 & SR06_15BPP) ? 16 : 15)
                                          : 8;
  picture::formatForDepth(bits, area.format);
  area.pitch = t.pitchBytes;
  const int bytes = picture::bytesPerPixel(area.format);
  const int columns = host.displayColumns ? host.displayColumns : host.gfxWidth;
  const int lines = host.displayLines ? host.displayLines : host.gfxHeight;
  if (area.pitch <= 0) return why = "the host's mode has no pitch", false;
  // Cut to the host's line and to display memory.
  area.width = std::max(0, std::min(columns, area.pitch / bytes - host.xOffset));
  area.start = t.startAddress + uint32_t(host.yOffset) * uint32_t(area.pitch) +
               uint32_t(host.xOffset) * uint32_t(bytes);
  const uint32_t room = chip.mapDisplayMemory() > area.start ? chip.mapDisplayMemory() - area.start : 0;
  area.height = int(std::min<uint64_t>(uint64_t(std::max(lines, 0)), room / uint32_t(area.pitch)));
  if (area.width == 0 || area.height == 0) return why = "the host's picture is empty", false;
  return true;
}

bool drawHostArea(SiS6326Model& chip, const HostArea& area, const picture::Pattern* pattern,
                  const picture::Image* image, std::string& why) {
  // Drawn in the host's memory with the lines between the area's rows kept.
  std::vector<uint8_t> bytes(size_t(area.pitch) * size_t(area.height));
  if (!chip.readDisplayMemory(area.start, bytes.data(), uint32_t(bytes.size())))
    return why = "the host's picture lies outside display memory", false;
  picture::FrameView view{bytes.data(), area.width, area.height, area.pitch, area.format};
  if (pattern) picture::drawPattern(view, *pattern);
  if (image) picture::placeImage(view, *image);
  if (!chip.writeDisplayMemory(area.start, bytes.data(), uint32_t(bytes.size())))
    return why = "the host's picture lies outside display memory", false;
  return true;
}

picture::Image frameImage(const ModelFrame& frame) {
  return {frame.width, frame.height, frame.rgb};
}

}  // namespace lowscan::tool
