// A throw-away sysfs tree laid out as the kernel's: the functions live under
// devices/pci0000:00/ and bus/pci/devices/ holds a link to each.
#ifndef LOWSCAN_TESTS_PLATFORM_LINUX_FAKE_SYSFS_H
#define LOWSCAN_TESTS_PLATFORM_LINUX_FAKE_SYSFS_H

#include <filesystem>
#include <string>

namespace lowscan::test {

class FakeSysfs {
 public:
  FakeSysfs();  // an empty PCI bus
  ~FakeSysfs();
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  const std::string& root() const { return root_; }
  // name as "0000:01:00.0"; the three attribute files in the kernel's form.
  std::filesystem::path add(const std::string& name, unsigned vendor, unsigned device,
                            unsigned classCode = 0x030000);
  // An attribute that exists but cannot be read as a file.
  void makeUnreadable(const std::string& name, const std::string& attribute);
  void write(const std::string& name, const std::string& attribute, const std::string& text);
  void removePciBus();  // as on a machine without PCI

 private:
  std::string root_;
};

}  // namespace lowscan::test

#endif
