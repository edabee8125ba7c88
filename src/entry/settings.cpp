// The host-visible settings with their initial values.
#include "sis6326.h"

extern "C" {
int _gfx_width = 640;
int _gfx_height = 480;
int use24KHz = 0;
int gfx_display_columns = 0;
int gfx_display_lines = 0;
int gfx_xoffset = 0;
int gfx_yoffset = 0;
int center_x = 0;
int center_y = 0;
int info_only = 0;
int SiS6326_ThresholdHigh_flag = 0;
int SiS6326_ThresholdLow_flag = 0;
int SiS6326_Enable_PCI_burst_write_zero_wait = 0;
int SiS6326_DRAM_controller_one_cycle_write_enable = 0;
FILE* errorlog = nullptr;
}
