// The stand-alone program's library (lowscan_program_common, built with the
// programs and outside the driver's archive): what the program takes from its
// command line, where only the number of words counts, and the exit status
// of a program whose standard output may have failed. Shared by the program
// and by the tools that run as it would; not installed.
#ifndef LOWSCAN_PROGRAM_H
#define LOWSCAN_PROGRAM_H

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
