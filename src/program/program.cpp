/*
 * Turns the argument count into the driver's global flags before the hardware work, and at the end
 * folds the state of stdout into an exit status.
 */
#include "lowscan/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sis6326.h"

namespace lowscan {

void applyArgumentCount(int argc) {
  if (argc > 1) {
    info_only = 1;
    printf("Change Threshold\n");
    SiS6326_ThresholdLow_flag = 1;
    SiS6326_ThresholdHigh_flag = 1;
  }
  // The tests are cumulative, not alternatives: argc 3 passes this one and the one above but not
  // the next.
  if (argc > 2) {
    printf("Enable_PCI_burst_write_zero_wait\n");
    SiS6326_Enable_PCI_burst_write_zero_wait = 1;
  }
  if (argc > 3) {
    printf("DRAM_controller_one_cycle_write_enable\n");
    SiS6326_DRAM_controller_one_cycle_write_enable = 1;
  }
}

int finishStandardOutput(const char* program, int status) {
  // A write that failed earlier leaves the error flag; its errno is long gone.
  const bool failedBefore = ferror(stdout) != 0;
  errno = 0;
  // Output may still sit in the stdio buffer, so a full disk can first show up at this flush.
  const bool flushFailed = fflush(stdout) != 0;
  const int error = flushFailed ? errno : 0;
  if (!failedBefore && !flushFailed) return status;
  if (error)
    fprintf(stderr, "%s: write error: %s\n", program, strerror(error));
  else
    fprintf(stderr, "%s: write error\n", program);
  return 1;
}

}  // namespace lowscan
