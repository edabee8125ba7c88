// The diagnostic log: every line the driver writes to errorlog goes through
// LOWSCAN_LOG. Without a log its arguments are not evaluated, so a getter
// that only feeds a log line touches no port when there is no log.
#ifndef LOWSCAN_ENTRY_LOG_H
#define LOWSCAN_ENTRY_LOG_H

#include <cstdio>

#include "sis6326.h"

#define LOWSCAN_LOG(...)                              \
  do {                                                \
    if (errorlog) std::fprintf(errorlog, __VA_ARGS__); \
  } while (0)

#endif
