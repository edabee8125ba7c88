// Picture centring on catalogue-like timings: the move limits in all four
// directions, the register results, the bus order and the log lines.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "crtc/crtc.h"
#include "crtc/crtc_test.h"

namespace lowscan::test {
namespace {

// CRTC values as a mode table writes them, the record's skew, whether the
// blank ends at character 64 or later (SR12 bit 4 set by the mode set); limits
// as the room the sync pulse has: right / left in pixels, down / up in lines.
struct Timing {
  const char* name;
  uint8_t cr[15];  // CR00-CR09, CR10, CR11, CR12, CR15, CR16
  int hskew;
  bool blankEndExt;
  int right, left, down, up;
};

constexpr uint8_t TABLE_INDEX[15] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                     0x08, 0x09, 0x10, 0x11, 0x12, 0x15, 0x16};

const Timing T640x480 = {"640x480",
                         {0x5F, 0x4F, 0x51, 0x83, 0x54, 0x9B, 0x05, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05},
                         0, true, 56, 16, 11, 4};
const Timing T512x480 = {"512x480",
                         {0x4B, 0x3F, 0x41, 0x8F, 0x43, 0x08, 0x05, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05},
                         7, true, 48, 15, 11, 4};
const Timing T320x240 = {"320x240",
                         {0x2D, 0x27, 0x29, 0x91, 0x2B, 0x8E, 0x05, 0x11, 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05},
                         2, false, 16, 10, 11, 4};
const Timing T256x256 = {"256x256",
                         {0x23, 0x1F, 0x21, 0x87, 0x23, 0x85, 0x1D, 0x1D, 0x00, 0x40, 0x0B, 0x0D, 0xFF, 0x02, 0x1D},
                         2, false, 8, 10, 15, 8};
const Timing T512x384 = {"512x384",
                         {0x4B, 0x3F, 0x40, 0x8D, 0x42, 0x0C, 0x9D, 0x1F, 0x00, 0x40, 0x82, 0x06, 0x7F, 0x80, 0x9D},
                         0, true, 0, 8, 22, 1};
const Timing T368x288h = {"368x288 24 kHz",
                          {0x35, 0x2D, 0x2E, 0x98, 0x30, 0x97, 0x98, 0x1F, 0x00, 0x40, 0x51, 0x05, 0x1F, 0x20, 0x98},
                          0, false, 0, 8, 66, 48};

const Timing* const TIMINGS[] = {&T640x480, &T512x480, &T320x240, &T256x256, &T512x384, &T368x288h};

std::string line(const char* format, int value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

class CentringTest : public CrtcTest {
 protected:
  // The registers as a mode set leaves them: table, 8-pixel characters with
  // the dot clock halved, the skew, and the blank-end extension bit.
  void load(const Timing& t) {
    for (int i = 0; i < 15; ++i) chip.setCrtc(TABLE_INDEX[i], t.cr[i]);
    chip.setSeq(0x01, 0x09);
    chip.setSeq(0x12, static_cast<uint8_t>((t.hskew << 5) | (t.blankEndExt ? 0x10 : 0)));
    chip.clearTranscript();
    log.clear();
  }
};

// Horizontal and vertical moves in the two directions: each request against
// the shift it must apply, checked through the chip's own decoding.
TEST_F(CentringTest, MovesAreLimitedInAllFourDirections) {
  logOn();
  for (const Timing* t : TIMINGS) {
    SCOPED_TRACE(t->name);
    struct Request {
      int shift;
      int applied;
    };
    std::vector<Request> horizontal = {{0, 0}, {t->right, t->right}, {t->right + 1, t->right},
                                       {INT_MAX, t->right}, {-t->left, -t->left},
                                       {-t->left - 1, -t->left}, {INT_MIN, -t->left},
                                       {-(t->left - 1), -(t->left - 1)}};
    if (t->right > 0) horizontal.push_back({t->right - 1, t->right - 1});
    for (const Request& r : horizontal) {
      SCOPED_TRACE(testing::Message() << "center_x " << r.shift);
      load(*t);
      const ModelTiming before = chip.timing();
      SetCenterX(r.shift);
      const ModelTiming after = chip.timing();
      const int start = before.hSyncStart + r.applied;
      EXPECT_EQ(after.hSyncStart, start);
      EXPECT_EQ(after.hSyncEnd, (before.hSyncEnd + r.applied) / 8 * 8);  // whole characters
      EXPECT_EQ(after.hBlankStart, before.hBlankStart);
      EXPECT_EQ(after.hBlankEnd, before.hBlankEnd);
      EXPECT_EQ(after.hTotal, before.hTotal);
      EXPECT_GE(after.hSyncStart, after.hBlankStart + 8);
      EXPECT_LE(after.hSyncEnd, after.hBlankEnd - 8);
      EXPECT_EQ(logText(), line("sis6326: misc->hskew.. %d\n", start & 7) +
                               line("sis6326: center_x %d\n", r.applied));
    }

    const std::vector<Request> vertical = {{0, 0}, {t->down - 1, t->down - 1}, {t->down, t->down},
                                           {t->down + 1, t->down}, {INT_MAX, t->down},
                                           {-t->up, -t->up}, {-t->up - 1, -t->up},
                                           {INT_MIN, -t->up}, {-(t->up - 1), -(t->up - 1)}};
    for (const Request& r : vertical) {
      SCOPED_TRACE(testing::Message() << "center_y " << r.shift);
      load(*t);
      const ModelTiming before = chip.timing();
      SetCenterY(r.shift);
      const ModelTiming after = chip.timing();
      EXPECT_EQ(after.vSyncStart, before.vSyncStart + r.applied);
      EXPECT_EQ(after.vSyncEnd, before.vSyncEnd + r.applied);
      EXPECT_EQ(after.vBlankStart, before.vBlankStart);
      EXPECT_EQ(after.vBlankEnd, before.vBlankEnd);
      EXPECT_EQ(after.vTotal, before.vTotal);
      EXPECT_GE(after.vSyncStart, after.vBlankStart + 1);
      EXPECT_LE(after.vSyncEnd, after.vBlankEnd - 1);
      EXPECT_EQ(logText(), line("sis6326: center_y %d\n", r.applied));
    }
  }
}

TEST_F(CentringTest, HorizontalMoveRegisters) {
  struct Case {
    const Timing* timing;
    int shift;
    uint8_t cr04, sr12, cr05;
    int applied;
  };
  const Case cases[] = {
      {&T640x480, 100, 0x5B, 0x10, 0x82, 56},     // sync 728..784, blank end still 792
      {&T640x480, -100, 0x52, 0x10, 0x99, -16},   // sync 656..712
      {&T640x480, -1000, 0x52, 0x10, 0x99, -16},
      {&T512x480, 3, 0x44, 0x50, 0x08, 3},        // 546 (skew 2); end 579 stays in character 72
      {&T512x384, 1, 0x42, 0x10, 0x0C, 0},        // no room: written back unchanged
  };
  logOn();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.timing->name << " " << c.shift);
    load(*c.timing);
    SetCenterX(c.shift);
    EXPECT_EQ(chip.crtc(0x04), c.cr04);
    EXPECT_EQ(chip.seq(0x12), c.sr12);
    EXPECT_EQ(chip.crtc(0x05), c.cr05);
    EXPECT_EQ(chip.crtc(0x02), c.timing->cr[2]);
    EXPECT_EQ(chip.crtc(0x03), c.timing->cr[3]);
    EXPECT_EQ(logText(), line("sis6326: misc->hskew.. %d\n", c.sr12 >> 5) +
                             line("sis6326: center_x %d\n", c.applied));
  }
}

TEST_F(CentringTest, VerticalMoveRegisters) {
  struct Case {
    int shift;
    uint8_t cr10, cr07, cr11;
    int applied;
  };
  const Case cases[] = {
      {20, 0x02, 0x15, 0x04, 11},   // sync 258..260: bit 8 into CR07 bit 2
      {-10, 0xF3, 0x11, 0x05, -4},  // sync 243..245
  };
  logOn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift);
    load(T640x480);
    SetCenterY(c.shift);
    EXPECT_EQ(chip.crtc(0x10), c.cr10);
    EXPECT_EQ(chip.crtc(0x07), c.cr07);
    EXPECT_EQ(chip.crtc(0x11), c.cr11);
    EXPECT_EQ(logText(), line("sis6326: center_y %d\n", c.applied));
  }
}

TEST_F(CentringTest, ReadsAllFourPositionsThenWritesTheSync) {
  load(T640x480);
  SetCenterX(100);
  const std::string hss = crRead(0x04, 0x54) + srRead(0x12, 0x10);
  EXPECT_EQ(takeTrace(), crRead(0x02, 0x51) +                                          // blank start
                             crRead(0x02, 0x51) + crRead(0x03, 0x83) + crRead(0x05, 0x9B) +  // blank end
                             hss + hss + crRead(0x05, 0x9B) +                          // sync start, end
                             srRead(0x12, 0x10) + srWrite(0x12, 0x10) + crWrite(0x04, 0x5B) +
                             crRead(0x05, 0x9B) + crWrite(0x05, 0x82));

  load(T640x480);
  SetCenterY(20);
  const std::string vbs = crRead(0x15, 0xF2) + crRead(0x07, 0x11) + crRead(0x09, 0x40);
  const std::string vss = crRead(0x10, 0xF7) + crRead(0x07, 0x11) + crRead(0x07, 0x11);
  EXPECT_EQ(takeTrace(), vbs + vbs + crRead(0x16, 0x05) + vss + vss + crRead(0x11, 0x09) +
                             crWrite(0x10, 0x02) + crRead(0x07, 0x11) + crWrite(0x07, 0x15) +
                             crRead(0x11, 0x09) + crWrite(0x11, 0x04));
}

// When the pulse already sits at the margin or inside it there is no room that
// way: whatever was asked, the pulse stays, and never moves the other way.
TEST_F(CentringTest, NoRoomLeavesThePulseWhereItIs) {
  struct Case {
    const char* name;
    uint8_t index, value;  // the one register changed from 640x480
    bool horizontal;
    int shift;
    int applied;
  };
  const Case cases[] = {
      {"sync end at blank end", 0x05, 0x83, true, 0, 0},
      {"sync end at blank end, right", 0x05, 0x83, true, INT_MAX, 0},
      {"sync end at blank end, left", 0x05, 0x83, true, -8, -8},
      {"sync start at blank start", 0x04, 0x51, true, -1, 0},
      {"sync start at blank start, INT_MIN", 0x04, 0x51, true, INT_MIN, 0},
      {"sync end at blank end", 0x11, 0x05, false, 1, 0},
      {"sync start at blank start", 0x10, 0xF2, false, -5, 0},
      {"sync start at blank start, INT_MIN", 0x10, 0xF2, false, INT_MIN, 0},
  };
  logOn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(T640x480);
    chip.setCrtc(c.index, c.value);
    log.clear();
    const ModelTiming before = chip.timing();
    if (c.horizontal) {
      SetCenterX(c.shift);
      const ModelTiming after = chip.timing();
      EXPECT_EQ(after.hSyncStart, before.hSyncStart + c.applied);
      EXPECT_EQ(after.hSyncEnd, before.hSyncEnd + c.applied);
      EXPECT_EQ(logText(), line("sis6326: misc->hskew.. %d\n", 0) + line("sis6326: center_x %d\n", c.applied));
    } else {
      SetCenterY(c.shift);
      const ModelTiming after = chip.timing();
      EXPECT_EQ(after.vSyncStart, before.vSyncStart + c.applied);
      EXPECT_EQ(after.vSyncEnd, before.vSyncEnd + c.applied);
      EXPECT_EQ(logText(), line("sis6326: center_y %d\n", c.applied));
    }
  }
}

// A pulse far beyond a short blank (an odd register state) has no room
// either way: it is left where it is, not pulled before the start of the
// line or field.
TEST_F(CentringTest, PulseBeyondItsBlankStays) {
  logOn();
  // blank 0..8, sync 2040..2296
  chip.setCrtc(0x02, 0x00);
  chip.setCrtc(0x03, 0x01);
  chip.setCrtc(0x04, 0xFF);
  chip.setCrtc(0x05, 0x1F);
  chip.setSeq(0x12, 0x00);
  SetCenterX(5);
  EXPECT_EQ(chip.crtc(0x04), 0xFF);
  EXPECT_EQ(chip.seq(0x12), 0x00);
  EXPECT_EQ(chip.crtc(0x05), 0x1F);
  EXPECT_EQ(logText(), "sis6326: misc->hskew.. 0\nsis6326: center_x 0\n");

  log.clear();
  // blank 0..1, sync 1023..1039
  chip.setCrtc(0x15, 0x00);
  chip.setCrtc(0x09, 0x00);
  chip.setCrtc(0x16, 0x01);
  chip.setCrtc(0x07, 0x84);
  chip.setCrtc(0x10, 0xFF);
  chip.setCrtc(0x11, 0x0F);
  SetCenterY(3);
  EXPECT_EQ(chip.crtc(0x10), 0xFF);
  EXPECT_EQ(chip.crtc(0x07), 0x84);
  EXPECT_EQ(chip.crtc(0x11), 0x0F);
  EXPECT_EQ(logText(), "sis6326: center_y 0\n");
}

// The log changes nothing else: the same traffic with and without it, and
// nothing written anywhere when it is unset.
TEST_F(CentringTest, WithoutTheLogOnlyRegistersAreWritten) {
  std::string withLog[2], withoutLog[2];
  for (int on = 0; on < 2; ++on) {
    errorlog = on ? log.stream() : nullptr;
    load(T512x480);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SetCenterX(-3);
    (on ? withLog : withoutLog)[0] = takeTrace();
    SetCenterY(5);
    (on ? withLog : withoutLog)[1] = takeTrace();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  EXPECT_EQ(withoutLog[0], withLog[0]);
  EXPECT_EQ(withoutLog[1], withLog[1]);
  EXPECT_EQ(logText(), "sis6326: misc->hskew.. 4\nsis6326: center_x -3\nsis6326: center_y 5\n");
}

}  // namespace
}  // namespace lowscan::test
