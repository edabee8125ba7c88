// lowscan-sim run as a user runs it: a separate process, its standard output,
// standard error and exit status. The helpers the sim tests share.
#pragma once

#ifdef LOWSCAN_SIM_PATH

#include <string>
#include <vector>

#include "support/chip_test.h"

namespace lowscan::test::sim {

struct Outcome {
  std::string out, err;
  int status = -1;
};

std::string slurp(const std::string& path);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Standard output goes to a file that is read back, or to stdoutPath when given.
Outcome runSim(const std::vector<std::string>& args, const char* stdoutPath = nullptr);

std::string joined(const std::vector<std::string>& args);

inline constexpr auto* lines = &lowscan::test::splitLines;

// A timing and a monitor range of the user's own, used by several suites.
inline const char* const MODELINE_384x224 =
    "Modeline \"384x224\" 7.8 384 400 432 496 224 235 238 264 -HSync -VSync";
inline const char* const ARCADE_15 =
    "15625-16200, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576";

// The line of out that starts with prefix, or "".
std::string lineStarting(const std::string& out, const std::string& prefix);

}  // namespace lowscan::test::sim

#endif
