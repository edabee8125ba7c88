// lowmode run in-process on a simulated chip locked as the BIOS leaves it,
// with a home directory of its own for lowscan.ini and the state file.
#ifndef LOWSCAN_TESTS_MODE_LOWMODE_RUN_H
#define LOWSCAN_TESTS_MODE_LOWMODE_RUN_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mode/lowmode.h"
#include "support/chip_test.h"

namespace lowscan::test {

// What one run of lowmode gave: its exit status and its two streams.
struct Outcome {
  int status = -1;
  std::string out, err;
  std::string firstError() const {
    const std::vector<std::string> lines = splitLines(err);
    return lines.empty() ? "" : lines[0];
  }
};

class LowmodeRun : public ChipTest {
 protected:
  void SetUp() override {
    ChipTest::SetUp();
    SiS6326Model::Config c = testConfig();
    c.lock = SiS6326Model::Lock::Locked;
    rebuild(c);
    char pattern[] = "/tmp/lowmode-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    where.home = dir;
  }
  void TearDown() override {
    std::system(("rm -rf '" + dir + "'").c_str());
    ChipTest::TearDown();
  }

  // lowmode WORDS..., its keys (--adjust) read from in when given.
  Outcome run(std::vector<std::string> words, FILE* in = nullptr) {
    words.insert(words.begin(), "lowmode");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    CapturedStream out, err;
    tool::LowmodeContext context{out.stream(), err.stream(), where};
    if (in) context.in = in;
    context.keepSimulatedCard = keepCard;
    context.openChip = openChip;
    Outcome o;
    o.status = tool::runLowmode(int(words.size()), argv.data(), context);
    o.out = out.text();
    o.err = err.text();
    return o;
  }

  std::string dir;
  tool::Surroundings where;
  bool keepCard = false;                  // the program's own default: the card kept between runs
  tool::ChipOpener openChip = nullptr;    // as the hardware build opens the chip
};

}  // namespace lowscan::test

#endif
