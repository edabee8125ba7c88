// The stand-alone program: only the number of command-line words counts.
//   none     set the default mode (640 by 480, 15 kHz class) and leave it on
//   1        report and change the two FIFO thresholds; no mode change
//   2        ... and enable PCI burst write zero-wait
//   3 or more ... and enable the DRAM controller's one-cycle write
#include <cstdio>

#include "sis6326.h"

int main(int argc, char** /*argv*/) {
  if (argc > 1) {
    info_only = 1;
    printf("Change Threshold\n");
    SiS6326_ThresholdLow_flag = 1;
    SiS6326_ThresholdHigh_flag = 1;
  }
  if (argc > 2) {
    printf("Enable_PCI_burst_write_zero_wait\n");
    SiS6326_Enable_PCI_burst_write_zero_wait = 1;
  }
  if (argc > 3) {
    printf("DRAM_controller_one_cycle_write_enable\n");
    SiS6326_DRAM_controller_one_cycle_write_enable = 1;
  }
  if (detectSiS6326() == 1) {
    setSiS6326_15KHz();
    resetSiS6326_15KHz();
  }
  return 0;
}
