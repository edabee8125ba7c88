// The processor's I/O ports through the kernel's per-process permission
// bitmap. Built only with LOWSCAN_LINUX_HARDWARE and never by default.
#include <sys/io.h>

#include <cerrno>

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

}  // namespace

Platform& linuxHardware() {
  static ProcessorPorts ports;
  static LinuxPlatform chip("/sys", ports);
  return chip;
}

}  // namespace lowscan

extern "C" void SiS6326_UseLinuxHardware(void) { lowscan::setPlatform(&lowscan::linuxHardware()); }
