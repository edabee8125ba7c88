// The fixture of the CRT timing tests, and the expected bus traffic of single
// register accesses in the text form of the model's transcript, so a test can
// spell out an access order line by line.
#ifndef LOWSCAN_TESTS_CRTC_CRTC_TEST_H
#define LOWSCAN_TESTS_CRTC_CRTC_TEST_H

#include <cstdio>
#include <string>

#include "support/chip_test.h"

namespace lowscan::test {

// The chip powers up with CR00-CR07 write-protected (CR11 bit 7); the mode
// set lifts that before any timing write, so these tests start unprotected.
class CrtcTest : public ChipTest {
 protected:
  void SetUp() override {
    ChipTest::SetUp();
    chip.setCrtc(0x11, 0x00);
  }
};

inline std::string portOut(int port, int value) {
  char line[32];
  std::snprintf(line, sizeof line, "out %03X %02X\n", port, value);
  return line;
}

inline std::string portIn(int port, int value) {
  char line[32];
  std::snprintf(line, sizeof line, "in %03X %02X\n", port, value);
  return line;
}

inline std::string crRead(int index, int value) { return portOut(0x3D4, index) + portIn(0x3D5, value); }
inline std::string crWrite(int index, int value) { return portOut(0x3D4, index) + portOut(0x3D5, value); }
inline std::string srRead(int index, int value) { return portOut(0x3C4, index) + portIn(0x3C5, value); }
inline std::string srWrite(int index, int value) { return portOut(0x3C4, index) + portOut(0x3C5, value); }

}  // namespace lowscan::test

#endif
