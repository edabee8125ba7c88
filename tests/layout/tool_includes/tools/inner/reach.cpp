// Built only in the "relative" case: a tool source that reaches the driver's
// sources by climbing out of its folder, with no include path at all.
#include "../../driver/hw/hw.h"
