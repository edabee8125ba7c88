// The Linux platform's gate in front of the ports, over fake ports: access is
// asked for lazily, only for a SiS 6326 that sysfs lists, and a refusal ends
// the program with one line before any port is touched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_sysfs.h"
#include "platform/linux/linux_platform.h"
#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

using Calls = std::vector<std::string>;

// Stands where the processor's ports are; its unlock register already answers.
class FakePorts final : public linuxhw::PortAccess {
 public:
  int request(uint16_t first, uint16_t count) override {
    calls.push_back("request " + hex(first) + " " + std::to_string(count));
    if (loud) std::fprintf(stderr, "request\n");
    return refusal;
  }
  uint8_t in(uint16_t port) override {
    calls.push_back("in " + hex(port));
    if (loud) std::fprintf(stderr, "port touched\n");
    return port == 0x3C5 ? 0xA1 : 0x00;
  }
  void out(uint16_t port, uint8_t value) override {
    calls.push_back("out " + hex(port) + " " + hex(value));
    if (loud) std::fprintf(stderr, "port touched\n");
  }

  int refusal = 0;
  bool loud = false;  // every call also said on stderr, where a death test sees it
  Calls calls;

 private:
  static std::string hex(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", v);
    return text;
  }
};

class LinuxPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { test::restoreInitialState(); }
  void TearDown() override {
    setPlatform(nullptr);
    test::restoreInitialState();
  }
  test::FakeSysfs sysfs;
  FakePorts ports;
};

TEST_F(LinuxPlatformTest, DetectionOpensThePortsOnceWhenTheChipIsListed) {
  sysfs.add("0000:01:00.0", 0x1039, 0x6326);
  LinuxPlatform hw(sysfs.root(), ports);
  setPlatform(&hw);

  EXPECT_EQ(detectSiS6326(), 1);
  EXPECT_EQ(detectSiS6326(), 1);
  EXPECT_EQ(ports.calls,
            (Calls{"request 3C0 32", "out 3C4 05", "in 3C5", "out 3C4 05", "in 3C5"}));
  EXPECT_TRUE(hw.portsOpen());
}

TEST_F(LinuxPlatformTest, WithoutTheChipDetectionFailsAndNothingIsAskedFor) {
  sysfs.add("0000:01:00.0", 0x10DE, 0x0020);
  LinuxPlatform hw(sysfs.root(), ports);
  setPlatform(&hw);

  EXPECT_EQ(detectSiS6326(), 0);
  hw.maskInterrupts();  // nothing to do in user space
  hw.unmaskInterrupts();
  EXPECT_TRUE(ports.calls.empty());
  EXPECT_FALSE(hw.portsOpen());
}

struct Refusal {
  const char* name;
  unsigned classCode;  // of the 1039:6326 in the tree; 0: no such device
  int error;           // what the permission request answers
  const char* line;    // nullptr: the line for a missing chip
};

const Refusal kRefusals[] = {
    {"no permission", 0x030000, EPERM,
     "request\nlowscan: no permission for the VGA ports: run as root or with CAP_SYS_RAWIO\n"},
    {"other error", 0x030000, EINVAL, "request\nlowscan: cannot open the VGA ports: Invalid argument\n"},
    {"no chip listed", 0, 0, nullptr},
    {"chip not of VGA class", 0x038000, 0, nullptr},
};

TEST_F(LinuxPlatformTest, RefusedAccessExplainsInOneLineAndTouchesNoPort) {
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.name);
    test::FakeSysfs tree;
    if (c.classCode) tree.add("0000:01:00.0", 0x1039, 0x6326, c.classCode);
    ports.refusal = c.error;
    ports.loud = true;
    const std::string expected =
        c.line ? c.line
               : "lowscan: no SiS 6326 (PCI 1039:6326, VGA class) listed in " + tree.root() +
                     "/bus/pci/devices; the VGA ports stay closed\n";
    LinuxPlatform hw(tree.root(), ports);
    EXPECT_EXIT(hw.outportb(0x3C4, 0x05), ::testing::ExitedWithCode(EXIT_FAILURE),
                ::testing::StrEq(expected));
    EXPECT_EXIT(hw.inportb(0x3DA), ::testing::ExitedWithCode(EXIT_FAILURE),
                ::testing::StrEq(expected));
  }
}

}  // namespace
}  // namespace lowscan
