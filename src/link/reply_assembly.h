// Received bytes into replies: console text up to ">", device frames by their length, and what
// each reply is handed to.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/frame.h"

namespace xdsl {

inline constexpr size_t kAssemblySize = 10240;
// A frame whose bytes stop coming for this long, on the link clock, is taken by the text rule.
inline constexpr std::chrono::milliseconds kFrameSilence{200};

// Collects received bytes into replies, in a 10240-byte buffer. Owned by the receive thread.
//
// Text rule: a reply ends at its first ">"; a full buffer without ">" is discarded together with
// the byte that found it full. An assembly that starts with 7E 10 is a device frame: its six header
// bytes are collected whatever they hold, and when the length at bytes 4-5 is one the frame's type
// has (type 1: 1; type 2: 431; type 3: 1 or 94; a type-2 frame with another length is tried at the
// record's 441 bytes), exactly 10 + length bytes are collected, so that ">" inside its payload or
// checksum does not cut it. A frame so collected that ends in 0D 3E is one reply. Any other header,
// another ending, or silence (Expire) before the count is reached hands the bytes so far to the text
// rule: the reply ends at their first ">" and the bytes after it are fed again.
class CReplyAssembler {
  public:
    using Reply = std::vector<uint8_t>;

    CReplyAssembler();
    // Adds one byte; appends the replies it completes (usually none or one) to `replies`.
    void Feed(uint8_t byte, std::vector<Reply>& replies) {
        if (m_frameLength == 0 && byte != kFrameEnd && m_buffer.size() >= 2 && m_buffer.size() < kAssemblySize) {
            m_buffer.push_back(byte);  // inside console text: the common case, kept inline
            return;
        }
        FeedSlow(byte, replies);
    }
    // True while a frame is being counted: the caller calls Expire once no byte has come for
    // kFrameSilence.
    bool CountingFrame() const { return m_frameLength != 0; }
    // No more bytes are coming for the frame being counted: the text rule takes what was collected.
    void Expire(std::vector<Reply>& replies);

  private:
    void FeedSlow(uint8_t byte, std::vector<Reply>& replies);
    // Hands the collected bytes to the text rule (see the class comment).
    void FallBack(std::vector<Reply>& replies);

    std::vector<uint8_t> m_buffer;  // the reply so far, at most kAssemblySize bytes
    size_t m_frameLength = 0;       // 0: text rule; else the length the frame is collected to
};

// Hands one complete assembly on, on the receive thread: frames (first byte "~") to RouteFrame,
// text (up to its first zero byte) to DispatchTextReply.
void HandleAssembly(const std::vector<uint8_t>& assembly);

}  // namespace xdsl
