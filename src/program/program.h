// What the stand-alone program takes from its command line: only the number
// of words counts. Shared by the program and by tools that run as it would.
#ifndef LOWSCAN_PROGRAM_PROGRAM_H
#define LOWSCAN_PROGRAM_PROGRAM_H

namespace lowscan {

// Sets the settings that argc (the program's own name included) selects and
// writes their console lines:
//   1         nothing: the mode set runs
//   2         report only, both FIFO thresholds    "Change Threshold"
//   3         ... and PCI burst write zero-wait    "Enable_PCI_burst_write_zero_wait"
//   4 or more ... and the DRAM one-cycle write     "DRAM_controller_one_cycle_write_enable"
void applyArgumentCount(int argc);

// The exit status of a program that is done: status itself, or 1 when
// standard output could not take everything written to it (a full disk,
// /dev/full), after saying so on standard error as "<program>: write error".
int finishStandardOutput(const char* program, int status);

}  // namespace lowscan

#endif
