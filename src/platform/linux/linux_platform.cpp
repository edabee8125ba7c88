#include "platform/linux/linux_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace lowscan {

namespace {

// Why the ports stay closed, as one line without its newline.
std::string refusalText(int error, const std::string& sysfsRoot, bool deviceFound) {
  if (!deviceFound)
    return "lowscan: no SiS 6326 (PCI 1039:6326, VGA class) listed in " + sysfsRoot +
           "/bus/pci/devices; the VGA ports stay closed";
  if (error == EPERM)
    return "lowscan: no permission for the VGA ports: run as root or with CAP_SYS_RAWIO";
  return std::string("lowscan: cannot open the VGA ports: ") + std::strerror(error);
}

}  // namespace

LinuxPlatform::LinuxPlatform(std::string sysfsRoot, linuxhw::PortAccess& ports)
    : bios_(std::move(sysfsRoot)), ports_(ports) {}

void LinuxPlatform::openPorts() {
  const bool found = bios_.hasSiS6326();
  const int error = found ? ports_.request(linuxhw::VGA_PORT_FIRST, linuxhw::VGA_PORT_COUNT) : 0;
  if (found && error == 0) {
    open_ = true;
    return;
  }
  // A port instruction without permission would be a SIGSEGV; without the
  // chip it would program whatever else answers there. Neither is a state a
  // caller could recover from, so the program ends here, ports untouched.
  std::fprintf(stderr, "%s\n", refusalText(error, bios_.root(), found).c_str());
  std::exit(EXIT_FAILURE);
}

void LinuxPlatform::outportb(uint16_t port, uint8_t value) {
  if (!open_) openPorts();
  ports_.out(port, value);
}

uint8_t LinuxPlatform::inportb(uint16_t port) {
  if (!open_) openPorts();
  return ports_.in(port);
}

int LinuxPlatform::realModeInterrupt(int vector, RealModeRegs& regs) {
  return bios_.call(vector, regs);
}

}  // namespace lowscan
