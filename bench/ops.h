// The floor under the driver's cost: a driver call's port operations recorded
// once from the simulated chip, then sent again, same number and same mix in
// the same order, to a platform that does nothing.
//
//   RecordingPlatform rec(chip);
//   lowscan::setPlatform(&rec);
//   setSiS6326_15KHz();                 // runs on the chip, and is recorded
//   lowscan::setPlatform(nullptr);
//   NullPlatform null;
//   replay(null, rec.ops());            // the floor of one mode set
#ifndef LOWSCAN_BENCH_OPS_H
#define LOWSCAN_BENCH_OPS_H

#include <cstdint>
#include <vector>

#include "lowscan/platform.h"

namespace lowscan::bench {

// One platform operation; identical consecutive ones are kept as one run.
struct Op {
  enum class Kind : uint8_t { In, Out, Interrupt, Mask, Restore };
  Kind kind;
  uint8_t value;  // In, Out: the byte; Restore: 1 when interrupts were enabled
  uint16_t port;
  int vector;
  uint64_t count;
};

class RecordingPlatform final : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  void outportb(uint16_t port, uint8_t value) override;
  uint8_t inportb(uint16_t port) override;
  int realModeInterrupt(int vector, RealModeRegs& regs) override;
  bool maskInterrupts() override;
  void restoreInterrupts(bool enabled) override;

  const std::vector<Op>& ops() const { return ops_; }
  uint64_t portOperations() const;  // In and Out, runs counted out

 private:
  void add(Op op);
  std::vector<Op> ops_;
};

// Accepts everything and does nothing; reads return 0. Its methods live in
// their own translation unit, and replay() calls them through a pointer the
// compiler cannot see through, so every call is a real virtual call.
class NullPlatform final : public Platform {
 public:
  void outportb(uint16_t port, uint8_t value) override;
  uint8_t inportb(uint16_t port) override;
  int realModeInterrupt(int vector, RealModeRegs& regs) override;
  bool maskInterrupts() override;
  void restoreInterrupts(bool enabled) override;
};

// Sends the operations to the platform, each run as often as it was recorded.
void replay(Platform& platform, const std::vector<Op>& ops);

}  // namespace lowscan::bench

#endif
