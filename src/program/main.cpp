// The stand-alone program: only the number of command-line words counts.
//   none      set the default mode (640 by 480, 15 kHz class) and leave it on
//   1         report and change the two FIFO thresholds; no mode change
//   2         ... and enable PCI burst write zero-wait
//   3 or more ... and enable the DRAM controller's one-cycle write
#include "lowscan/program.h"
#include "sis6326.h"

int main(int argc, char** argv) {
  lowscan::applyArgumentCount(argc);
  if (detectSiS6326() == 1) {
    setSiS6326_15KHz();
    resetSiS6326_15KHz();
  }
  return lowscan::finishStandardOutput(argc > 0 ? argv[0] : "lowscan", 0);
}
