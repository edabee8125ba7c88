// The stand-alone program run as a process: its console lines and exit status
// by argument count, and (through its test twin) what the run did to the chip.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ProcessRun {
  std::string out;
  int status = -1;  // exit status, or -1 when the program did not exit normally
};

ProcessRun RunProgram(const std::string& command) {
  ProcessRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

const char* const kWords[] = {"", " a", " a b", " a b c", " a b c d e"};

std::string ConsoleLines(int words) {
  std::string lines;
  if (words >= 1) lines += "Change Threshold\n";
  if (words >= 2) lines += "Enable_PCI_burst_write_zero_wait\n";
  if (words >= 3) lines += "DRAM_controller_one_cycle_write_enable\n";
  return lines;
}

#if defined(LOWSCAN_PROGRAM) && defined(LOWSCAN_PROBE)

TEST(Program, ConsoleLinesFollowTheArgumentCountAndTheStatusIsZero) {
  for (int words : {0, 1, 2, 3, 5}) {
    SCOPED_TRACE(words);
    const ProcessRun run =
        RunProgram(std::string("'") + LOWSCAN_PROGRAM + "'" + kWords[words == 5 ? 4 : words]);
    EXPECT_EQ(run.out, ConsoleLines(words));
    EXPECT_EQ(run.status, 0);
  }
}

TEST(Program, ArgumentsTurnTheModeSetIntoReportAndTuning) {
  // The power-on chip shows 640x480 progressive, SR08 3F, SR09 06, SR34 81 (one-cycle
  // writes on already, as on real cards), SR35 00.
  const struct {
    const char* words;
    int count;
    const char* chip;
    const char* tuning;
  } cases[] = {
      // The default mode is set and left on; the reset has switched flipping off.
      {"", 0, "chip: 640x240 interlaced flip=0 masked=0", "SR08=3F SR09=06 SR34=81 SR35=00"},
      // No mode change; both thresholds (low 2, high 7), then PCI burst zero-wait, then
      // one-cycle write, which finds its bit set.
      {" a", 1, "chip: 640x480 flip=0 masked=0", "SR08=2F SR09=07 SR34=81 SR35=00"},
      {" a b", 2, "chip: 640x480 flip=0 masked=0", "SR08=2F SR09=07 SR34=81 SR35=10"},
      {" a b c", 3, "chip: 640x480 flip=0 masked=0", "SR08=2F SR09=07 SR34=81 SR35=10"},
      {" a b c d e", 5, "chip: 640x480 flip=0 masked=0", "SR08=2F SR09=07 SR34=81 SR35=10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const ProcessRun run = RunProgram(std::string("'") + LOWSCAN_PROBE + "'" + c.words);
    EXPECT_EQ(run.status, 0);
    const std::string console = ConsoleLines(c.count);
    ASSERT_EQ(run.out.substr(0, console.size()), console);
    const std::string report = run.out.substr(console.size());
    EXPECT_EQ(report.rfind(c.chip, 0), 0u) << report;
    EXPECT_NE(report.find(c.tuning), std::string::npos) << report;
  }
}

TEST(Program, WithoutTheChipOnlyTheConsoleLinesAppear) {
  for (const char* bios : {"absent", "nodevice"}) {
    for (int words : {0, 2}) {
      SCOPED_TRACE(::testing::Message() << bios << ", " << words << " words");
      const ProcessRun run = RunProgram(std::string("LOWSCAN_PROBE_BIOS=") + bios + " '" +
                                        LOWSCAN_PROBE + "'" + kWords[words]);
      EXPECT_EQ(run.status, 0);
      // Detection fails through the BIOS alone: not one port is touched.
      EXPECT_EQ(run.out, ConsoleLines(words) +
                             "chip: 640x480 flip=0 masked=0 accesses=0 "
                             "SR08=3F SR09=06 SR34=81 SR35=00\n");
    }
  }
}

// Console lines that cannot be written make the exit status 1 and say so on
// standard error; with nothing to write, a full standard output is no error.
TEST(Program, AFailedWriteToStandardOutputExitsOne) {
  for (int words : {0, 1, 3}) {
    SCOPED_TRACE(words);
    // Standard error into the pipe, standard output into the full device.
    const ProcessRun run =
        RunProgram(std::string("'") + LOWSCAN_PROGRAM + "'" + kWords[words] + " 2>&1 >/dev/full");
    if (words == 0) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, std::string(LOWSCAN_PROGRAM) + ": write error: No space left on device\n");
    }
  }
}

#else

TEST(Program, NeedsTheProgramTargets) { GTEST_SKIP() << "built without the lowscan program"; }

#endif

}  // namespace
