// The simulated card's video side: the VESA BIOS on interrupt 10h, the DAC
// ports, display memory through the platform calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lowscan/model.h"

namespace lowscan {
namespace {

using Model = SiS6326Model;

// The real-mode buffer the calls below point ES:DI at.
constexpr uint16_t BUFFER_SEGMENT = 0x9000, BUFFER_OFFSET = 0x0010;
// Real-mode addressing gives 9000h x 16 + 10h = 90010h. The offset is not zero, so a call that
// took ES alone and dropped DI would write 16 bytes too low and fail the checks.
constexpr uint32_t BUFFER = BUFFER_SEGMENT * 16u + BUFFER_OFFSET;

// Registers not given here are zero, upper halves included, so the tests can compare the whole of
// EAX with a 16-bit status.
RealModeRegs vbe(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0) {
  RealModeRegs r{};
  r.eax = ax;
  r.ebx = bx;
  r.ecx = cx;
  r.es = BUFFER_SEGMENT;
  r.edi = BUFFER_OFFSET;
  return r;
}

// A refused read is a non-fatal failure here: the test goes on with whatever the vector holds.
std::vector<uint8_t> buffer(Model& chip, uint32_t bytes, uint32_t at = BUFFER) {
  std::vector<uint8_t> b(bytes);
  EXPECT_TRUE(chip.readRealMemory(at, b.data(), bytes));
  return b;
}
unsigned word(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t dword(const std::vector<uint8_t>& b, size_t at) {
  return word(b, at) | uint32_t(word(b, at + 2)) << 16;
}
// A far pointer is stored offset first, segment two bytes later. The string ends at its first zero
// byte, which must lie within the 64 bytes copied.
std::string stringAt(Model& chip, const std::vector<uint8_t>& b, size_t farPointer) {
  const std::vector<uint8_t> s =
      buffer(chip, 64, word(b, farPointer + 2) * 16u + word(b, farPointer));
  return std::string(reinterpret_cast<const char*>(s.data()));
}

TEST(ModelVesaBios, ControllerInfoListsTheModesAndMemoryAndHonoursVbe2) {
  for (const bool vbe2 : {false, true}) {
    Model chip;
    // 600 bytes of AAh are more than either block size. The signature decides the size, 512 bytes
    // with VBE2 and 256 without, and the byte just after the block must still be AAh.
    std::vector<uint8_t> fill(600, 0xAA);
    if (vbe2) std::memcpy(fill.data(), "VBE2", 4);
    ASSERT_TRUE(chip.writeRealMemory(BUFFER, fill.data(), uint32_t(fill.size())));
    RealModeRegs r = vbe(0x4F00);
    EXPECT_EQ(chip.realModeInterrupt(0x10, r), 0);
    EXPECT_EQ(r.eax, 0x004Fu);
    const std::vector<uint8_t> b = buffer(chip, 600);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VESA");
    EXPECT_EQ(word(b, 0x04), 0x0200u);
    EXPECT_EQ(word(b, 0x12), 64u) << "4 MiB in 64 KiB blocks";
    std::vector<unsigned> modes;
    // The mode list is reached through the far pointer at 0Eh, so it may lie anywhere in real-mode
    // memory; FFFFh ends it.
    const uint32_t list = word(b, 0x10) * 16u + word(b, 0x0E);
    const std::vector<uint8_t> l = buffer(chip, 16, list);
    for (size_t i = 0; word(l, i) != 0xFFFF && i < 16; i += 2) modes.push_back(word(l, i));
    EXPECT_EQ(modes, (std::vector<unsigned>{0x101, 0x103, 0x111, 0x112}));
    EXPECT_EQ(stringAt(chip, b, 0x06), "SiS 6326 (simulated)");
    if (vbe2) {
      EXPECT_EQ(stringAt(chip, b, 0x1A), "SiS 6326");
    }
    EXPECT_EQ(b[vbe2 ? 512 : 256], 0xAA) << "nothing written past the block";
  }
}

TEST(ModelVesaBios, ModeInfoDescribesEachModeWithItsLinearFrameBuffer) {
  struct Case {
    uint16_t mode;
    // The pitch is width times bytes per pixel: 640 x 2 = 1280 for mode 111h, whose red is five
    // bits at bit 11 as in 5:6:5. The 8-bit modes go through the palette and have no red field.
    unsigned width, height, bpp, pitch, memoryModel, redSize, redPosition;
  } cases[] = {
      {0x101, 640, 480, 8, 640, 4, 0, 0},
      {0x103, 800, 600, 8, 800, 4, 0, 0},
      {0x111, 640, 480, 16, 1280, 6, 5, 11},
      {0x4112, 640, 480, 24, 1920, 6, 8, 16},  // bit 14 asked for: the same mode
  };
  for (const Case& c : cases) {
    Model chip;
    RealModeRegs r = vbe(0x4F01, 0, c.mode);
    chip.realModeInterrupt(0x10, r);
    EXPECT_EQ(r.eax, 0x004Fu) << c.mode;
    const std::vector<uint8_t> b = buffer(chip, 256);
    // 99h is bits 0, 3, 4 and 7; the other attribute bits are left free.
    EXPECT_EQ(word(b, 0x00) & 0x99u, 0x99u) << "supported, colour, graphics, linear";
    EXPECT_EQ(word(b, 0x10), c.pitch) << c.mode;
    EXPECT_EQ(word(b, 0x12), c.width) << c.mode;
    EXPECT_EQ(word(b, 0x14), c.height) << c.mode;
    EXPECT_EQ(b[0x19], c.bpp) << c.mode;
    EXPECT_EQ(b[0x1B], c.memoryModel) << c.mode;
    EXPECT_EQ(b[0x1F], c.redSize) << c.mode;
    EXPECT_EQ(b[0x20], c.redPosition) << c.mode;
    EXPECT_EQ(dword(b, 0x28), Model::LINEAR_FRAME_BUFFER) << c.mode;
  }
}

// Function 4F01h takes the mode in CX and 4F02h in BX, so it goes into both. The interrupt itself
// succeeds and returns 0; the failure is in AX, where AL=4Fh means the function exists and AH=01h
// that it failed. The buffer, SR06 and the 640-pixel timing must stay as they were on the new
// chip.
TEST(ModelVesaBios, UnknownModesFailAndChangeNothing) {
  for (const uint16_t ax : {uint16_t(0x4F01), uint16_t(0x4F02)}) {
    for (const uint16_t mode : {uint16_t(0x105), uint16_t(0x012), uint16_t(0x1FF)}) {
      Model chip;
      const std::vector<uint8_t> fill(256, 0xAA);
      chip.writeRealMemory(BUFFER, fill.data(), 256);
      RealModeRegs r = vbe(ax, mode, mode);
      EXPECT_EQ(chip.realModeInterrupt(0x10, r), 0);
      EXPECT_EQ(r.eax, 0x014Fu) << std::hex << ax << " " << mode;
      EXPECT_EQ(buffer(chip, 256), fill);
      EXPECT_EQ(chip.seq(0x06), 0x02);
      EXPECT_EQ(chip.timing().hDispEnd, 640);
    }
  }
  Model chip;
  RealModeRegs r = vbe(0x4F09);
  chip.realModeInterrupt(0x10, r);
  EXPECT_NE(r.eax & 0xFF, 0x4Fu) << "an unsupported function does not read as supported";
}

// Each mode leaves the chip's enhanced-mode state: SR06 bit 1 with the depth,
// 4-byte start address units, CR14 00h and CR17 E3h, the pitch of the mode.
TEST(ModelVesaBios, SetModeLeavesTheEnhancedModeRegisterState) {
  struct Case {
    uint16_t bx;
    // Bit 1 is set in each row; two bytes per pixel add 08h and three add 10h.
    uint8_t sr06;
    int width, height, bytesPerPixel, pitch;
    // The line rate is the pixel clock over the pixels in a whole line: 25.06 MHz / 31.32 kHz is
    // about 800, and 39.97 MHz / 37.86 kHz about 1056.
    double clockMHz, lineKHz;
  } cases[] = {
      // 640 x 480 runs on clock selection 00, clock set 1 as the BIOS programs it.
      {0x4101, 0x02, 640, 480, 1, 640, 25.06, 31.32},
      {0x4103, 0x02, 800, 600, 1, 800, 39.97, 37.86},
      {0x4111, 0x0A, 640, 480, 2, 1280, 25.06, 31.32},
      {0x4112, 0x12, 640, 480, 3, 1920, 25.06, 31.32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bx);
    Model chip;
    // Memory, start address and interlace are all disturbed first, so the checks below pass only
    // if the mode set puts each of them right, not because a new chip happens to have those
    // values.
    const uint8_t dirty[] = {1, 2, 3};
    chip.writeDisplayMemory(100, dirty, 3);
    chip.setCrtc(0x0C, 0x12);  // start address elsewhere
    chip.setSeq(0x06, 0x22);   // interlaced
    RealModeRegs r = vbe(0x4F02, c.bx);
    chip.realModeInterrupt(0x10, r);
    EXPECT_EQ(r.eax, 0x004Fu);
    const ModelTiming t = chip.timing();
    EXPECT_EQ(chip.seq(0x06), c.sr06);
    EXPECT_EQ(chip.crtc(0x14), 0x00);
    EXPECT_EQ(chip.crtc(0x17), 0xE3);
    EXPECT_EQ(t.addressShift, 2);
    EXPECT_EQ(t.startAddress, 0u);
    EXPECT_FALSE(t.interlaced);
    EXPECT_TRUE(t.signalGenerated);
    EXPECT_EQ(t.hDispEnd, c.width);
    EXPECT_EQ(t.vDispEnd, c.height);
    EXPECT_EQ(t.bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(t.pitchBytes, c.pitch);
    EXPECT_NEAR(t.pixelClockMHz, c.clockMHz, 0.01);
    EXPECT_NEAR(t.lineRateKHz, c.lineKHz, 0.01);
    uint8_t back[3] = {9, 9, 9};
    chip.readDisplayMemory(100, back, 3);
    EXPECT_EQ(back[0], 0) << "memory cleared";
    // The mask drops the linear request in bit 14, so 4101h is compared as 101h.
    r = vbe(0x4F03);
    chip.realModeInterrupt(0x10, r);
    EXPECT_EQ(r.ebx & 0x1FF, c.bx & 0x1FFu);
  }
}

TEST(ModelVesaBios, KeepMemoryAndTheTextModeToRestore) {
  Model chip;
  const uint8_t dirty[] = {7};
  chip.writeDisplayMemory(0, dirty, 1);
  // C103h is mode 103h with bit 14 for the linear frame buffer and bit 15 to keep memory. Without
  // bit 15 the byte written above would be cleared, as the test before this one shows.
  RealModeRegs r = vbe(0x4F02, 0xC103);  // linear, keep memory
  chip.realModeInterrupt(0x10, r);
  uint8_t back = 0;
  chip.readDisplayMemory(0, &back, 1);
  EXPECT_EQ(back, 7);

  // The same mode is set both ways: by AH=00h with the number in AL, and by 4F02h with it in BX.
  for (const uint16_t ax : {uint16_t(0x0003), uint16_t(0x4F02)}) {
    r = vbe(ax, 0x0003);
    chip.realModeInterrupt(0x10, r);
    const ModelTiming t = chip.timing();
    EXPECT_EQ(chip.misc(), 0x67);
    EXPECT_EQ(chip.seq(0x06) & 0x02, 0) << "out of the enhanced mode";
    // 80 characters of 9 dots make the 720 pixels of the line.
    EXPECT_EQ(t.charWidth, 9);
    EXPECT_EQ(t.hDispEnd, 720);
    EXPECT_EQ(t.vDispEnd, 400);
    EXPECT_NEAR(t.fieldRateHz, 70.13, 0.01);  // selection 01: clock set 2, 28.34 MHz
    // BH goes in as 5, so the page 0 checked below must have been written by the call.
    r = vbe(0x0F00, 0x0500);
    chip.realModeInterrupt(0x10, r);
    EXPECT_EQ(r.eax, 0x5003u) << "AH=0Fh: 80 columns, mode 03h";
    EXPECT_EQ(r.ebx, 0x0000u) << "page 0";
  }
  // Mode 13h, as every VGA BIOS has it: 320 x 200 in 256 colours, pixels and
  // lines doubled to 640 x 400 at 70 Hz from the 25 MHz clock, chained.
  for (const uint16_t ax : {uint16_t(0x0013), uint16_t(0x4F02)}) {
    r = vbe(ax, 0x0013);
    chip.realModeInterrupt(0x10, r);
    const ModelTiming t = chip.timing();
    EXPECT_EQ(chip.misc(), 0x63) << ax;
    EXPECT_EQ(chip.seq(0x04), 0x0E) << "chained";
    EXPECT_EQ(chip.seq(0x06) & 0x02, 0) << "out of the enhanced mode";
    EXPECT_EQ(chip.attr(0x10), 0x41) << "256 colours, pixels doubled";
    EXPECT_EQ(t.hDispEnd, 640);
    EXPECT_EQ(t.vDispEnd, 400);
    // The low five bits of CR09 hold the number of scan lines per row less one, so 1 means two.
    EXPECT_EQ(chip.crtc(0x09) & 0x1F, 1) << "each line twice";
    EXPECT_EQ(t.vTotal, 449);
    // 31.32 kHz, the line rate this clock gives at 640 x 480, over 449 lines is about 69.76 Hz,
    // hence the wide tolerance.
    EXPECT_NEAR(t.fieldRateHz, 70, 0.4);  // the 25 MHz clock as the card makes it
    r = vbe(0x0F00);
    chip.realModeInterrupt(0x10, r);
    EXPECT_EQ(r.eax, 0x2813u) << "AH=0Fh: 40 columns, mode 13h";
  }
  // A VESA mode has no standard number: AH=0Fh leaves AL alone.
  r = vbe(0x4F02, 0x0101);
  chip.realModeInterrupt(0x10, r);
  // AL goes in as 00h, so an unchanged AX of 0F00h shows that neither the earlier mode 13h nor a
  // cut-down 101h was reported.
  r = vbe(0x0F00);
  chip.realModeInterrupt(0x10, r);
  EXPECT_EQ(r.eax, 0x0F00u);
}

TEST(ModelDac, PortsStoreSixBitsInTurnAndTheScanOutUsesThem) {
  Model chip;
  EXPECT_EQ(chip.dac(0xE0, 0), 63) << "BIOS palette: E0h is red";
  EXPECT_EQ(chip.dac(0xE0, 1), 0);
  chip.outportb(0x3C8, 0x05);
  // Three writes fill red, green and blue of entry 5 and the fourth starts entry 6 without a new
  // index. 41h loses its bit 6 and is stored as 01h.
  for (const uint8_t v : {0x3F, 0x41, 0x10, 0x20}) chip.outportb(0x3C9, v);
  EXPECT_EQ(chip.dac(5, 0), 0x3F);
  EXPECT_EQ(chip.dac(5, 1), 0x01) << "six bits kept";
  EXPECT_EQ(chip.dac(5, 2), 0x10);
  EXPECT_EQ(chip.dac(6, 0), 0x20) << "on to the next entry";
  EXPECT_EQ(chip.inportb(0x3C8), 0x06);
  // A write to 3C7h sets the read index, but reading that port gives the DAC state, 03h for read
  // mode, and not the index.
  chip.outportb(0x3C7, 0x05);
  EXPECT_EQ(chip.inportb(0x3C7), 0x03);
  EXPECT_EQ(chip.inportb(0x3C9), 0x3F);
  EXPECT_EQ(chip.inportb(0x3C9), 0x01);
  chip.outportb(0x3C6, 0x0F);
  EXPECT_EQ(chip.dacMask(), 0x0F);

  // Pixel F5h through mask 0Fh is entry 5: (3F, 01, 10) widened to 8 bits.
  const uint8_t pixel = 0xF5;
  chip.writeDisplayMemory(0, &pixel, 1);
  const ModelFrame f = chip.scanOut();
  // Six bits widen to eight by repeating their top two bits at the bottom: 3Fh gives FFh, 01h
  // gives 04h and 10h gives 41h.
  EXPECT_EQ(f.at(f.pictureX, f.pictureY), 0xFF0441u);
}

TEST(ModelDisplayMemory, FourMebibytesThroughThePlatformAndNothingOutside) {
  Model chip;
  Platform& p = chip;
  EXPECT_EQ(p.mapDisplayMemory(), 4u << 20);
  const uint8_t bytes[] = {1, 2};
  EXPECT_TRUE(p.writeDisplayMemory((4u << 20) - 2, bytes, 2));
  EXPECT_FALSE(p.writeDisplayMemory((4u << 20) - 1, bytes, 2));
  // FFFFFFFFh + 2 wraps to 1 in 32 bits, so a bounds check on the plain sum would let this
  // through.
  EXPECT_FALSE(p.writeDisplayMemory(0xFFFFFFFF, bytes, 2));
  uint8_t back[2] = {};
  EXPECT_TRUE(p.readDisplayMemory((4u << 20) - 2, back, 2));
  EXPECT_EQ(back[1], 2);
  // Real-mode memory ends at 1 MiB, and a write that crosses the end by one byte is refused too.
  EXPECT_FALSE(chip.writeRealMemory((1u << 20) - 1, bytes, 2));
  chip.powerOn();
  EXPECT_TRUE(p.readDisplayMemory((4u << 20) - 2, back, 2));
  EXPECT_EQ(back[1], 0) << "power-on clears";
}

}  // namespace
}  // namespace lowscan
