/*
 * Builds a small PCI device tree in a fresh temporary directory and deletes it with the object.
 * Adding a function makes its directory, fills the attribute files and then links it into the bus
 * listing. Later changes to an attribute go to the directory behind that link, so the function has
 * to be added first.
 */
#include "fake_sysfs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace lowscan::test {

FakeSysfs::FakeSysfs() {
  std::string pattern = (fs::temp_directory_path() / "lowscan-sysfs-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern holds the real directory name only after this
  // call.
  if (!mkdtemp(pattern.data())) std::abort();
  root_ = pattern;
  fs::create_directories(fs::path(root_) / "bus/pci/devices");
  fs::create_directories(fs::path(root_) / "devices/pci0000:00");
}

FakeSysfs::~FakeSysfs() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

fs::path FakeSysfs::add(const std::string& name, unsigned vendor, unsigned device,
                        unsigned classCode) {
  const fs::path dir = fs::path(root_) / "devices/pci0000:00" / name;
  fs::create_directories(dir);
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x\n", vendor);
  write(name, "vendor", text);
  std::snprintf(text, sizeof text, "0x%04x\n", device);
  write(name, "device", text);
  std::snprintf(text, sizeof text, "0x%06x\n", classCode);
  write(name, "class", text);
  // The target is resolved from the link's own directory, three levels below the root. Adding the
  // same name twice throws here, because the link already exists.
  fs::create_directory_symlink("../../../devices/pci0000:00/" + name,
                               fs::path(root_) / "bus/pci/devices" / name);
  return dir;
}

void FakeSysfs::write(const std::string& name, const std::string& attribute,
                      const std::string& text) {
  std::ofstream(fs::path(root_) / "devices/pci0000:00" / name / attribute) << text;
}

// Tests run as root, for whom no permission bit makes a file unreadable; a
// directory in its place fails the read all the same.
void FakeSysfs::makeUnreadable(const std::string& name, const std::string& attribute) {
  const fs::path file = fs::path(root_) / "devices/pci0000:00" / name / attribute;
  fs::remove(file);
  fs::create_directory(file);
}

void FakeSysfs::removePciBus() { fs::remove_all(fs::path(root_) / "bus/pci"); }

}  // namespace lowscan::test
