// The clock of the link's timed rules: the real one unless a test sets its own.
#pragma once

#include "platform/clock.h"

namespace xdsl {

// Set before the link threads start (tests); nullptr goes back to the real clock.
void SetLinkClock(IClock* clock);
IClock& LinkClock();

}  // namespace xdsl
