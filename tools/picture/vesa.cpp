/*
 * Sets a VESA mode through real-mode BIOS interrupts and turns each failure into one line of text.
 * A size-and-depth argument goes through a search that copies out the BIOS mode list and asks
 * about its modes one at a time; a hex number skips that search. Both paths end in the same
 * set-mode call. One real-mode buffer carries the information blocks, so each answer is copied out
 * before the next call.
 */
#include "picture/vesa.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "chipstate/video_bios.h"

namespace lowscan::picture {

namespace {

using namespace bios;

constexpr uint16_t LIST_END = 0xFFFF;
constexpr uint32_t BLOCK_BYTES = 256;
constexpr size_t MOST_MODES = 256;
// Offsets in the controller and mode information blocks.
constexpr uint32_t CI_MODE_LIST = 0x0E, MI_WIDTH = 0x12, MI_HEIGHT = 0x14, MI_BITS = 0x19;

unsigned word(const uint8_t* b) { return b[0] | b[1] << 8; }

// A VBE call with ES:DI at the start of the buffer: AX as returned, or 0
// when the call could not be made.
uint16_t call(Platform& p, uint16_t segment, uint16_t ax, uint16_t bx, uint16_t cx) {
  RealModeRegs r{};
  r.eax = ax;
  r.ebx = bx;
  r.ecx = cx;
  r.es = segment;
  r.edi = 0;
  // With 0 for a failed interrupt, callers need only compare the result with VBE_SUCCESS.
  if (p.realModeInterrupt(VIDEO_BIOS_VECTOR, r) != 0) return 0;
  return uint16_t(r.eax);
}

bool lookUp(Platform& p, uint16_t segment, int width, int height, int bits, uint16_t& mode,
            std::string& why) {
  uint8_t block[BLOCK_BYTES] = {};
  if (call(p, segment, VBE_CONTROLLER_INFO, 0, 0) != VBE_SUCCESS ||
      !p.readRealModeBuffer(0, block, BLOCK_BYTES)) {
    why = "the BIOS has no VESA functions";
    return false;
  }
  // The list is a far pointer; a list inside the buffer is read from there,
  // before the mode information overwrites it.
  const uint32_t list = word(block + CI_MODE_LIST + 2) * 16u + word(block + CI_MODE_LIST);
  // A far pointer 2000:0022 gives list 20022h; with the buffer at segment 2000h, base is 20000h
  // and reading starts at offset 22h.
  const uint32_t base = uint32_t(segment) * 16;
  std::vector<uint16_t> modes;
  // The cap bounds a list without LIST_END. An address below base would wrap in the subtraction,
  // so it is tested first.
  for (uint32_t at = list; modes.size() < MOST_MODES; at += 2) {
    uint8_t entry[2];
    if (at < base || !p.readRealModeBuffer(at - base, entry, 2) || word(entry) == LIST_END) break;
    modes.push_back(uint16_t(word(entry)));
  }
  for (const uint16_t m : modes) {
    if (call(p, segment, VBE_MODE_INFO, 0, m) != VBE_SUCCESS || !p.readRealModeBuffer(0, block, BLOCK_BYTES))
      continue;
    if (int(word(block + MI_WIDTH)) == width && int(word(block + MI_HEIGHT)) == height &&
        block[MI_BITS] == bits) {
      mode = m;
      return true;
    }
  }
  char text[64];
  std::snprintf(text, sizeof text, "no VESA mode is %dx%dx%d", width, height, bits);
  why = text;
  return false;
}

}  // namespace

bool setVesaMode(Platform& p, const std::string& argument, std::string& why) {
  uint16_t segment = 0;
  if (p.realModeBuffer(segment) < BLOCK_BYTES) {
    why = "no real-mode memory for the VESA BIOS on this platform";
    return false;
  }
  uint16_t mode = 0;
  int width = 0, height = 0, bits = 0;
  char extra = 0;
  // Exactly 3 means nothing follows the depth, as a trailing character would make it 4. 0x103
  // yields only two numbers here (0 and 103) and goes on to the hex parse.
  if (std::sscanf(argument.c_str(), "%dx%dx%d%c", &width, &height, &bits, &extra) == 3) {
    if (!lookUp(p, segment, width, height, bits, mode, why)) return false;
  } else {
    char* end = nullptr;
    const unsigned long number = std::strtoul(argument.c_str(), &end, 16);
    // strtoul leaves end at the terminator for an empty string too, hence the separate test.
    if (argument.empty() || *end != '\0' || number > VBE_MODE_NUMBER) {
      why = "'" + argument + "' is neither a mode number nor WIDTHxHEIGHTxBITS";
      return false;
    }
    mode = uint16_t(number);
  }
  if (call(p, segment, VBE_SET_MODE, uint16_t(mode | VBE_LINEAR), 0) != VBE_SUCCESS) {
    char text[64];
    std::snprintf(text, sizeof text, "the BIOS refused mode %Xh", mode);
    why = text;
    return false;
  }
  return true;
}

}  // namespace lowscan::picture
