/* A host with its own main, on the simulated chip of a non-DOS build. */
#include "sis6326.h"

int main(void) {
  if (detectSiS6326() != 1 || setSiS6326_15KHz() != 1) return 1;
  resetSiS6326_15KHz();
  return 0;
}
