// Received bytes into replies: everything up to and including ">", and what each reply is handed to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace xdsl {

inline constexpr size_t kAssemblySize = 10240;

// Collects received bytes up to ">" into one reply, in a 10240-byte buffer; a full buffer without
// ">" is discarded together with the byte that found it full. Owned by the receive thread.
class CReplyAssembler {
  public:
    CReplyAssembler();
    // Adds one byte; returns the complete reply (closing ">" included) when this byte ended it.
    std::optional<std::vector<uint8_t>> Feed(uint8_t byte);

  private:
    std::vector<uint8_t> m_buffer;  // the reply so far, at most kAssemblySize bytes
};

// Hands one complete assembly on, on the receive thread: frames (first byte "~") to RouteFrame,
// text (up to its first zero byte) to DispatchTextReply.
void HandleAssembly(const std::vector<uint8_t>& assembly);

}  // namespace xdsl
