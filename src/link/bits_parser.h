// Refills the bit table from the tester's bit-allocation reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xdsl {

// The numbers of the tone lines after the "Bit Allocation" header; nothing when the header is
// missing.
std::optional<std::vector<uint16_t>> ParseBitsText(std::string_view text);
// Runs on the receive thread: replaces the link manager's bit table in one step and posts a
// bit-table refresh to the data window; a reply without the header changes nothing.
void ParseBitsReply(std::string text);

}  // namespace xdsl
