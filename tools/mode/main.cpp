// lowmode on the driver's own platform: the real chip on DOS, the simulated
// one in a build for the host (lowmode-hw adds the Linux hardware opt-in).
#include "lowscan/program.h"
#include "mode/lowmode.h"

int main(int argc, char** argv) {
  lowscan::tool::LowmodeContext context;
  context.where = lowscan::tool::surroundingsOf(argc > 0 ? argv[0] : nullptr);
  // On the simulated chip the cabinet's card lives in a file between runs.
  context.keepSimulatedCard = true;
  return lowscan::finishStandardOutput("lowmode", lowscan::tool::runLowmode(argc, argv, context));
}
