// The Linux platform's gate in front of the ports, over fake sysfs trees,
// fake ports, a fake VGA arbiter and a fake signal mask: the opt-in accepts
// only the function detection finds, and only as the enabled legacy VGA
// owner; every refusal is a reason, never an exit, and reaches no port.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fake_sysfs.h"
#include "lowscan/model.h"
#include "platform/linux/linux_platform.h"
#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

using Calls = std::vector<std::string>;

// Two digits at least, more when needed: 5 gives "05" and 0x3C0 gives "3C0", the forms the
// expected logs use.
std::string hex(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", v);
  return text;
}

// Stands where the processor's ports are; its unlock register already answers.
class FakePorts final : public linuxhw::PortAccess {
 public:
  int request(uint16_t first, uint16_t count) override {
    calls.push_back("request " + hex(first) + " " + std::to_string(count));
    return refusal;
  }
  uint8_t in(uint16_t port) override {
    calls.push_back("in " + hex(port));
    // 3C5 reads A1 whatever index went to 3C4 before, since no register state is kept. A refused
    // access reads FF instead, so the tests can tell whether a read got this far.
    return port == 0x3C5 ? 0xA1 : 0x00;
  }
  void out(uint16_t port, uint8_t value) override {
    calls.push_back("out " + hex(port) + " " + hex(value));
  }

  // Zero grants; anything else is an errno value, which the platform turns into the text of its
  // reason.
  int refusal = 0;  // what a permission request answers
  Calls calls;
};

class FakeArbiter final : public linuxhw::VgaArbiter {
 public:
  bool acquireLegacyIo(const std::string& address, std::string& why) override {
    calls.push_back("acquire " + address);
    // Set only on a refusal. The gate puts this text at the end of its own reason, where the
    // refusal cases look for it.
    if (!grants) why = "the arbiter said no";
    return grants;
  }
  void release() override { calls.push_back("release"); }

  bool grants = true;
  Calls calls;
};

// The thread's mask as a plain set, changed only through the seam.
class FakeSignalMask final : public linuxhw::SignalMask {
 public:
  // A sigset_t has no defined content until it is initialised, so the set must be emptied before
  // sigismember or sigaddset may touch it.
  FakeSignalMask() { sigemptyset(&current); }
  void block(const sigset_t& signals, sigset_t& previous) override {
    // Saved before the additions below, so that restore can bring back exactly the mask that was
    // in force.
    previous = current;
    // A sigset_t cannot be iterated, so each signal number is tried in turn. The signals are added
    // to the current set, as SIG_BLOCK does, and those already blocked stay blocked.
    for (int s = 1; s < NSIG; ++s)
      if (sigismember(&signals, s) == 1) sigaddset(&current, s);
    calls.push_back("block " + names(signals));
  }
  void restore(const sigset_t& previous) override {
    current = previous;
    calls.push_back("restore " + names(previous));
  }

  // Lists the known signals in the table's order, not by number, so equal sets give equal text. A
  // member outside the table still shows: SIGINT with SIGALRM gives "{INT and others}".
  static std::string names(const sigset_t& set) {
    static const std::pair<int, const char*> kNames[] = {{SIGINT, "INT"},   {SIGTERM, "TERM"},
                                                         {SIGHUP, "HUP"},   {SIGQUIT, "QUIT"},
                                                         {SIGTSTP, "TSTP"}, {SIGUSR1, "USR1"}};
    std::string text = "{";
    int members = 0;
    // Counts the whole set first; the loop below takes one off for each signal it names, and
    // whatever is left over is the "and others".
    for (int s = 1; s < NSIG; ++s) members += sigismember(&set, s) == 1;
    for (const auto& [s, name] : kNames)
      if (sigismember(&set, s) == 1)
        text += (text.size() > 1 ? " " : "") + std::string(name), --members;
    return text + (members ? " and others}" : "}");
  }

  sigset_t current;
  Calls calls;
};

// A SiS 6326 in the tree, with the two attributes the gate reads.
void card(test::FakeSysfs& t, const std::string& name, const char* bootVga, const char* enable,
          unsigned classCode = 0x030000) {
  t.add(name, 0x1039, 0x6326, classCode);
  // A null pointer skips the write, which is how a case describes a card that lacks the attribute.
  if (bootVga) t.write(name, "boot_vga", bootVga);
  if (enable) t.write(name, "enable", enable);
}
// A function that is neither a SiS 6326 nor of VGA class. It leaves the bus listed but without a
// match, and does not count as a second VGA device.
void hostBridge(test::FakeSysfs& t) { t.add("0000:00:00.0", 0x8086, 0x7190, 0x060000); }
void bootCard(test::FakeSysfs& t) {
  hostBridge(t);
  card(t, "0000:01:00.0", "1\n", "1\n");
}

class LinuxPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { test::restoreInitialState(); }
  void TearDown() override {
    // Runs even when an ASSERT leaves a test early, so the global platform pointer does not carry
    // a destroyed local object into the next test.
    setPlatform(nullptr);
    test::restoreInitialState();
  }
  test::FakeSysfs sysfs;
  FakePorts ports;
  FakeArbiter arbiter;
  FakeSignalMask signals;
};

// One way for the gate to say no. The two call lists are the complete logs expected, so an empty
// list means that seam was not called at all.
struct Refusal {
  const char* name;
  std::function<void(test::FakeSysfs&)> tree;
  bool withArbiter, arbiterGrants;
  int portRefusal;
  // Null means the text is put together from kNotOwner and the arbiter's part, which depends on
  // withArbiter.
  const char* reason;  // "@" stands for the tree's root
  Calls portCalls, arbiterCalls;
};

const std::string kNotOwner =
    "the SiS 6326 at 0000:01:00.0 does not own the legacy VGA ports: it is not the boot VGA "
    "device, and ";

// The logs show the order of the gate: the tree is judged first, then the arbiter is asked if
// needed, and the ports are requested only after that. An arbiter's refusal therefore leaves
// portCalls empty, and a port refusal after a grant must be followed by a release.
const Refusal kRefusals[] = {
    {"no PCI bus",
     [](test::FakeSysfs& t) { t.removePciBus(); },
     true,
     true,
     0,
     "no PCI bus listed in @/bus/pci/devices",
     {},
     {}},
    {"no device",
     hostBridge,
     true,
     true,
     0,
     "no SiS 6326 (PCI 1039:6326) listed in @/bus/pci/devices",
     {},
     {}},
    {"not of VGA class",
     [](test::FakeSysfs& t) { card(t, "0000:01:00.0", "1\n", "1\n", 0x038000); },
     true,
     true,
     0,
     "the SiS 6326 at 0000:01:00.0 is not a VGA-compatible controller (class 038000)",
     {},
     {}},
    {"disabled",
     [](test::FakeSysfs& t) { card(t, "0000:01:00.0", "1\n", "0\n"); },
     true,
     true,
     0,
     "the SiS 6326 at 0000:01:00.0 is not enabled "
     "(@/bus/pci/devices/0000:01:00.0/enable is 0 or missing)",
     {},
     {}},
    {"no enable attribute",
     [](test::FakeSysfs& t) { card(t, "0000:01:00.0", "1\n", nullptr); },
     true,
     true,
     0,
     "the SiS 6326 at 0000:01:00.0 is not enabled "
     "(@/bus/pci/devices/0000:01:00.0/enable is 0 or missing)",
     {},
     {}},
    {"not the boot VGA, no arbiter",
     [](test::FakeSysfs& t) { card(t, "0000:01:00.0", "0\n", "1\n"); },
     false,
     false,
     0,
     nullptr,
     {},
     {}},
    {"not the boot VGA, the arbiter refuses",
     [](test::FakeSysfs& t) { card(t, "0000:01:00.0", nullptr, "1\n"); },
     true,
     false,
     0,
     nullptr,
     {},
     {"acquire 0000:01:00.0"}},
    {"two cards, the one detection finds is not the boot VGA",
     [](test::FakeSysfs& t) {
       // The boot VGA card is created first but has the higher address. The gate must still judge
       // 01:00.0, the one detection finds, and not move on to the card that would pass.
       card(t, "0000:02:00.0", "1\n", "1\n");
       card(t, "0000:01:00.0", "0\n", "1\n");
     },
     false,
     false,
     0,
     "the SiS 6326 at 0000:01:00.0 (the first of the 2 listed, which detection finds) does not own "
     "the legacy VGA ports: it is not the boot VGA device, and no VGA arbiter was asked",
     {},
     {}},
    {"two VGA devices, the SiS 6326 the boot VGA one, no arbiter",
     [](test::FakeSysfs& t) {
       card(t, "0000:01:00.0", "1\n", "1\n");
       // The default class 030000 makes this a second VGA device, so being the boot VGA device is
       // no longer enough and the arbiter's lock is needed.
       t.add("0000:02:00.0", 0x10DE, 0x0020);
     },
     false,
     false,
     0,
     "the SiS 6326 at 0000:01:00.0 may not own the legacy VGA ports: it is the boot VGA device, but the "
     "machine has 2 VGA devices, so only the VGA arbiter's lock routes them to it, and no VGA arbiter was asked",
     {},
     {}},
    {"two VGA devices, the SiS 6326 the boot VGA one, the arbiter refuses",
     [](test::FakeSysfs& t) {
       // The same machine with an arbiter that refuses: acquire is logged without a release,
       // because no lock was granted.
       card(t, "0000:01:00.0", "1\n", "1\n");
       t.add("0000:02:00.0", 0x10DE, 0x0020);
     },
     true,
     false,
     0,
     "the SiS 6326 at 0000:01:00.0 may not own the legacy VGA ports: it is the boot VGA device, but the "
     "machine has 2 VGA devices, so only the VGA arbiter's lock routes them to it, and the arbiter said no",
     {},
     {"acquire 0000:01:00.0"}},
    {"no permission",
     bootCard,
     true,
     true,
     EPERM,
     "no permission for the VGA ports (3C0h-3DFh): run as root or with CAP_SYS_RAWIO",
     {"request 3C0 32"},
     {}},
    {"no permission after the arbiter granted: its lock is let go",
     [](test::FakeSysfs& t) { card(t, "0000:01:00.0", "0\n", "1\n"); },
     true,
     true,
     EINVAL,
     "cannot open the VGA ports (3C0h-3DFh): Invalid argument",
     {"request 3C0 32"},
     {"acquire 0000:01:00.0", "release"}},
};

TEST_F(LinuxPlatformTest, RefusalsGiveAReasonAndReachNoPort) {
  SiS6326Model chip(test::testConfig());
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.name);
    test::FakeSysfs tree;
    c.tree(tree);
    FakePorts fakePorts;
    fakePorts.refusal = c.portRefusal;
    FakeArbiter fakeArbiter;
    fakeArbiter.grants = c.arbiterGrants;
    // A null arbiter is how a machine without one is described; the gate then says that none was
    // asked.
    LinuxPlatform hw(tree.root(), fakePorts, signals, c.withArbiter ? &fakeArbiter : nullptr);
    // The model is put in force before each case, so the check after the refusal can show that the
    // gate did not replace it.
    setPlatform(&chip);

    EXPECT_EQ(useLinuxPlatform(hw), 0);
    std::string reason =
        c.reason ? c.reason
                 : kNotOwner + (c.withArbiter ? "the arbiter said no" : "no VGA arbiter was asked");
    // Replaces the first "@" only, which is enough because no reason in the table holds more than
    // one.
    if (const size_t at = reason.find('@'); at != std::string::npos)
      reason.replace(at, 1, tree.root());
    EXPECT_EQ(hw.error(), reason);
    EXPECT_EQ(hw.device(), "");
    EXPECT_EQ(&platform(), &chip) << "the platform in force stays";
    // Not even a direct port access on the refused platform gets through.
    EXPECT_EQ(hw.inportb(0x3C5), 0xFF);
    // A write returns nothing to check, so the log below has to show that it was dropped. In the
    // two cases with a port refusal the log also stays at one request, so neither access asked
    // again.
    hw.outportb(0x3C4, 0x05);
    EXPECT_EQ(fakePorts.calls, c.portCalls);
    EXPECT_EQ(fakeArbiter.calls, c.arbiterCalls);
  }
}

// One way for the gate to say yes. The arbiter is present in each case, so an empty arbiterCalls
// means the gate saw no need for the lock.
struct Acceptance {
  const char* name;
  std::function<void(test::FakeSysfs&)> tree;
  const char* device;
  Calls arbiterCalls;
};

// The last case has an enable of 2 and passes like the others with 1: the gate refuses 0 or a
// missing file, not other counts.
const Acceptance kAcceptances[] = {
    {"the boot VGA device", bootCard, "0000:01:00.0", {}},
    {"legacy I/O from the arbiter",
     [](test::FakeSysfs& t) { card(t, "0000:01:00.0", "0\n", "1\n"); },
     "0000:01:00.0",
     {"acquire 0000:01:00.0"}},
    {"two cards: the one detection finds, the boot VGA one, under the arbiter's lock",
     [](test::FakeSysfs& t) {
       // Both cards are VGA devices, so 01:00.0 needs the lock although it is the boot VGA device.
       card(t, "0000:02:00.0", "0\n", "1\n");
       card(t, "0000:01:00.0", "1\n", "1\n");
     },
     "0000:01:00.0",
     {"acquire 0000:01:00.0"}},
    {"a display controller of another class beside the boot VGA device needs no lock",
     [](test::FakeSysfs& t) {
       bootCard(t);
       // Class 030200 is a display controller but not a VGA-compatible one, so the gate still
       // counts a single VGA device and leaves the arbiter alone.
       t.add("0000:02:00.0", 0x10DE, 0x0020, 0x030200);
     },
     "0000:01:00.0",
     {}},
    {"the domain is kept",
     [](test::FakeSysfs& t) { card(t, "0001:00:02.0", "0\n", "2\n"); },
     "0001:00:02.0",
     {"acquire 0001:00:02.0"}},
};

TEST_F(LinuxPlatformTest, TheLegacyVgaOwnerOpensOnceAndIsKept) {
  for (const Acceptance& c : kAcceptances) {
    SCOPED_TRACE(c.name);
    test::FakeSysfs tree;
    c.tree(tree);
    FakePorts fakePorts;
    FakeArbiter fakeArbiter;
    // Declared after the fakes it works through, so it is destroyed before them at the end of each
    // round.
    LinuxPlatform hw(tree.root(), fakePorts, signals, &fakeArbiter);

    ASSERT_EQ(useLinuxPlatform(hw), 1);
    EXPECT_EQ(hw.error(), "");
    EXPECT_EQ(hw.device(), c.device);
    EXPECT_EQ(&platform(), &hw);
    EXPECT_EQ(fakePorts.calls, Calls{"request 3C0 32"}) << "asked for, no port touched";
    EXPECT_EQ(fakeArbiter.calls, c.arbiterCalls);

    // The choice holds even when the tree changes under it.
    tree.write(c.device, "enable", "0\n");
    // With enable now 0 a new check of the tree would refuse. Success shows that an accepted
    // choice is not judged again.
    EXPECT_EQ(useLinuxPlatform(hw), 1);
    EXPECT_EQ(hw.device(), c.device);
    EXPECT_EQ(detectSiS6326(), 1);
    // Detection adds one write and one read, as the A1 from 3C5 is enough for it. There is no
    // second request because this thread already has its permission.
    EXPECT_EQ(fakePorts.calls, (Calls{"request 3C0 32", "out 3C4 05", "in 3C5"}));
    EXPECT_EQ(fakeArbiter.calls, c.arbiterCalls) << "the lock is held";
    // hw ends with this round, so the global pointer has to let go of it first.
    setPlatform(nullptr);
  }
}

TEST_F(LinuxPlatformTest, ARefusalCanBeRetriedOnceMended) {
  card(sysfs, "0000:01:00.0", "1\n", "0\n");
  LinuxPlatform hw(sysfs.root(), ports, signals, nullptr);
  EXPECT_EQ(useLinuxPlatform(hw), 0);
  // The first refusal must not be remembered: the second call reads the tree again and clears the
  // error text. No arbiter is needed, as this is the only VGA device and the boot one.
  sysfs.write("0000:01:00.0", "enable", "1\n");
  EXPECT_EQ(useLinuxPlatform(hw), 1);
  EXPECT_EQ(hw.error(), "");
}

TEST_F(LinuxPlatformTest, PortPermissionIsAskedForPerThread) {
  bootCard(sysfs);
  LinuxPlatform hw(sysfs.root(), ports, signals, nullptr);
  // Before a device is chosen, a read gives FF without even a permission request. Joining at once
  // also keeps the threads from touching the unguarded call log together.
  std::thread([&] { EXPECT_EQ(hw.inportb(0x3C5), 0xFF) << "nothing chosen yet"; }).join();
  EXPECT_TRUE(ports.calls.empty());

  ASSERT_TRUE(hw.open());
  // Uses the permission this thread got from open(), so no further request comes before the write.
  hw.outportb(0x3C4, 0x05);
  // Linux grants port access per thread, so the new thread's first read brings its own request;
  // its second read does not.
  std::thread([&] {
    EXPECT_EQ(hw.inportb(0x3C5), 0xA1);
    EXPECT_EQ(hw.inportb(0x3C5), 0xA1);
  }).join();
  EXPECT_EQ(ports.calls,
            (Calls{"request 3C0 32", "out 3C4 05", "request 3C0 32", "in 3C5", "in 3C5"}));

  // A thread refused its permission asks once and touches nothing.
  ports.calls.clear();
  // Set after open() succeeded, so the platform has a device and only the new thread's own request
  // is refused.
  ports.refusal = EPERM;
  std::thread([&] {
    EXPECT_EQ(hw.inportb(0x3C5), 0xFF);
    hw.outportb(0x3C4, 0x05);
  }).join();
  // One request for two accesses: the refusal is kept for the thread, and the write after it
  // neither asks again nor reaches the port.
  EXPECT_EQ(ports.calls, Calls{"request 3C0 32"});
}

// The chip behind fake ports, each write marked by whether SIGINT is blocked.
class ModelPorts final : public linuxhw::PortAccess {
 public:
  // Keeps references only, so the chip and the mask must outlive this object.
  ModelPorts(SiS6326Model& chip, const FakeSignalMask& mask) : chip_(chip), mask_(mask) {}
  int request(uint16_t, uint16_t) override { return 0; }
  uint8_t in(uint16_t port) override { return chip_.inportb(port); }
  void out(uint16_t port, uint8_t value) override {
    // The conditional picks which counter to raise, judged by the mask at the moment of the write.
    ++(sigismember(&mask_.current, SIGINT) == 1 ? writesBlocked : writesOpen);
    chip_.outportb(port, value);
  }
  int writesBlocked = 0, writesOpen = 0;

 private:
  SiS6326Model& chip_;
  const FakeSignalMask& mask_;
};

TEST_F(LinuxPlatformTest, TheModeSetBlocksTheAsynchronousSignalsAndRestoresTheMask) {
  bootCard(sysfs);
  // The empty mask shows that the writes fall inside the window, since SIGINT is open outside it.
  // The second mask shows that restoring does not simply unblock: SIGINT was blocked before and
  // must stay so, giving "restore {INT USR1}".
  for (const std::vector<int>& before : {std::vector<int>{}, std::vector<int>{SIGINT, SIGUSR1}}) {
    SCOPED_TRACE(before.size());
    SiS6326Model::Config config = test::testConfig();
    config.transcript = false;
    SiS6326Model chip(config);
    FakeSignalMask mask;
    for (int s : before) sigaddset(&mask.current, s);
    const std::string previous = FakeSignalMask::names(mask.current);
    ModelPorts modelPorts(chip, mask);
    LinuxPlatform hw(sysfs.root(), modelPorts, mask, nullptr);
    ASSERT_EQ(useLinuxPlatform(hw), 1);
    ASSERT_EQ(detectSiS6326(), 1);
    // Detection writes to the ports outside the window, so the counts start again here to cover
    // the mode set alone.
    modelPorts.writesBlocked = modelPorts.writesOpen = 0;

    ASSERT_EQ(setSiS6326_15KHz(), 1);
    // Blocked twice, the clock's settle reads between the two windows.
    EXPECT_EQ(mask.calls, (Calls{"block {INT TERM HUP QUIT TSTP}", "restore " + previous,
                                 "block {INT TERM HUP QUIT TSTP}", "restore " + previous}));
    EXPECT_EQ(FakeSignalMask::names(mask.current), previous);
    EXPECT_EQ(modelPorts.writesOpen, 0) << "every register write of the mode set is in the window";
    EXPECT_GT(modelPorts.writesBlocked, 0);
    EXPECT_TRUE(chip.timing().signalGenerated);
    // The bound lies well below the 31.5 kHz of standard VGA modes, so a chip left in one of those
    // would fail here.
    EXPECT_LT(chip.timing().lineRateKHz, 16.5) << "the 15 kHz mode was set";
    setPlatform(nullptr);
  }
}

TEST_F(LinuxPlatformTest, MaskAndRestoreNestAndAnUnmatchedRestoreDoesNothing) {
  LinuxPlatform hw(sysfs.root(), ports, signals, nullptr);
  // Nothing has been masked yet, so this must not reach the signal seam, as the logs below
  // confirm.
  hw.restoreInterrupts(true);
  EXPECT_TRUE(hw.maskInterrupts());
  EXPECT_FALSE(hw.maskInterrupts()) << "already blocked by the outer mask";
  // Takes the result of the inner mask. False means an outer window is still open, so the log must
  // still hold the block alone.
  hw.restoreInterrupts(false);
  EXPECT_EQ(signals.calls, Calls{"block {INT TERM HUP QUIT TSTP}"});
  // Takes the result of the outer mask, and only now is the earlier, empty set put back.
  hw.restoreInterrupts(true);
  EXPECT_EQ(signals.calls, (Calls{"block {INT TERM HUP QUIT TSTP}", "restore {}"}));
}

// The real seam changes only the calling thread's mask, and gives it back.
TEST(ThreadSignalMaskTest, BlocksAndRestoresTheCallingThreadsMask) {
  // Runs in a thread of its own, so the test runner's mask is untouched even if an assertion
  // leaves the lambda early.
  std::thread([] {
    sigset_t signals, previous, now;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTSTP);
    // With a null new set pthread_sigmask changes nothing and only reports the current mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &now);
    // A new thread inherits its creator's mask. If SIGTSTP were blocked already, the checks below
    // could not show that block() did it.
    ASSERT_EQ(sigismember(&now, SIGTSTP), 0);
    linuxhw::threadSignalMask().block(signals, previous);
    pthread_sigmask(SIG_SETMASK, nullptr, &now);
    EXPECT_EQ(sigismember(&now, SIGTSTP), 1);
    EXPECT_EQ(sigismember(&previous, SIGTSTP), 0);
    linuxhw::threadSignalMask().restore(previous);
    pthread_sigmask(SIG_SETMASK, nullptr, &now);
    EXPECT_EQ(sigismember(&now, SIGTSTP), 0);
  }).join();
}

}  // namespace
}  // namespace lowscan

namespace lowscan {
namespace {

// Display memory: resource0 of the function the gate chose, here a regular
// file standing in for the BAR.
std::filesystem::path resource(test::FakeSysfs& t, const std::string& name, uintmax_t bytes) {
  // Creates the file empty, because resize_file needs one that exists; growing it then fills it
  // with zero bytes.
  t.write(name, "resource0", "");
  const std::filesystem::path file =
      std::filesystem::path(t.root()) / "bus/pci/devices" / name / "resource0";
  std::filesystem::resize_file(file, bytes);
  return file;
}

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The default-constructed second iterator marks the end of the stream, so the whole file is
  // read, zero bytes included.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The 64 KiB file lies under the limit and is mapped whole; the 5 MiB file is cut to 4 MiB.
TEST_F(LinuxPlatformTest, DisplayMemoryIsTheChosenFunctionsResourceMappedSharedUpTo4MiB) {
  struct Case {
    uintmax_t fileBytes;
    uint32_t mapped;
  } cases[] = {{64 << 10, 64 << 10}, {5u << 20, 4u << 20}};
  for (const Case& c : cases) {
    test::FakeSysfs tree;
    bootCard(tree);
    const auto file = resource(tree, "0000:01:00.0", c.fileBytes);
    FakePorts fakePorts;
    LinuxPlatform hw(tree.root(), fakePorts, signals, nullptr);
    ASSERT_TRUE(hw.open());
    EXPECT_EQ(hw.mapDisplayMemory(), c.mapped);
    // A repeated call gives the same size again, so callers may ask more than once.
    EXPECT_EQ(hw.mapDisplayMemory(), c.mapped);
    const uint8_t bytes[] = {'p', 'i', 'x'};
    // The last three bytes of the mapping, which must still fit: for 64 KiB, offsets 65533 to
    // 65535.
    EXPECT_TRUE(hw.writeDisplayMemory(c.mapped - 3, bytes, 3));
    // The file is read back through a separate stream, so the bytes are there only if the mapping
    // is shared rather than private.
    EXPECT_EQ(contents(file).substr(c.mapped - 3, 3), "pix") << "shared with the file";
    uint8_t back[3] = {};
    EXPECT_TRUE(hw.readDisplayMemory(c.mapped - 3, back, 3));
    EXPECT_EQ(back[0], 'p');
    // Starts two bytes before the end with three to write, so the range runs over by one and the
    // whole write is refused.
    EXPECT_FALSE(hw.writeDisplayMemory(c.mapped - 2, bytes, 3));
    EXPECT_FALSE(hw.readDisplayMemory(c.mapped, back, 1));
    // In 32 bits this offset plus 2 wraps round to 1, which would look in range; the bounds check
    // must not be fooled by that.
    EXPECT_FALSE(hw.writeDisplayMemory(0xFFFFFFFF, bytes, 2));
    EXPECT_EQ(fakePorts.calls, Calls{"request 3C0 32"}) << "no port touched";
  }
}

// Each failure must give size 0, a reason in error(), and a write that is refused. The "not
// opened" case has a mappable file, so only the missing open() can be the cause. A file of size 0
// gives "Invalid argument", as mmap does not accept a length of zero.
TEST_F(LinuxPlatformTest, NoDisplayMemoryWithoutTheGateOrAMappableResource) {
  struct Case {
    const char* name;
    std::function<void(test::FakeSysfs&)> tree;
    bool open;
    const char* reason;  // "@" stands for the chosen function's folder
  } cases[] = {
      {"not opened", [](test::FakeSysfs& t) { resource(t, "0000:01:00.0", 4096); }, false,
       "no display memory: no SiS 6326 has been opened"},
      {"no resource0", [](test::FakeSysfs&) {}, true,
       "cannot open @/resource0: No such file or directory"},
      {"only another card has one",
       [](test::FakeSysfs& t) {
         // This second SiS 6326 has a resource0 while the chosen card at 01:00.0 has none. Its
         // memory must not be used in place of the chosen card's.
         card(t, "0000:02:00.0", "0\n", "1\n");
         resource(t, "0000:02:00.0", 4096);
       },
       true, "cannot open @/resource0: No such file or directory"},
      {"empty resource0", [](test::FakeSysfs& t) { resource(t, "0000:01:00.0", 0); }, true,
       "cannot map @/resource0: Invalid argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeSysfs tree;
    bootCard(tree);
    // Adds to the boot card already in the tree, so each case states only what differs.
    c.tree(tree);
    LinuxPlatform hw(tree.root(), ports, signals, &arbiter);  // two cards need its lock
    if (c.open) {
      ASSERT_TRUE(hw.open());
    }
    EXPECT_EQ(hw.mapDisplayMemory(), 0u);
    std::string reason = c.reason;
    if (const auto at = reason.find('@'); at != std::string::npos)
      reason.replace(at, 1, tree.root() + "/bus/pci/devices/0000:01:00.0");
    EXPECT_EQ(hw.error(), reason);
    const uint8_t byte = 0;
    // One byte at offset 0 is the smallest write there is, and without a mapping even that must
    // fail.
    EXPECT_FALSE(hw.writeDisplayMemory(0, &byte, 1));
  }
}

}  // namespace
}  // namespace lowscan
