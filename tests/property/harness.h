// Reliability harness shared by the property test and the fuzz target: a case
// is a full set of host settings plus a chip (lock, PCI BIOS, register state),
// run through detection, the mode set and, after a mode set, a flip and the
// reset, each phase checked against what the driver promises:
//
//   detection      writes SR05 only, never masks interrupts
//   no mode        no port access, no interrupt, no mask, saved state kept
//   report only    no mask; only SR38 bits 1:0 and the flagged tuning fields change
//   mode set       two masks, each with its restore: every port access of the
//                  call inside them but the clock's 524,288 settle reads,
//                  which run between them; interrupts on at return, only
//                  documented registers written, signal generation and
//                  flipping on at the end
//   flip, reset    no mask; only the flip registers written
//   every phase    each log line carries its prefix and ends in a newline
//
// A case whose log is "both" runs twice, with and without errorlog, and the two
// runs must agree on every register write, every result and the final chip.
//
//   lowscan::property::RandomDraw draw(seed);
//   lowscan::property::Case c = lowscan::property::makeCase(draw);
//   lowscan::property::runCase(c).faults;                  // "" when it holds
#ifndef LOWSCAN_TESTS_PROPERTY_HARNESS_H
#define LOWSCAN_TESTS_PROPERTY_HARNESS_H

#include <bitset>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lowscan/driver.h"
#include "lowscan/model.h"
#include "lowscan/platform.h"

namespace lowscan::property {

// Where a case takes its choices from: a seeded generator or fuzzer bytes.
class Draw {
 public:
  virtual ~Draw() = default;
  virtual uint32_t below(uint32_t n) = 0;  // 0..n-1 (n >= 1)
  virtual int32_t any() = 0;               // any 32-bit value
};

class RandomDraw final : public Draw {
 public:
  explicit RandomDraw(uint64_t seed) : rng_(seed) {}
  uint32_t below(uint32_t n) override { return uint32_t(rng_() % n); }
  int32_t any() override { return int32_t(uint32_t(rng_())); }

 private:
  std::mt19937_64 rng_;
};

// The host settings of sis6326.h, errorlog aside.
using Settings = HostSettings;

// One direct register store on the chip before the run (no bus traffic).
struct Poke {
  enum class File : uint8_t { Seq, Crtc, Misc, Attr, Graphics };
  File file = File::Seq;
  uint8_t index = 0;
  uint8_t value = 0;
};

enum class Log : uint8_t { Off, On, Both };

struct Case {
  SiS6326Model::Lock lock = SiS6326Model::Lock::Locked;
  SiS6326Model::Bios bios = SiS6326Model::Bios::DevicePresent;
  std::vector<Poke> pokes;  // applied in order to the power-on state
  Settings settings;
  Log log = Log::Off;
  bool flip = false;        // after a mode set: one flip to (flipX, flipY)
  int flipX = 0, flipY = 0;
};

Case makeCase(Draw& draw);
std::string describe(const Case& c);  // the case as C assignments, for a failure message
// Which way the mode-set call went, so that a run can show it covered each.
enum class Path : uint8_t { NoMode, ReportOnly, ModeSet, Other };

struct Result {
  std::string faults;  // every broken promise, one per line; "" when all hold
  Path path = Path::Other;
  bool flipped = false;
  bool detected = false;
};

Result runCase(const Case& c);

// Standard output to /dev/null while it lives: an undecodable clock on a
// random chip prints "unknown clock" on the console at every report.
class QuietStdout {
 public:
  QuietStdout();
  ~QuietStdout();
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_ = -1;
};

// A platform in front of the chip that checks the traffic as it passes,
// without storing it: which registers of which file were written (by the
// index latched before each data write), stray ports, interrupt framing, and
// a running hash of every write in order.
class CheckingPlatform final : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;

  void outportb(uint16_t port, uint8_t value) override;
  uint8_t inportb(uint16_t port) override;
  int realModeInterrupt(int vector, RealModeRegs& regs) override;
  bool maskInterrupts() override;
  void restoreInterrupts(bool enabled) override;

  // Counters to zero and index latches forgotten: each phase must write an
  // index before its first data access.
  void startPhase();

  uint64_t accesses = 0;          // inportb + outportb
  uint64_t accessesUnmasked = 0;  // of those, made with interrupts on
  uint64_t statusReadsUnmasked = 0;  // of those, reads of Input Status 1
  uint64_t masks = 0, restores = 0, interrupts = 0;
  uint64_t nestedMasks = 0;       // mask while masked, restore while not masked
  bool masked = false;            // carried across phases
  std::bitset<256> seqWritten, crtcWritten;
  uint64_t miscWrites = 0;
  uint64_t dataWithoutIndex = 0;  // 3C5/3D5 accessed before any index write of the phase
  uint64_t strayWrites = 0, strayReads = 0;
  uint16_t firstStrayPort = 0;
  uint64_t writeHash = 0;         // of every write and every mask/restore, in order

 private:
  void mix(uint64_t v);

  int seqIndex_ = -1;   // -1: not written in this phase
  int crtcIndex_ = -1;
};

}  // namespace lowscan::property

#endif
