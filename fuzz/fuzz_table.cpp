// libFuzzer target over LOWSCAN.TBL: the reader refuses a table or accepts
// it, and what it accepts encodes to the very bytes it read. A broken
// promise aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "resident/table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace lowscan::tool;
  const std::string file(reinterpret_cast<const char*>(bytes), size);
  ResidentTable table;
  std::string error, again;
  if (!decodeResidentTable(file, table, error)) return 0;
  if (!encodeResidentTable(table, again, error) || again != file) {
    std::fprintf(stderr, "fuzz_table: what is read encodes to the bytes read (%s)\n", error.c_str());
    std::abort();
  }
  return 0;
}
