// Scan line, the wait for vertical sync and page flipping, on the simulated
// chip with both beam clocks, and on a scripted line counter where the exact
// poll at which a wait ends is the point.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "modes/modes.h"
#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

constexpr auto* Lines = &test::splitLines;

// The model folds each whole read of the line counter (CR20, CR1C, CR1D in
// that order) into a run of reads; a read out of that order would stay six
// plain entries and count for nothing here.
size_t Polls(const SiS6326Model& chip) {
  size_t polls = 0;
  for (const ModelEvent& e : chip.transcript())
    if (e.kind == ModelEvent::Kind::LineRead) polls += e.count;
  return polls;
}

// A line counter that shows the next scripted line at each latch (CR20 read)
// and stays on the last one; after `limit` polls it throws, so that a wait
// that would never end shows as an exception rather than a hang.
struct WaitedTooLong {};

class ScriptedCounter final : public Platform {
 public:
  ScriptedCounter(std::vector<int> lines, size_t limit) : lines_(std::move(lines)), limit_(limit) {}
  void outportb(uint16_t port, uint8_t value) override {
    if (port == 0x3D4) index_ = value;
  }
  uint8_t inportb(uint16_t port) override {
    if (port != 0x3D5) return 0xFF;
    switch (index_) {
      case 0x20:
        if (polls_ == limit_) throw WaitedTooLong{};
        line_ = lines_[std::min(polls_, lines_.size() - 1)];
        ++polls_;
        return 0x00;
      case 0x1C:
        return uint8_t(line_ & 0xFF);
      case 0x1D:
        return uint8_t(0xF8 | ((line_ >> 8) & 0x07));  // bits 7:3 are not the counter's
      default:
        return 0xFF;
    }
  }
  int realModeInterrupt(int, RealModeRegs&) override { return 0; }
  bool maskInterrupts() override { return true; }
  void restoreInterrupts(bool) override {}
  size_t polls() const { return polls_; }

 private:
  std::vector<int> lines_;
  size_t limit_;
  size_t polls_ = 0;
  uint8_t index_ = 0;
  int line_ = 0;
};

using FlipTest = test::ChipTest;

TEST_F(FlipTest, ScanLineIsTheCounterLessTheSyncLine) {
  SiS6326Model::Config config = test::testConfig();
  config.steppingTotal = 2048;
  rebuild(config);
  chip.setCrtc(0x1D, 0xF8);  // bits the counter does not own
  struct Case {
    int counterBefore;  // each poll steps the counter on by one line first
    int syncLine;
    int expected;
    const char* traffic;  // one whole read, latch first
  };
  const Case cases[] = {
      {0x10F, 240, 32, "line 3D4 272\n"},
      {2047, 240, -240, "line 3D4 0\n"},
      {2046, 0, 2047, "line 3D4 2047\n"},
      {99, INT_MIN, int(100u + 0x80000000u), "line 3D4 100\n"},  // exact difference, wrapped to 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counterBefore);
    chip.setLineCounter(c.counterBefore);
    restoreSavedModeState({.vSyncStartLine = c.syncLine});
    chip.clearTranscript();
    EXPECT_EQ(SiS6326_GetCurrentScanLine(), c.expected);
    EXPECT_EQ(trace(), c.traffic);
  }
}

struct Wait {
  const char* name;
  int syncLine;
  std::vector<int> counter;
  size_t polls;  // at which the wait returns
};

TEST_F(FlipTest, VSyncReturnsAtTheFirstPollOnOrPastTheNextSyncStart) {
  const Wait cases[] = {
      {"before the line", 240, {230, 235, 240, 241}, 3},
      {"before, then past it", 240, {230, 250, 251}, 2},
      {"on the line: waits out the frame", 240, {240, 250, 262, 0, 100, 239, 240, 241}, 7},
      {"past the line", 240, {250, 262, 5, 241, 242}, 4},
      {"no mode set: the wrap to 0 is the sync start", 0, {100, 101, 262, 0, 1}, 4},
      {"no mode set: a wrap seen late", 0, {261, 262, 3, 4}, 3},
      {"no mode set, started on line 0: waits out the frame", 0, {0, 1, 262, 0, 1}, 4},
  };
  for (const Wait& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCounter script(c.counter, 1000);
    setPlatform(&script);
    restoreSavedModeState({.vSyncStartLine = c.syncLine});
    SiS6326_VSync();
    EXPECT_EQ(script.polls(), c.polls);
  }
}

TEST_F(FlipTest, VSyncOnACounterThatNeverMovesNeverReturns) {
  const Wait cases[] = {
      {"still past the line", 240, {250}, 0},
      {"still before the line", 240, {100}, 0},
      {"still, no mode set", 0, {0}, 0},
  };
  for (const Wait& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCounter script(c.counter, 5000);
    setPlatform(&script);
    restoreSavedModeState({.vSyncStartLine = c.syncLine});
    EXPECT_THROW(SiS6326_VSync(), WaitedTooLong);
    EXPECT_EQ(script.polls(), 5000u);
  }
}

// The wait without the wrap test, polled on a counter that steps one line per
// poll: how many polls it takes to return, or 0 when it never would.
size_t WaitWithoutWrapTest(int start, int syncLine, int total) {
  int line = start;
  size_t polls = 0;
  const size_t bound = 3 * size_t(total);
  auto poll = [&] {
    line = (line + 1) % total;
    ++polls;
    return line - syncLine;
  };
  int s = poll();
  while (s >= 0 && polls < bound) s = poll();
  while (s < 0 && polls < bound) s = poll();
  return polls < bound ? polls : 0;
}

TEST_F(FlipTest, VSyncOnTheSteppingBeamEndsWhereTheWaitWithoutWrapTestEnds) {
  SiS6326Model::Config config = test::testConfig();
  config.steppingTotal = 263;  // a 640x480i field, whatever the CRTC holds
  rebuild(config);
  // Anchors for the 640x480 sync line, counted by hand. Each poll steps the
  // counter first, so from 246 the first poll already finds line 247.
  const struct {
    int start;
    size_t polls;
  } anchors[] = {{100, 147}, {245, 2}, {246, 264}, {250, 260}};
  for (const auto& a : anchors) {
    SCOPED_TRACE(a.start);
    restoreSavedModeState({.vSyncStartLine = 247});
    chip.setLineCounter(a.start);
    chip.clearTranscript();
    SiS6326_VSync();
    EXPECT_EQ(Polls(chip), a.polls);
    EXPECT_EQ(chip.lineCounter(), 247);
  }
  for (int sync : {1, 2, 100, 247, 262}) {
    for (int start : {0, 1, 50, sync - 1, sync, sync + 1, 261, 262}) {
      SCOPED_TRACE(::testing::Message() << "sync " << sync << " from " << start);
      restoreSavedModeState({.vSyncStartLine = sync});
      chip.setLineCounter(start);
      chip.clearTranscript();
      SiS6326_VSync();
      EXPECT_EQ(Polls(chip), WaitWithoutWrapTest(start, sync, 263));
      EXPECT_EQ(chip.lineCounter(), sync);
    }
  }
}

TEST_F(FlipTest, VSyncOnTheTimedBeamWaitsForTheNextSyncStart) {
  SiS6326Model::Config config = test::testConfig();
  config.beam = SiS6326Model::BeamClock::Timed;
  rebuild(config);
  ASSERT_EQ(setSiS6326_15KHz(), 1);  // 640x480: 263 lines a field, sync on line 247
  const ModelTiming t = chip.timing();
  const double lineUs = 1000.0 / t.lineRateKHz;
  const double fieldUs = t.vTotal * lineUs;

  SiS6326_VSync();
  EXPECT_EQ(chip.lineCounter(), 247);

  // Started on the sync line: one whole field later.
  double start = chip.timeUs();
  SiS6326_VSync();
  EXPECT_EQ(chip.lineCounter(), 247);
  EXPECT_NEAR(chip.timeUs() - start, fieldUs, 2 * lineUs);

  // Started half a field later, before the line: the rest of the way only.
  chip.advanceUs(fieldUs / 2);
  start = chip.timeUs();
  SiS6326_VSync();
  EXPECT_EQ(chip.lineCounter(), 247);
  EXPECT_NEAR(chip.timeUs() - start, fieldUs / 2, 2 * lineUs);
}

TEST_F(FlipTest, FlipProgramsTheOffsetAddressThenWaits) {
  restoreSavedModeState({.screenStartAddress = 0, .bytePerPixel = 2, .bytePerLine = 1280,
                         .vSyncStartLine = 100, .xoffset = 6, .yoffset = 0});
  chip.setLineCounter(50);
  chip.clearTranscript();
  EXPECT_EQ(SiS6326_Flip(10, 3), 0);
  EXPECT_EQ(chip.timing().flipAddress, 3u * 1280 + 16 * 2);
  EXPECT_TRUE(chip.timing().flipEnabled);
  EXPECT_EQ(chip.lineCounter(), 100);

  // Flip enable (SR2F bit 4 set by read-modify-write, the one SR2F write of
  // the flip), the address writes ending with SR32, then nothing but one run
  // of whole line-counter reads, from the line after 50 to the sync line.
  const std::vector<std::string> bus = Lines(trace());
  ASSERT_GE(bus.size(), 6u);
  EXPECT_EQ(bus[0], "out 3C4 2F");
  EXPECT_EQ(bus[1], "in 3C5 00");
  EXPECT_EQ(bus[2], "out 3C4 2F");
  EXPECT_EQ(bus[3], "out 3C5 10");
  EXPECT_EQ(std::count(bus.begin() + 4, bus.end(), "out 3C4 2F"), 0);
  EXPECT_EQ(bus[bus.size() - 3], "out 3C4 32");
  EXPECT_EQ(bus.back(), "lines 3D4 51..100 x50");
}

TEST_F(FlipTest, FlipAtTheOriginShowsTheStartTheModeSetProgrammed) {
  _gfx_width = 320;
  _gfx_height = 240;
  gfx_display_columns = 312;
  gfx_display_lines = 236;
  gfx_xoffset = 10;
  gfx_yoffset = 5;
  chip.setCrtc(0x0C, 0x20);  // host's start address 0x2000 units of 4 bytes (enhanced mode)
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  EXPECT_EQ(SiS6326_Flip(0, 0), 0);
  EXPECT_EQ(chip.timing().flipAddress, chip.timing().startAddress);
  // The registers keep whole 4-byte units.
  EXPECT_EQ(chip.timing().flipAddress, (0x8000u + 6 + 3 * 640) & ~3u);

  // Later settings do not move flips; only the saved state does.
  gfx_xoffset = 500;
  EXPECT_EQ(SiS6326_Flip(4, 2), 0);
  EXPECT_EQ(chip.timing().flipAddress, (0x8000u + (4 + 6) + (2 + 3) * 640) & ~3u);
}

TEST_F(FlipTest, FlipReturnsWithoutAModeAndAfterAReset) {
  EXPECT_EQ(SiS6326_Flip(5, 5), 0);  // all-zero state: address 0, sync line 0
  EXPECT_EQ(chip.timing().flipAddress, 0u);
  EXPECT_EQ(chip.lineCounter(), 0);

  ASSERT_EQ(setSiS6326_15KHz(), 1);
  resetSiS6326_15KHz();
  ASSERT_FALSE(chip.timing().flipEnabled);
  EXPECT_EQ(SiS6326_Flip(0, 1), 0);
  EXPECT_TRUE(chip.timing().flipEnabled);
  EXPECT_EQ(chip.timing().flipAddress, uint32_t(ScreenStartAddress + BytePerLine));
}

TEST_F(FlipTest, ExtremeFlipAddressesWrapInsteadOfOverflowing) {
  struct Case {
    int32_t start, pitch, pixel, xoff, yoff;
    int x, y;
    uint32_t expected;  // the 20 bits of 4-byte units the flip registers keep, in bytes
  };
  const Case cases[] = {
      // (2^32 - 2) x 2 is 0xFFFFFFFC modulo 2^32.
      {0, 1280, 2, INT_MAX, 0, INT_MAX, 0, 0x3FFFFCu},
      // -2^32 lines of any pitch vanish modulo 2^32.
      {0, 1280, 2, INT_MAX, INT_MIN, INT_MAX, INT_MIN, 0x3FFFFCu},
      // Every term extreme: (2^31 - 1) - 2 (2^31 - 1) + 2^63 is 0x80000001 modulo 2^32,
      // 0x20000000 units: nothing of it in the 20 bits.
      {INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, INT_MIN, 0x000000u},
      {0, 0, 1, 0x12345, 0, 2, 0, 0x012344u},  // the low two bits dropped
  };
  for (const Case& c : cases) {
    restoreSavedModeState({.screenStartAddress = c.start, .bytePerPixel = c.pixel,
                           .bytePerLine = c.pitch, .vSyncStartLine = 10, .xoffset = c.xoff,
                           .yoffset = c.yoff});
    chip.setLineCounter(0);
    EXPECT_EQ(SiS6326_Flip(c.x, c.y), 0);
    EXPECT_EQ(chip.timing().flipAddress, c.expected);
  }
}

}  // namespace
}  // namespace lowscan
