#include "platform/linux/linux_platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <utility>

#include "lowscan/field.h"
#include "lowscan/pci_bios.h"
#include "lowscan/sis.h"

namespace lowscan {

namespace {

constexpr uint32_t VGA_CLASS = 0x0300;  // display controller, VGA compatible
constexpr Field<23, 8> CLASS_BASE_SUB;  // class code without the programming interface

constexpr uint32_t FRAME_BUFFER_BYTES = sis::DISPLAY_MEMORY_REACH;

// What a terminal or a service manager sends to stop a program.
constexpr int ASYNC_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

std::atomic<unsigned> nextPlatformId{1};

// Port permission is the thread's own: which platform asked for it here, and
// which one was refused, so that a refused thread does not ask at every access.
thread_local unsigned grantedBy = 0;
thread_local unsigned refusedBy = 0;

// The signal mask is the thread's own too; mask and unmask may nest.
struct SignalWindow {
  int depth = 0;
  sigset_t previous;
};
thread_local SignalWindow signalWindow;

class ThreadSignalMask final : public linuxhw::SignalMask {
 public:
  void block(const sigset_t& signals, sigset_t& previous) override {
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
  }
  void restore(const sigset_t& previous) override {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
};

std::string hex(const char* format, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// Never destroyed: the mode set of an exit handler may still need it.
linuxhw::SignalMask& linuxhw::threadSignalMask() {
  static linuxhw::SignalMask* const mask = new ThreadSignalMask;
  return *mask;
}

LinuxPlatform::LinuxPlatform(std::string sysfsRoot, linuxhw::PortAccess& ports,
                             linuxhw::SignalMask& signals, linuxhw::VgaArbiter* arbiter)
    : bios_(std::move(sysfsRoot)),
      ports_(ports),
      signals_(signals),
      arbiter_(arbiter),
      id_(nextPlatformId.fetch_add(1)) {}

bool LinuxPlatform::refuse(std::string why) {
  error_ = std::move(why);
  return false;
}

bool LinuxPlatform::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!chosen_) return choose();
  if (!requestPorts()) return false;
  error_.clear();
  return true;
}

bool LinuxPlatform::choose() {
  const std::string list = bios_.root() + "/bus/pci/devices";
  const linuxhw::PciScan scan = linuxhw::scanPci(bios_.root());
  if (!scan.ok) return refuse("no PCI bus listed in " + list);
  // The function detection finds, and no other: the one the BIOS call returns.
  const linuxhw::PciFunction* f =
      linuxhw::findPciFunction(scan, pci_bios::SIS_VENDOR_ID, pci_bios::SIS6326_DEVICE_ID, 0);
  if (!f) return refuse("no SiS 6326 (PCI 1039:6326) listed in " + list);
  const std::string address = f->address();
  std::string which = "the SiS 6326 at " + address;
  if (const int count = linuxhw::countPciFunctions(scan, pci_bios::SIS_VENDOR_ID, pci_bios::SIS6326_DEVICE_ID);
      count > 1)
    which += " (the first of the " + std::to_string(count) + " listed, which detection finds)";

  if (CLASS_BASE_SUB.get(f->classCode) != VGA_CLASS)
    return refuse(which + " is not a VGA-compatible controller (class " +
                  hex("%06x", f->classCode) + ")");
  uint32_t enabled = 0;
  if (!linuxhw::readPciAttribute(bios_.root(), *f, "enable", 10, enabled) || enabled == 0)
    return refuse(which + " is not enabled (" + list + "/" + address + "/enable is 0 or missing)");

  // The legacy ports answer for the boot VGA device unless the arbiter has
  // been asked to route them elsewhere; asking it is the other way in. With
  // another VGA device in the machine, boot_vga says only where the ports
  // were at boot: a driver of the other device may have had them routed to
  // it since, so the arbiter's lock is taken for this one all the same.
  uint32_t bootVga = 0;
  bool arbiterHeld = false;
  const bool boot = linuxhw::readPciAttribute(bios_.root(), *f, "boot_vga", 10, bootVga) && bootVga == 1;
  const int vgaDevices = static_cast<int>(std::count_if(
      scan.functions.begin(), scan.functions.end(),
      [](const linuxhw::PciFunction& g) { return CLASS_BASE_SUB.get(g.classCode) == VGA_CLASS; }));
  if (!boot || vgaDevices > 1) {
    std::string why = "no VGA arbiter was asked";
    if (!arbiter_ || !arbiter_->acquireLegacyIo(address, why))
      return refuse(boot ? which + " may not own the legacy VGA ports: it is the boot VGA device, but the machine "
                                   "has " + std::to_string(vgaDevices) +
                               " VGA devices, so only the VGA arbiter's lock routes them to it, and " + why
                         : which + " does not own the legacy VGA ports: it is not the boot VGA device, and " + why);
    arbiterHeld = true;
  }

  if (!requestPorts()) {
    if (arbiterHeld) arbiter_->release();
    return false;
  }
  chosen_ = true;
  device_ = address;
  error_.clear();
  return true;
}

bool LinuxPlatform::requestPorts() {
  if (grantedBy == id_) return true;
  const int error = ports_.request(linuxhw::VGA_PORT_FIRST, linuxhw::VGA_PORT_COUNT);
  if (error == 0) {
    grantedBy = id_;
    return true;
  }
  refusedBy = id_;
  if (error == EPERM)
    return refuse("no permission for the VGA ports (3C0h-3DFh): run as root or with CAP_SYS_RAWIO");
  return refuse(std::string("cannot open the VGA ports (3C0h-3DFh): ") + std::strerror(error));
}

bool LinuxPlatform::mayUsePorts() {
  if (grantedBy == id_) return true;
  if (refusedBy == id_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return chosen_ && requestPorts();
}

std::string LinuxPlatform::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

std::string LinuxPlatform::device() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_;
}

void LinuxPlatform::outportb(uint16_t port, uint8_t value) {
  if (mayUsePorts()) ports_.out(port, value);
}

uint8_t LinuxPlatform::inportb(uint16_t port) {
  // FFh: what an undecoded port reads on the ISA bus.
  return mayUsePorts() ? ports_.in(port) : 0xFF;
}

int LinuxPlatform::realModeInterrupt(int vector, RealModeRegs& regs) {
  return bios_.call(vector, regs);
}

bool LinuxPlatform::maskInterrupts() {
  if (signalWindow.depth++ > 0) return false;
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : ASYNC_SIGNALS) sigaddset(&signals, s);
  signals_.block(signals, signalWindow.previous);
  return true;
}

// The depth says which restore is the outermost one; the state passed back
// is what that depth gave.
void LinuxPlatform::restoreInterrupts(bool) {
  if (signalWindow.depth == 0 || --signalWindow.depth > 0) return;
  signals_.restore(signalWindow.previous);
}

LinuxPlatform::~LinuxPlatform() {
  if (frame_) munmap(frame_, frameBytes_);
}

uint32_t LinuxPlatform::mapDisplayMemory() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frame_) return frameBytes_;
  if (!chosen_) {
    refuse("no display memory: no SiS 6326 has been opened");
    return 0;
  }
  const std::string path = bios_.root() + "/bus/pci/devices/" + device_ + "/resource0";
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    refuse("cannot open " + path + ": " + std::strerror(errno));
    return 0;
  }
  struct stat st {};
  uint32_t bytes = 0;
  if (fstat(fd, &st) == 0 && st.st_size > 0)
    bytes = uint32_t(std::min<uint64_t>(uint64_t(st.st_size), FRAME_BUFFER_BYTES));
  void* at = bytes ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  const int error = bytes ? errno : EINVAL;
  ::close(fd);  // the mapping keeps the resource
  if (at == MAP_FAILED) {
    refuse("cannot map " + path + ": " + std::strerror(error));
    return 0;
  }
  frame_ = static_cast<uint8_t*>(at);
  frameBytes_ = bytes;
  error_.clear();
  return frameBytes_;
}

bool LinuxPlatform::writeDisplayMemory(uint32_t offset, const uint8_t* data, uint32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!frame_ || !insideDisplayMemory(offset, size, frameBytes_)) return false;
  if (size) std::memcpy(frame_ + offset, data, size);
  return true;
}

bool LinuxPlatform::readDisplayMemory(uint32_t offset, uint8_t* data, uint32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!frame_ || !insideDisplayMemory(offset, size, frameBytes_)) return false;
  if (size) std::memcpy(data, frame_ + offset, size);
  return true;
}

int useLinuxPlatform(LinuxPlatform& hw) {
  if (!hw.open()) return 0;
  setPlatform(&hw);
  return 1;
}

}  // namespace lowscan
