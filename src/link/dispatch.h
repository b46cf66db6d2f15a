// What a console text reply is: statistics, bit allocation, the keep-alive answer, or nothing.
#pragma once

#include <string>

namespace xdsl {

// Runs on the receive thread. Statistics replies go to the statistics parser, bit-allocation
// replies to the bit parser; the keep-alive answer ("not found") tells the keep-alive thread when
// it came (WM_LINK_ALIVE) and marks the tester ready if the link is connected. Anything else is
// dropped. The marks are searched case-sensitively, in that order.
void DispatchTextReply(const std::string& text);

}  // namespace xdsl
