// Kept for tools/common until it moves: the settings record is in the
// driver's interface for its tools now.
#include "lowscan/driver.h"
