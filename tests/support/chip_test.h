// Fixtures over the simulated chip: a fresh model installed as the platform,
// the settings back at their initial values, the saved mode state zeroed, and
// the diagnostic log captured in memory.
#ifndef LOWSCAN_TESTS_SUPPORT_CHIP_TEST_H
#define LOWSCAN_TESTS_SUPPORT_CHIP_TEST_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lowscan/model.h"
#include "sis6326.h"

namespace lowscan::test {

// text cut at its newlines, without them.
std::vector<std::string> splitLines(const std::string& text);

// Settings and saved mode state back to their values at program start.
void restoreInitialState();

// A stream that collects what is written to it.
class CapturedStream {
 public:
  CapturedStream();
  ~CapturedStream();
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  FILE* stream() const { return file_; }
  std::string text();  // everything written so far
  void clear();

 private:
  FILE* file_ = nullptr;
  long start_ = 0;
};

// Unlocked chip with the device on the PCI BIOS, stepping beam, transcript on.
SiS6326Model::Config testConfig();

class ChipTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replace the chip with a fresh one of another configuration.
  void rebuild(const SiS6326Model::Config& config);
  // Route diagnostics into log (errorlog = the captured stream).
  void logOn() { errorlog = log.stream(); }
  std::string logText() { return log.text(); }
  // The transcript as text, one folded event per line; clears it when asked.
  std::string trace() const { return chip.transcriptText(); }
  std::string takeTrace() {
    std::string t = chip.transcriptText();
    chip.clearTranscript();
    return t;
  }

  SiS6326Model chip{testConfig()};
  CapturedStream log;
};

}  // namespace lowscan::test

#endif
