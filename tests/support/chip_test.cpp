#include "support/chip_test.h"

#include <cstdio>
#include <sstream>

#include "lowscan/driver.h"
#include "modes/modes.h"
#include "sis6326.h"

namespace lowscan::test {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void restoreInitialState() { resetDriver(); }

// A temporary file rather than a memory stream: every C library has one,
// DJGPP's included. What was written since the last clear() lies between
// start_ and the current position. Without the stream a test that logs would
// run with no log at all and could pass on what it never saw, so the failure
// is the test's.
CapturedStream::CapturedStream() : file_(std::tmpfile()) {
  if (!file_) ADD_FAILURE() << "tmpfile failed: no stream to capture into";
}

CapturedStream::~CapturedStream() {
  if (file_) std::fclose(file_);
}

std::string CapturedStream::text() {
  if (!file_) return {};
  std::fflush(file_);
  const long end = std::ftell(file_);
  std::string t(static_cast<size_t>(end - start_), '\0');
  std::fseek(file_, start_, SEEK_SET);
  t.resize(std::fread(t.data(), 1, t.size(), file_));
  std::fseek(file_, end, SEEK_SET);
  return t;
}

void CapturedStream::clear() {
  if (!file_) return;
  std::fflush(file_);
  start_ = std::ftell(file_);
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
