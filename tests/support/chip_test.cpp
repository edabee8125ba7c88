#include "support/chip_test.h"

#include <cstdlib>
#include <sstream>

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
  _gfx_width = 640;
  _gfx_height = 480;
  use24KHz = 0;
  gfx_display_columns = 0;
  gfx_display_lines = 0;
  gfx_xoffset = 0;
  gfx_yoffset = 0;
  center_x = 0;
  center_y = 0;
  info_only = 0;
  SiS6326_ThresholdHigh_flag = 0;
  SiS6326_ThresholdLow_flag = 0;
  SiS6326_Enable_PCI_burst_write_zero_wait = 0;
  SiS6326_DRAM_controller_one_cycle_write_enable = 0;
  errorlog = nullptr;
  ScreenStartAddress = 0;
  BytePerPixel = 0;
  BytePerLine = 0;
  VSyncStartLine = 0;
  xoffset = 0;
  yoffset = 0;
}

CapturedStream::CapturedStream() { file_ = open_memstream(&buffer_, &size_); }

CapturedStream::~CapturedStream() {
  if (file_) fclose(file_);
  free(buffer_);
}

std::string CapturedStream::text() {
  fflush(file_);
  return std::string(buffer_ ? buffer_ : "", size_);
}

void CapturedStream::clear() {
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
