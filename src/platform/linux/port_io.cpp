// The processor's I/O ports through the kernel's per-thread permission
// bitmap, and the host's switch to them. Built only with
// LOWSCAN_LINUX_HARDWARE and never by default.
#include <sys/io.h>

#include <cerrno>
#include <string>

#include "platform/linux/linux_platform.h"
#include "sis6326_linux.h"

namespace lowscan {

namespace {

class ProcessorPorts final : public linuxhw::PortAccess {
 public:
  int request(uint16_t first, uint16_t count) override {
    return ioperm(first, count, 1) == 0 ? 0 : errno;
  }
  uint8_t in(uint16_t port) override { return inb(port); }
  // <sys/io.h> takes the value first.
  void out(uint16_t port, uint8_t value) override { outb(value, port); }
};

// The caller's own copy, so that the pointer it gets stays valid in its
// thread until its next call, whatever other threads do.
const char* threadCopy(std::string text) {
  thread_local std::string copy;
  copy = std::move(text);
  return copy.c_str();
}

}  // namespace

// Never destroyed, so that an exit handler which restores the screen after
// static destruction still finds the platform it chose.
LinuxPlatform& linuxHardware() {
  static LinuxPlatform* const chip = new LinuxPlatform(
      "/sys", *new ProcessorPorts, linuxhw::threadSignalMask(), &linuxhw::kernelVgaArbiter());
  return *chip;
}

}  // namespace lowscan

extern "C" int SiS6326_UseLinuxHardware(void) {
  return lowscan::useLinuxPlatform(lowscan::linuxHardware());
}

extern "C" const char* SiS6326_LinuxHardwareError(void) {
  return lowscan::threadCopy(lowscan::linuxHardware().error());
}

extern "C" const char* SiS6326_LinuxHardwareDevice(void) {
  return lowscan::threadCopy(lowscan::linuxHardware().device());
}
