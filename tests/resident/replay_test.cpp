// Recording the driver's mode set after a BIOS mode set, and replaying the
// table on a second chip after the same BIOS mode set, as LOWTSR does: the
// second chip must end up exactly as the driver left the first. The chip's
// BIOS serves the VESA modes; mode 13h comes from another BIOS, the one in
// fixture/, which writes it through the bus and leaves the enhanced mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "chipstate/video_bios.h"
#include "fixture/vga_bios.h"
#include "lowscan/model.h"
#include "resident/record.h"
#include "resident/recorder.h"
#include "resident/table.h"
#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan::tool {
namespace {

// The port writes and status reads, identical neighbours folded into one
// entry with their count (other reads left out, so folded again here).
std::vector<std::string> Steps(const std::vector<ModelEvent>& transcript) {
  std::vector<ModelEvent> kept;
  for (ModelEvent e : transcript) {
    if (e.kind != ModelEvent::Kind::Out && !(e.kind == ModelEvent::Kind::In && e.port == 0x3DA)) continue;
    if (!kept.empty() && kept.back().sameAs(e))
      kept.back().count += e.count;
    else
      kept.push_back(e);
  }
  std::vector<std::string> steps;
  for (const ModelEvent& e : kept) steps.push_back(e.str());
  return steps;
}

void ExpectSameRegisters(const SiS6326Model& a, const SiS6326Model& b, const std::string& what) {
  for (int i = 0; i < 256; ++i) {
    const uint8_t index = static_cast<uint8_t>(i);
    EXPECT_EQ(a.seq(index), b.seq(index)) << what << ": SR" << std::hex << i;
    EXPECT_EQ(a.crtc(index), b.crtc(index)) << what << ": CR" << std::hex << i;
    EXPECT_EQ(a.graphics(index), b.graphics(index)) << what << ": GR" << std::hex << i;
    if (i < 32) {
      EXPECT_EQ(a.attr(index), b.attr(index)) << what << ": AR" << std::hex << i;
    }
  }
  EXPECT_EQ(a.misc(), b.misc()) << what;
  EXPECT_EQ(a.port3C3(), b.port3C3()) << what;
  EXPECT_EQ(a.extendedUnlocked(), b.extendedUnlocked()) << what;
  EXPECT_EQ(a.attrFlipFlopData(), b.attrFlipFlopData()) << what;
  const ModelTiming ta = a.timing(), tb = b.timing();
  EXPECT_EQ(ta.pixelClockMHz, tb.pixelClockMHz) << what;  // the clock register sets decoded
  EXPECT_EQ(ta.hTotal, tb.hTotal) << what;
  EXPECT_EQ(ta.vTotal, tb.vTotal) << what;
  EXPECT_EQ(ta.interlaced, tb.interlaced) << what;
  EXPECT_EQ(ta.startAddress, tb.startAddress) << what;
}

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override { test::restoreInitialState(); }
  void TearDown() override {
    test::restoreInitialState();
    setPlatform(nullptr);
  }

  // A locked chip as found at power-on, the BIOS stand-in over it.
  static SiS6326Model::Config LockedChip() {
    SiS6326Model::Config c = test::testConfig();
    c.lock = SiS6326Model::Lock::Locked;
    return c;
  }
};

bool DriverModeSet(std::string& error) {
  if (!detectSiS6326()) return error = "no chip", false;
  if (!setSiS6326_15KHz()) return error = "no mode", false;
  return true;
}

// Mode 13h through the stand-in, the VESA modes through the chip's own BIOS.
TEST_F(ReplayTest, ReplayAfterTheBiosModeSetGivesTheDriversChipState) {
  struct Case {
    uint16_t biosMode;
    int width, height, use24;
  };
  const Case cases[] = {{0x13, 640, 480, 0},  {0x13, 320, 240, 0},  {0x13, 400, 304, 0}, {0x13, 512, 384, 1},
                        {0x101, 640, 480, 0}, {0x103, 400, 304, 0}, {0x111, 320, 240, 0}, {0x112, 640, 480, 0}};
  for (const Case& c : cases) {
    char what[48];
    std::snprintf(what, sizeof what, "BIOS mode %Xh, %dx%d", c.biosMode, c.width, c.height);
    test::restoreInitialState();
    _gfx_width = c.width;
    _gfx_height = c.height;
    use24KHz = c.use24;

    SiS6326Model recorded(LockedChip());
    test::Mode13Bios biosA(recorded);
    setPlatform(&biosA);
    ResidentMode mode;
    std::string error;
    const auto driverModeSet = [&recorded](std::string& why) {
      recorded.clearTranscript();  // the BIOS's part is behind
      return DriverModeSet(why);
    };
    ASSERT_TRUE(recordBiosModeSet(c.biosMode, driverModeSet, mode, error)) << what << ": " << error;
    const std::vector<std::string> driverSteps = Steps(recorded.transcript());

    // Through the file, as lowmode writes it and LOWTSR reads it.
    std::string bytes;
    ResidentTable table{"arcade_15", {mode}, {0x1039, 0x6326, 0x0A}}, loaded;
    ASSERT_TRUE(encodeResidentTable(table, bytes, error)) << error;
    ASSERT_TRUE(decodeResidentTable(bytes, loaded, error)) << error;
    ASSERT_NE(loaded.find(c.biosMode), nullptr);

    SiS6326Model replayed(LockedChip());
    test::Mode13Bios biosB(replayed);
    setPlatform(&biosB);
    ASSERT_TRUE(setBiosMode(platform(), c.biosMode, error)) << error;
    const uint64_t biosAccesses = replayed.portAccesses();
    replayed.clearTranscript();
    replay(*loaded.find(c.biosMode), replayed);

    ExpectSameRegisters(recorded, replayed, what);
    // Port for port: every write in the driver's order, the settle reads too;
    // interrupts masked over the writes only, the reads run unmasked.
    EXPECT_EQ(Steps(replayed.transcript()), driverSteps) << what;
    ASSERT_GE(replayed.transcript().size(), 2u);
    EXPECT_EQ(replayed.transcript().front().kind, ModelEvent::Kind::Mask) << what;
    EXPECT_EQ(replayed.transcript().back().kind, ModelEvent::Kind::Unmask) << what;
    uint64_t writes = 0, reads = 0;
    for (const ReplayStep& s : mode.steps) (s.kind == ReplayStep::Kind::Write ? writes : reads) += s.count ? s.count : 1;
    EXPECT_EQ(replayed.portAccesses() - biosAccesses, writes + reads) << what;
    EXPECT_EQ(replayed.portAccessesMasked(), writes) << what;
    EXPECT_LT(replayed.portAccessesMasked(), 1000u) << what;
    setPlatform(nullptr);
  }
}

TEST_F(ReplayTest, TheRecorderKeepsWritesAndStatusReadRunsAndPassesEverythingOn) {
  SiS6326Model chip(test::testConfig());
  RecordingPlatform recorder(chip);
  recorder.outportb(0x3C4, 0x05);
  (void)recorder.inportb(0x3C5);  // a plain read changes nothing: not kept
  (void)recorder.inportb(0x3DA);  // resets the attribute flip-flop: kept
  recorder.outportb(0x3C0, 0x31);
  for (int i = 0; i < 1000; ++i) (void)recorder.inportb(0x3DA);
  recorder.restoreInterrupts(recorder.maskInterrupts());
  const std::vector<ReplayStep> expected = {ReplayStep::write(0x3C4, 0x05), ReplayStep::statusReads(1),
                                            ReplayStep::write(0x3C0, 0x31), ReplayStep::statusReads(1000)};
  EXPECT_EQ(recorder.steps(), expected);
  EXPECT_EQ(chip.portAccesses(), 1004u);
  EXPECT_EQ(chip.maskCount(), 1u);
  EXPECT_EQ(chip.unmaskCount(), 1u);
  EXPECT_EQ(chip.attrIndexByte(), 0x31);

  // Display memory and the BIOS's real-mode buffer are the chip's own.
  const uint8_t bytes[3] = {1, 2, 3};
  uint8_t back[3] = {};
  ASSERT_EQ(recorder.mapDisplayMemory(), chip.mapDisplayMemory());
  ASSERT_TRUE(recorder.writeDisplayMemory(16, bytes, 3));
  ASSERT_TRUE(chip.readDisplayMemory(16, back, 3));
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(bytes, bytes + 3));
  uint16_t segment = 0, chipSegment = 1;
  ASSERT_EQ(recorder.realModeBuffer(segment), chip.realModeBuffer(chipSegment));
  EXPECT_EQ(segment, chipSegment);
  ASSERT_TRUE(recorder.writeRealModeBuffer(4, bytes, 3));
  std::fill(back, back + 3, 0);
  ASSERT_TRUE(chip.readRealModeBuffer(4, back, 3));
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(bytes, bytes + 3));
  EXPECT_EQ(recorder.steps(), expected);
}

TEST_F(ReplayTest, TheSettleDelayIsOneStepOfItsReads) {
  SiS6326Model chip(LockedChip());
  test::Mode13Bios bios(chip);
  setPlatform(&bios);
  ResidentMode mode;
  std::string error;
  ASSERT_TRUE(recordBiosModeSet(0x13, DriverModeSet, mode, error)) << error;
  int runs = 0;
  for (const ReplayStep& s : mode.steps)
    if (s.kind == ReplayStep::Kind::StatusReads && s.count == 0x10000 * 8) ++runs;
  EXPECT_EQ(runs, 1);
}

// The chip's ports without any INT 10h behind them.
class NoVideoBios final : public Platform {
 public:
  explicit NoVideoBios(Platform& chip) : chip_(chip) {}
  void outportb(uint16_t port, uint8_t value) override { chip_.outportb(port, value); }
  uint8_t inportb(uint16_t port) override { return chip_.inportb(port); }
  int realModeInterrupt(int vector, RealModeRegs& regs) override {
    return vector == bios::VIDEO_BIOS_VECTOR ? -1 : chip_.realModeInterrupt(vector, regs);
  }
  bool maskInterrupts() override { return chip_.maskInterrupts(); }
  void restoreInterrupts(bool enabled) override { chip_.restoreInterrupts(enabled); }

 private:
  Platform& chip_;
};

TEST_F(ReplayTest, RecordingRefusesWhenTheBiosOrTheDriverDoesNotSetTheMode) {
  SiS6326Model chip(LockedChip());
  NoVideoBios none(chip);
  setPlatform(&none);
  ResidentMode mode;
  std::string error;
  EXPECT_FALSE(recordBiosModeSet(0x13, DriverModeSet, mode, error));
  EXPECT_EQ(error, "no video BIOS to set mode 13h");

  setPlatform(&chip);  // its BIOS has no mode 12h and no 105h
  EXPECT_FALSE(recordBiosModeSet(0x12, DriverModeSet, mode, error));
  EXPECT_EQ(error, "the video BIOS did not set mode 12h");
  EXPECT_FALSE(recordBiosModeSet(0x105, DriverModeSet, mode, error));
  EXPECT_EQ(error, "the VESA BIOS refused mode 105h (status 014F)");
  EXPECT_FALSE(recordBiosModeSet(0x200, DriverModeSet, mode, error));
  EXPECT_EQ(error, "BIOS mode 200h is past 1FFh");

  test::Mode13Bios bios(chip);
  setPlatform(&bios);
  EXPECT_FALSE(recordBiosModeSet(
      0x13, [](std::string& why) { return why = "outside the monitor's range", false; }, mode, error));
  EXPECT_EQ(error, "outside the monitor's range");
  EXPECT_EQ(&platform(), &bios);  // the recorder is gone again
  EXPECT_TRUE(mode.steps.empty());
}

}  // namespace
}  // namespace lowscan::tool
