// Kept for tools/common until it moves: the register names are public now.
#include "lowscan/sis.h"
