#include "link/reply_assembly.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "link/dispatch.h"

namespace xdsl {
namespace {

constexpr size_t kHeaderLength = 6;

// The length a frame with this header is collected to, or 0 when the header names no length its
// type has and is not a record.
size_t FrameLengthOf(const std::vector<uint8_t>& header) {
    const size_t payload = (static_cast<size_t>(header[4]) << 8) | header[5];
    switch (header[2]) {
        case FrameHandshake:
            return payload == 1 ? kRequestLength : 0;
        case FrameRecord:
            return kRecordPayloadLength + kFrameOverhead;  // whatever the header says
        case FrameSettings:
            return payload == 1 || payload == kSettingsRecordLength ? payload + kFrameOverhead : 0;
        default:
            return 0;
    }
}

}  // namespace

CReplyAssembler::CReplyAssembler() {
    m_buffer.reserve(kAssemblySize);
}

void CReplyAssembler::FeedSlow(uint8_t byte, std::vector<Reply>& replies) {
    if (m_frameLength != 0) {
        m_buffer.push_back(byte);
        if (m_buffer.size() == kHeaderLength) {
            m_frameLength = FrameLengthOf(m_buffer);
            if (m_frameLength == 0) {
                FallBack(replies);
            }
        } else if (m_buffer.size() == m_frameLength) {
            if (m_buffer[m_frameLength - 2] == 0x0D && byte == kFrameEnd) {
                m_frameLength = 0;
                replies.push_back(m_buffer);
                m_buffer.clear();
            } else {
                FallBack(replies);
            }
        }
        return;
    }
    if (m_buffer.size() >= kAssemblySize) {
        // Full without ">": the contents and this byte are discarded, assembly starts again.
        m_buffer.clear();
        return;
    }
    m_buffer.push_back(byte);
    if (byte == kFrameEnd) {
        replies.push_back(m_buffer);
        m_buffer.clear();
    } else if (m_buffer.size() == 2 && m_buffer[0] == kFrameStart && byte == kFrameFixed) {
        m_frameLength = kHeaderLength;  // a frame: its header is collected next, whatever it holds
    }
}

void CReplyAssembler::FallBack(std::vector<Reply>& replies) {
    m_frameLength = 0;
    auto mark = std::find(m_buffer.begin(), m_buffer.end(), kFrameEnd);
    if (mark == m_buffer.end()) {
        return;  // no ">" yet: the assembly goes on by the text rule, waiting for one
    }
    replies.emplace_back(m_buffer.begin(), mark + 1);
    // At most one frame's bytes; fed again from an empty buffer, as the start of new assemblies.
    Reply rest(mark + 1, m_buffer.end());
    m_buffer.clear();
    for (uint8_t b : rest) {
        Feed(b, replies);
    }
}

void CReplyAssembler::Expire(std::vector<Reply>& replies) {
    // The bytes fed again may start another frame; they came no later, so it is taken as well.
    while (m_frameLength != 0) {
        FallBack(replies);
    }
}

void HandleAssembly(const std::vector<uint8_t>& assembly) {
    if (assembly.empty()) {
        return;
    }
    if (assembly[0] == kFrameStart) {
        RouteFrame(assembly.data(), assembly.size());
        return;
    }
    // Text up to its first zero byte.
    const char* text = reinterpret_cast<const char*>(assembly.data());
    size_t length = strnlen(text, assembly.size());
    DispatchTextReply(std::string(text, length));
}

}  // namespace xdsl
