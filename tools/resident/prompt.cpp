#include "resident/prompt.h"

#include <span>

#include "lowscan/sis.h"
#include "lowscan/vga.h"

namespace lowscan::tool {

namespace {

struct PromptWrite {
  uint16_t port;  // the index port, or MISC_WRITE
  uint8_t index;
  uint8_t value;
};

constexpr PromptWrite PROMPT[] = {
    {vga::SEQ_INDEX, 0x00, 0x01},   // synchronous reset while the clock changes
    {vga::MISC_WRITE, 0, 0xE7},     // both syncs negative, 28.322 MHz, colour I/O, RAM on, page 1
    {vga::SEQ_INDEX, sis::SR01_CLOCKING_MODE, 0x08},  // 9-dot characters, dot clock halved: 14.161 MHz
    {vga::SEQ_INDEX, 0x00, 0x03},   // running again
    {vga::CRTC_INDEX, vga::CR11_VSYNC_END, 0x03},     // CR00-CR07 writable
    {vga::CRTC_INDEX, vga::CR04_HSYNC_START, 0x53},   // sync at character 83
    {vga::CRTC_INDEX, vga::CR05_HSYNC_END, 0x9A},     // to 90 (blank end bit 5 kept)
    {vga::CRTC_INDEX, vga::CR06_VTOTAL, 0x04},        // 262 lines
    {vga::CRTC_INDEX, vga::CR07_OVERFLOW, 0x11},      // total bit 8, line compare bit 8
    {vga::CRTC_INDEX, vga::CR09_MAX_SCAN_LINE, 0x47}, // 8 lines a character, line compare bit 9
    {vga::CRTC_INDEX, 0x0A, 0x06},                    // cursor lines 6
    {vga::CRTC_INDEX, 0x0B, 0x07},                    // to 7
    {vga::CRTC_INDEX, vga::CR10_VSYNC_START, 0xE0},   // vertical sync at line 224
    {vga::CRTC_INDEX, vga::CR12_VDISP_END, 0xC7},     // 200 lines shown
    {vga::CRTC_INDEX, vga::CR15_VBLANK_START, 0xC8},  // blank from line 200
    {vga::CRTC_INDEX, vga::CR16_VBLANK_END, 0x04},    // to 260
    {vga::CRTC_INDEX, vga::CR11_VSYNC_END, 0x83},     // sync to 227, CR00-CR07 protected again
};

}  // namespace

void setPrompt(Platform& platform) {
  for (const PromptWrite& w : std::span(PROMPT)) {
    if (w.port == vga::MISC_WRITE) {
      platform.outportb(w.port, w.value);
      continue;
    }
    platform.outportb(w.port, w.index);
    platform.outportb(uint16_t(w.port + 1), w.value);
  }
}

}  // namespace lowscan::tool
