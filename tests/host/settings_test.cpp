// The settings a host sees before it assigns anything.
#include <gtest/gtest.h>

#include "sis6326.h"

TEST(Settings, InitialValues) {
  // No fixture here: this program touches no setting before this test.
  EXPECT_EQ(_gfx_width, 640);
  EXPECT_EQ(_gfx_height, 480);
  const int zeroes[] = {use24KHz, gfx_display_columns, gfx_display_lines, gfx_xoffset, gfx_yoffset,
                        center_x, center_y, info_only, SiS6326_ThresholdHigh_flag,
                        SiS6326_ThresholdLow_flag, SiS6326_Enable_PCI_burst_write_zero_wait,
                        SiS6326_DRAM_controller_one_cycle_write_enable};
  for (int v : zeroes) EXPECT_EQ(v, 0);
  EXPECT_EQ(errorlog, nullptr);
}
