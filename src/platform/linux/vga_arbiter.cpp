// The kernel's VGA arbiter. Its lock reroutes the legacy VGA resources of
// the whole machine, so this is built only with LOWSCAN_LINUX_HARDWARE.
//
// The device file takes text commands; the lock belongs to the open file:
//   target PCI:0000:01:00.0     the function the next commands are about
//   trylock io                  its legacy I/O, or EBUSY if another holds it
//   unlock io
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/linux_platform.h"

namespace lowscan::linuxhw {

namespace {

constexpr const char* ARBITER = "/dev/vga_arbiter";

class KernelVgaArbiter final : public VgaArbiter {
 public:
  bool acquireLegacyIo(const std::string& address, std::string& why) override {
    release();
    fd_ = ::open(ARBITER, O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
      why = std::string("the VGA arbiter cannot be opened (") + ARBITER + ": " +
            std::strerror(errno) + ")";
      return false;
    }
    if (!command("target PCI:" + address)) {
      why = std::string("the VGA arbiter does not know it (") + std::strerror(errno) + ")";
      close();
      return false;
    }
    if (!command("trylock io")) {
      why = errno == EBUSY
                ? std::string("the VGA arbiter has given the legacy VGA I/O to another holder")
                : std::string("the VGA arbiter refused its legacy I/O (") + std::strerror(errno) +
                      ")";
      close();
      return false;
    }
    return true;
  }

  void release() override {
    if (fd_ < 0) return;
    command("unlock io");
    close();
  }

 private:
  bool command(const std::string& text) {
    return ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  void close() {
    ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
};

}  // namespace

// Never destroyed, and nothing but a failed open lets go of the lock: an
// exit handler that restores the screen after static destruction must still
// reach this chip. The kernel releases the lock when the process ends.
VgaArbiter& kernelVgaArbiter() {
  static VgaArbiter* const arbiter = new KernelVgaArbiter;
  return *arbiter;
}

}  // namespace lowscan::linuxhw
