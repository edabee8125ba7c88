// libFuzzer target over lowmode's state file: the reader refuses a file or
// accepts it, and the state it accepts (registers, BIOS mode, layout) is
// written back as a file that reads as the same state. A broken promise
// aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "chipstate/chip_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace lowscan::tool;
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  ChipState saved, again;
  FileError error;
  if (!parseState(text, "f", saved, error)) {
    if (!(saved == ChipState{}) || error.reason.empty()) {
      std::fprintf(stderr, "fuzz_state: a refusal keeps nothing and says why\n");
      std::abort();
    }
    return 0;
  }
  if (!parseState(stateText(saved), "f", again, error) || again != saved) {
    std::fprintf(stderr, "fuzz_state: what is read is written back as it was read\n");
    std::abort();
  }
  return 0;
}
