// libFuzzer target over chip dumps: the reader refuses a dump or accepts it,
// and what it accepts is written back as a dump that reads the same. A
// broken promise aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace lowscan::probe;
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  ChipDump dump, again;
  std::string error;
  if (!readDump(text, "f", dump, error)) return 0;
  const std::string written = dumpText(dump);
  if (!readDump(written, "f", again, error) || dumpText(again) != written) {
    std::fprintf(stderr, "fuzz_dump: what is read is written back as it was read (%s)\n", error.c_str());
    std::abort();
  }
  return 0;
}
