// The PCI BIOS installation check and find device, answered from fake sysfs trees.
#include <gtest/gtest.h>

#include <functional>

#include "fake_sysfs.h"
#include "platform/linux/sysfs_pci.h"

namespace lowscan::linuxhw {
namespace {

// Stored low byte first this is 50 43 49 20, the text "PCI ", which the installation check returns
// in EDX.
constexpr uint32_t PCI_SIGNATURE = 0x20494350;

// Issues B102h with the device in CX, the vendor in DX and the index in SI. EBX starts as FFFF so
// that a failed search can be seen to leave it alone. The call itself must return 0 even when
// nothing is found, because the outcome is reported in AH and carry.
RealModeRegs findDevice(const test::FakeSysfs& sysfs, uint16_t vendor, uint16_t device,
                        uint16_t index) {
  RealModeRegs r{};
  r.eax = 0xB102;
  r.ecx = device;
  r.edx = vendor;
  r.esi = index;
  r.ebx = 0xFFFF;
  EXPECT_EQ(SysfsPciBios(sysfs.root()).call(0x1A, r), 0);
  return r;
}

struct FindCase {
  const char* name;
  std::function<void(test::FakeSysfs&)> tree;
  uint16_t vendor, index;
  uint8_t status;  // AH
  // Function 0000:00:0d.2 gives BH 00 and BL 0D << 3 | 2 = 6A, so 006A.
  uint16_t bx;     // BH bus, BL device << 3 | function; 0xFFFF: untouched
};

void hostBridge(test::FakeSysfs& t) { t.add("0000:00:00.0", 0x8086, 0x7190, 0x060000); }
// The higher bus is made first, so an answer that followed creation order would get index 0 wrong.
void twoChipsMadeOutOfOrder(test::FakeSysfs& t) {
  hostBridge(t);
  t.add("0000:02:00.0", 0x1039, 0x6326);
  t.add("0000:01:00.0", 0x1039, 0x6326);
}

// Status 86 goes with a search that finds nothing at that index, and 83 with the refused vendor
// FFFF.
const FindCase kFindCases[] = {
    {"no device", hostBridge, 0x1039, 0, 0x86, 0xFFFF},
    {"device at index 0",
     [](test::FakeSysfs& t) {
       hostBridge(t);
       t.add("0000:01:00.0", 0x1039, 0x6326);
     },
     0x1039, 0, 0x00, 0x0100},
    {"device and function numbers in BL",
     [](test::FakeSysfs& t) { t.add("0000:00:0d.2", 0x1039, 0x6326); }, 0x1039, 0, 0x00, 0x006A},
    {"two devices, index 0 is the lower bus", twoChipsMadeOutOfOrder, 0x1039, 0, 0x00, 0x0100},
    {"two devices, index 1", twoChipsMadeOutOfOrder, 0x1039, 1, 0x00, 0x0200},
    {"two devices, index 2 past the last", twoChipsMadeOutOfOrder, 0x1039, 2, 0x86, 0xFFFF},
    {"unreadable vendor file: that function is not counted",
     [](test::FakeSysfs& t) {
       twoChipsMadeOutOfOrder(t);
       // Skipping 01:00.0 moves the other chip up, so index 0 now answers bus 02.
       t.makeUnreadable("0000:01:00.0", "vendor");
     },
     0x1039, 0, 0x00, 0x0200},
    {"unreadable device and class files",
     [](test::FakeSysfs& t) {
       twoChipsMadeOutOfOrder(t);
       // One chip loses its device file and the other its class file. Neither is counted, so the
       // search ends with 86.
       t.makeUnreadable("0000:01:00.0", "device");
       t.makeUnreadable("0000:02:00.0", "class");
     },
     0x1039, 0, 0x86, 0xFFFF},
    {"a file that holds no number",
     [](test::FakeSysfs& t) {
       t.add("0000:01:00.0", 0x1039, 0x6326);
       t.write("0000:01:00.0", "device", "sis\n");
     },
     0x1039, 0, 0x86, 0xFFFF},
    {"the BIOS matches IDs only, whatever the class",
     [](test::FakeSysfs& t) { t.add("0000:01:00.0", 0x1039, 0x6326, 0x038000); }, 0x1039, 0, 0x00,
     0x0100},
    {"domain order before bus order",
     [](test::FakeSysfs& t) {
       // Bus 00 in domain 1 sorts after bus 02 in domain 0. BX has no room for the domain, so the
       // expected 0200 is what tells the two apart.
       t.add("0001:00:00.0", 0x1039, 0x6326);
       t.add("0000:02:00.0", 0x1039, 0x6326);
     },
     0x1039, 0, 0x00, 0x0200},
    {"vendor FFFF is refused", twoChipsMadeOutOfOrder, 0xFFFF, 0, 0x83, 0xFFFF},
};

TEST(SysfsPciBiosTest, FindDevice) {
  for (const FindCase& c : kFindCases) {
    SCOPED_TRACE(c.name);
    test::FakeSysfs sysfs;
    c.tree(sysfs);
    const RealModeRegs r = findDevice(sysfs, c.vendor, 0x6326, c.index);
    EXPECT_EQ((r.eax >> 8) & 0xFF, c.status);
    EXPECT_EQ(r.flags & 1u, c.status == 0 ? 0u : 1u) << "carry";
    EXPECT_EQ(r.ebx, c.bx);
    EXPECT_EQ(r.ecx, 0x6326u);
  }
}

TEST(SysfsPciBiosTest, InstallationCheckWithAPciBus) {
  test::FakeSysfs sysfs;
  sysfs.add("0000:00:00.0", 0x8086, 0x7190, 0x060000);
  sysfs.add("0000:03:00.0", 0x1039, 0x6326);
  RealModeRegs r{};
  r.eax = 0xB101;
  r.esi = 0x12345678;
  // With carry and one other flag set on entry, the check can show that success clears bit 0 and
  // nothing else.
  r.flags = 0x0003;  // carry set on entry
  ASSERT_EQ(SysfsPciBios(sysfs.root()).call(0x1A, r), 0);
  EXPECT_EQ(r.edx, PCI_SIGNATURE);
  EXPECT_EQ(r.eax & 0xFFFF, 0x0001u) << "AH 00 status, AL mechanism 1";
  EXPECT_EQ(r.flags, 0x0002u) << "carry clear, the other flags kept";
  EXPECT_EQ(r.ebx & 0xFFFF, 0x0210u) << "interface level 2.10";
  EXPECT_EQ(r.ecx & 0xFF, 3u) << "last bus";
  EXPECT_EQ(r.esi, 0x12345678u);
}

// B10Ah reads a dword of the function's config file, little-endian; a short
// file (an unprivileged reader sees 64 bytes) gives 0, an unlisted function
// all ones, an offset that is no dword below 100h status 87h.
TEST(SysfsPciBiosTest, ReadConfigurationDword) {
  test::FakeSysfs sysfs;
  sysfs.add("0000:01:00.0", 0x1039, 0x6326);
  // The explicit length of 8 keeps the zero bytes, at which a plain C string would end.
  sysfs.write("0000:01:00.0", "config", std::string("\x39\x10\x26\x63\x03\x00\x00\x02", 8));
  struct Case {
    uint32_t bx, di;
    uint8_t status;
    uint32_t ecx;
  };
  // Bytes 39 10 26 63 read low byte first give 63261039. Offset 40h lies past the 8 bytes of the
  // file and gives 0, while BX 0108 means device 1, which was not added. In the two rows with
  // status 87, ECX must keep its starting value.
  const Case cases[] = {
      {0x0100, 0x00, 0x00, 0x63261039}, {0x0100, 0x04, 0x00, 0x02000003},
      {0x0100, 0x40, 0x00, 0x00000000}, {0x0108, 0x00, 0x00, 0xFFFFFFFF},
      {0x0100, 0x02, 0x87, 0x0BADF00D}, {0x0100, 0x100, 0x87, 0x0BADF00D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.bx << " " << c.di);
    RealModeRegs r{};
    r.eax = 0xB10A;
    r.ebx = c.bx;
    r.edi = c.di;
    r.ecx = 0x0BADF00D;
    ASSERT_EQ(SysfsPciBios(sysfs.root()).call(0x1A, r), 0);
    EXPECT_EQ((r.eax >> 8) & 0xFF, c.status);
    EXPECT_EQ(r.flags & 1u, c.status ? 1u : 0u);
    EXPECT_EQ(r.ecx, c.ecx);
  }
}

TEST(SysfsPciBiosTest, NoPciBusAnswersAsAMissingBios) {
  test::FakeSysfs sysfs;
  sysfs.removePciBus();
  SysfsPciBios bios(sysfs.root());

  // Without a bus the registers must come back as they went in, with carry as the sole sign of
  // failure.
  RealModeRegs r{};
  r.eax = 0xB101;
  r.edx = 0x0BADF00D;
  ASSERT_EQ(bios.call(0x1A, r), 0);
  EXPECT_EQ(r.flags & 1u, 1u);
  EXPECT_EQ(r.eax, 0xB101u);
  EXPECT_EQ(r.edx, 0x0BADF00Du);
}

TEST(SysfsPciBiosTest, OnlyThePciBiosIsThere) {
  test::FakeSysfs sysfs;
  SysfsPciBios bios(sysfs.root());

  RealModeRegs other{};
  other.eax = 0xB103;  // find class code
  ASSERT_EQ(bios.call(0x1A, other), 0);
  // AH becomes 81 for a PCI function that is not supported, while AL keeps the 03 of the request.
  EXPECT_EQ(other.eax, 0x8103u);
  EXPECT_EQ(other.flags & 1u, 1u);

  // Calls outside the PCI BIOS are a different failure: call returns -1 and leaves EAX alone,
  // where the unsupported function above returned 0 with carry set.
  for (const auto& [vector, eax] : {std::pair{0x10, 0xB101u}, std::pair{0x1A, 0x0000u}}) {
    RealModeRegs r{};
    r.eax = eax;
    EXPECT_EQ(bios.call(vector, r), -1);
    EXPECT_EQ(r.eax, eax);
  }
}

}  // namespace
}  // namespace lowscan::linuxhw
