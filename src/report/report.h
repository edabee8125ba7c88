// The timing report written to the diagnostic log, and the four tuning changes.
#ifndef LOWSCAN_REPORT_REPORT_H
#define LOWSCAN_REPORT_REPORT_H

#include "clock/clock.h"

namespace lowscan {

void sis6326info();
void PrintCLK(const ClockInfo* info);

}  // namespace lowscan

#endif
