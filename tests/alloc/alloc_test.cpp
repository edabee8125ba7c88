// Detection, the mode set, flips and the reset allocate nothing on the heap
// (with errorlog unset). The chip's transcript is off: it is the platform's
// record, not the driver's, and it grows a vector.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "alloc/counter.h"
#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

using alloc::Window;

using AllocTest = test::ChipTest;

// Detection takes the unlock path; the transcript is off. The stepping
// counter runs through all 2048 lines, past the sync line of a 24 kHz mode.
SiS6326Model::Config quietLockedChip() {
  SiS6326Model::Config c = test::testConfig();
  c.lock = SiS6326Model::Lock::Locked;
  c.transcript = false;
  c.steppingTotal = 2048;
  return c;
}

// Ways through the driver that run different code: sizes, selectors, the
// visible area, centring, offsets, every tuning change, report only, no mode.
struct Settings {
  const char* name;
  int width, height, use24, columns, lines, xoff, yoff, cx, cy, info, tuning;
};

const Settings kSettings[] = {
    {"initial settings", 640, 480, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"24 kHz with centring, offsets and tuning", 400, 304, 1, 384, 288, 10, 4, -8, 5, 0, 1},
    {"selector from the visible area", 2415, 0, 0, 200, 200, 0, 0, 3, -3, 0, 0},
    {"auto resolution after a miss", 296, 240, 0, 240, 290, 2, 1, 0, 0, 0, 1},
    {"report only with tuning", 640, 480, 0, 0, 0, 0, 0, 0, 0, 1, 1},
    {"no mode", 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

void apply(const Settings& s) {
  _gfx_width = s.width;
  _gfx_height = s.height;
  use24KHz = s.use24;
  gfx_display_columns = s.columns;
  gfx_display_lines = s.lines;
  gfx_xoffset = s.xoff;
  gfx_yoffset = s.yoff;
  center_x = s.cx;
  center_y = s.cy;
  info_only = s.info;
  SiS6326_ThresholdHigh_flag = SiS6326_ThresholdLow_flag = s.tuning;
  SiS6326_Enable_PCI_burst_write_zero_wait = SiS6326_DRAM_controller_one_cycle_write_enable = s.tuning;
}

TEST_F(AllocTest, DriverOperationsAllocateNothing) {
  for (const Settings& s : kSettings) {
    SCOPED_TRACE(s.name);
    rebuild(quietLockedChip());
    apply(s);
    int detected = 0, set = 0;
    uint64_t allocations = 0;
    {
      Window w;
      detected = detectSiS6326();
      set = setSiS6326_15KHz();
      SiS6326_Flip(16, 8);
      SiS6326_Flip(0, 0);
      SiS6326_VSync();
      (void)SiS6326_GetCurrentScanLine();
      resetSiS6326_15KHz();
      allocations = w.count();
    }
    EXPECT_EQ(detected, 1);
    EXPECT_EQ(set, s.width == 0 && s.height == 5 ? 0 : 1);
    EXPECT_EQ(allocations, 0u);
  }
}

// The counter sees what it is meant to see, so the zero above means something.
TEST_F(AllocTest, CounterSeesEveryKindOfAllocation) {
  // Kept in a volatile pointer: a new/delete pair nothing looks at may be elided.
  static void* volatile sink;
  struct Probe {
    const char* name;
    void (*run)();
  };
  const Probe probes[] = {
      {"new", [] {
         int* p = new int(1);
         sink = p;
         delete static_cast<int*>(sink);
       }},
      {"nothrow new", [] {
         int* p = new (std::nothrow) int(1);
         sink = p;
         delete static_cast<int*>(sink);
       }},
      {"new[]", [] {
         int* p = new int[3];
         sink = p;
         delete[] static_cast<int*>(sink);
       }},
      {"over-aligned new", [] {
         struct alignas(64) Wide {
           char c[64];
         };
         Wide* p = new Wide;
         sink = p;
         delete static_cast<Wide*>(sink);
       }},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    Window w;
    p.run();
    EXPECT_GE(w.count(), 1u);
  }
  if (alloc::countsMalloc()) {
    Window w;
    sink = std::malloc(16);
    std::free(sink);
    EXPECT_GE(w.count(), 1u);
  }
}

// Allocations inside the library's own code are counted too: the chip's
// transcript text is a string built there.
TEST_F(AllocTest, CounterSeesAllocationsInTheLibrary) {
  ASSERT_EQ(setSiS6326_15KHz(), 1);
  Window w;
  const std::string text = chip.transcriptText();
  EXPECT_FALSE(text.empty());
  EXPECT_GT(w.count(), 0u);
}

}  // namespace
}  // namespace lowscan
