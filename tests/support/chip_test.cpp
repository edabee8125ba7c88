#include "support/chip_test.h"

#include <cstdlib>
#include <sstream>

#include "entry/settings.h"
#include "modes/modes.h"
#include "sis6326.h"

namespace lowscan::test {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void restoreInitialState() {
  restoreInitialSettings();
  clearSavedModeState();
}

// Without the stream a test that logs would run with no log at all and could
// pass on what it never saw, so the failure is the test's.
CapturedStream::CapturedStream() {
  file_ = open_memstream(&buffer_, &size_);
  if (!file_) ADD_FAILURE() << "open_memstream failed: no stream to capture into";
}

CapturedStream::~CapturedStream() {
  if (file_) fclose(file_);
  free(buffer_);
}

std::string CapturedStream::text() {
  if (!file_) return {};
  fflush(file_);
  return std::string(buffer_ ? buffer_ : "", size_);
}

void CapturedStream::clear() {
  if (!file_) return;
  fflush(file_);
  rewind(file_);
  fflush(file_);
  size_ = 0;
}

SiS6326Model::Config testConfig() {
  SiS6326Model::Config c;
  c.lock = SiS6326Model::Lock::Unlocked;
  c.bios = SiS6326Model::Bios::DevicePresent;
  c.beam = SiS6326Model::BeamClock::Stepping;
  c.transcript = true;
  return c;
}

void ChipTest::SetUp() {
  restoreInitialState();
  setPlatform(&chip);
}

void ChipTest::TearDown() {
  restoreInitialState();
  setPlatform(nullptr);
}

void ChipTest::rebuild(const SiS6326Model::Config& config) { chip = SiS6326Model(config); }

}  // namespace lowscan::test
