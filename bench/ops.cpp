/*
 * Captures platform calls as a run-length list and plays them back, so that the calls can be timed
 * alone. Each recording override forwards to the wrapped platform and hands one operation to
 * add(), which folds repeats; replay() unfolds the runs in order. Results of replayed calls are
 * discarded, so the sequence stays the same whatever the target returns.
 */
#include "ops.h"

#include <benchmark/benchmark.h>

namespace lowscan::bench {

// Only the newest entry is compared, which preserves order: reads of one port giving 1, 1, 0, 1
// become runs of 2, 1 and 1. A repeat adds one, not op.count, so callers must pass a count of 1.
void RecordingPlatform::add(Op op) {
  if (!ops_.empty()) {
    Op& last = ops_.back();
    if (last.kind == op.kind && last.port == op.port && last.value == op.value &&
        last.vector == op.vector) {
      ++last.count;
      return;
    }
  }
  ops_.push_back(op);
}

void RecordingPlatform::outportb(uint16_t port, uint8_t value) {
  ForwardingPlatform::outportb(port, value);
  add({Op::Kind::Out, value, port, 0, 1});
}

// The value read is kept only to tell runs apart; the null platform's reads
// return 0 whatever was recorded.
uint8_t RecordingPlatform::inportb(uint16_t port) {
  // The read comes first because its result is part of the entry.
  const uint8_t value = ForwardingPlatform::inportb(port);
  add({Op::Kind::In, value, port, 0, 1});
  return value;
}

int RecordingPlatform::realModeInterrupt(int vector, RealModeRegs& regs) {
  // The registers are not recorded; replay() passes zeroed ones.
  add({Op::Kind::Interrupt, 0, 0, vector, 1});
  return ForwardingPlatform::realModeInterrupt(vector, regs);
}

bool RecordingPlatform::maskInterrupts() {
  add({Op::Kind::Mask, 0, 0, 0, 1});
  return ForwardingPlatform::maskInterrupts();
}

void RecordingPlatform::restoreInterrupts(bool enabled) {
  add({Op::Kind::Restore, uint8_t(enabled), 0, 0, 1});
  ForwardingPlatform::restoreInterrupts(enabled);
}

// Sums run lengths, not entries: one run of 500 reads adds 500.
uint64_t RecordingPlatform::portOperations() const {
  uint64_t n = 0;
  for (const Op& op : ops_)
    if (op.kind == Op::Kind::In || op.kind == Op::Kind::Out) n += op.count;
  return n;
}

void NullPlatform::outportb(uint16_t, uint8_t) {}
uint8_t NullPlatform::inportb(uint16_t) { return 0; }
int NullPlatform::realModeInterrupt(int, RealModeRegs&) { return 0; }
bool NullPlatform::maskInterrupts() { return true; }
void NullPlatform::restoreInterrupts(bool) {}

void replay(Platform& platform, const std::vector<Op>& ops) {
  Platform* p = &platform;
  benchmark::DoNotOptimize(p);  // the dynamic type is unknown from here on
  for (const Op& op : ops) {
    for (uint64_t i = 0; i < op.count; ++i) {
      switch (op.kind) {
        case Op::Kind::In:
          benchmark::DoNotOptimize(p->inportb(op.port));
          break;
        case Op::Kind::Out:
          p->outportb(op.port, op.value);
          break;
        case Op::Kind::Interrupt: {
          // Fresh for each call, so nothing written into them carries over to the next.
          RealModeRegs regs{};
          benchmark::DoNotOptimize(p->realModeInterrupt(op.vector, regs));
          break;
        }
        case Op::Kind::Mask:
          benchmark::DoNotOptimize(p->maskInterrupts());
          break;
        case Op::Kind::Restore:
          p->restoreInterrupts(op.value != 0);
          break;
      }
    }
  }
}

}  // namespace lowscan::bench
