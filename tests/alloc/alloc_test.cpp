// Detection, the mode set (a catalogue mode or one of the host's own timing),
// flips and the reset allocate nothing on the heap
// (with errorlog unset). The chip's transcript is off: it is the platform's
// record, not the driver's, and it grows a vector.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "alloc/counter.h"
#include "lowscan/driver.h"
#include "sis6326.h"
#include "sis6326_timing.h"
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
struct Way {
  const char* name;
  HostSettings settings;
};

constexpr HostSettings tuned(HostSettings s) {
  s.thresholdHigh = s.thresholdLow = s.pciBurstZeroWait = s.dramOneCycleWrite = 1;
  return s;
}

constexpr Way kWays[] = {
    {"initial settings", {}},
    {"24 kHz with centring, offsets and tuning",
     tuned({.gfxWidth = 400, .gfxHeight = 304, .use24KHz = 1, .displayColumns = 384,
            .displayLines = 288, .xOffset = 10, .yOffset = 4, .centerX = -8, .centerY = 5})},
    {"selector from the visible area",
     {.gfxWidth = 2415, .gfxHeight = 0, .displayColumns = 200, .displayLines = 200, .centerX = 3,
      .centerY = -3}},
    {"auto resolution after a miss",
     tuned({.gfxWidth = 296, .gfxHeight = 240, .displayColumns = 240, .displayLines = 290,
            .xOffset = 2, .yOffset = 1})},
    {"report only with tuning", tuned({.infoOnly = 1})},
    {"no mode", {.gfxWidth = 0, .gfxHeight = 5}},
};

TEST_F(AllocTest, DriverOperationsAllocateNothing) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    rebuild(quietLockedChip());
    applySettings(way.settings);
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
    EXPECT_EQ(set, way.settings.gfxWidth == 0 ? 0 : 1);
    EXPECT_EQ(allocations, 0u);
  }
}

// A host's own timing: parsing, the fit, building, the set and a refusal.
TEST_F(AllocTest, ModesOfTheHostsOwnTimingAllocateNothing) {
  rebuild(quietLockedChip());
  uint64_t allocations = 0;
  int set = 0, refused = 1;
  {
    Window w;
    (void)detectSiS6326();
    SiS6326Timing t{};
    char why[SIS6326_TIMING_ERROR_SIZE];
    set = SiS6326_ParseModeline("Modeline \"x\" 12.5 636 664 720 802 480 488 494 525 Interlace +HSync", &t,
                                why, sizeof why) &&
          SiS6326_SetTiming(&t, why, sizeof why);
    refused = SiS6326_ParseModeline("6.7 320 336 368 424 480 488 494 525 Interlace DoubleScan", &t, why, sizeof why);
    SiS6326_Flip(16, 8);
    resetSiS6326_15KHz();
    allocations = w.count();
  }
  EXPECT_EQ(set, 1);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(allocations, 0u);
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
