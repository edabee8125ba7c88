// libFuzzer target over everything a host and a chip can hand the driver: the
// fuzzer's bytes pick the settings, the chip's lock, PCI BIOS and register
// state, the log and a flip, through the same generator as the property test,
// and every case is checked the same way. A broken promise prints the case
// and aborts, so the fuzzer keeps the input as a crash.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "property/harness.h"

namespace {

class FuzzDraw final : public lowscan::property::Draw {
 public:
  explicit FuzzDraw(FuzzedDataProvider& data) : data_(data) {}
  uint32_t below(uint32_t n) override { return data_.ConsumeIntegralInRange<uint32_t>(0, n - 1); }
  int32_t any() override { return data_.ConsumeIntegral<int32_t>(); }

 private:
  FuzzedDataProvider& data_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Kept for the whole run: libFuzzer reports on standard error.
  static lowscan::property::QuietStdout quiet;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  FuzzDraw draw(data);
  const lowscan::property::Case c = lowscan::property::makeCase(draw);
  const lowscan::property::Result r = lowscan::property::runCase(c);
  if (!r.faults.empty()) {
    std::fprintf(stderr, "%s%s", lowscan::property::describe(c).c_str(), r.faults.c_str());
    std::abort();
  }
  return 0;
}
