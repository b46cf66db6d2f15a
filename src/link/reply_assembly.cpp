#include "link/reply_assembly.h"

#include <cstring>
#include <string>

#include "link/dispatch.h"
#include "link/frame.h"

namespace xdsl {

CReplyAssembler::CReplyAssembler() {
    m_buffer.reserve(kAssemblySize);
}

std::optional<std::vector<uint8_t>> CReplyAssembler::Feed(uint8_t byte) {
    if (m_buffer.size() >= kAssemblySize) {
        // Full without ">": the contents and this byte are discarded, assembly starts again.
        m_buffer.clear();
        return std::nullopt;
    }
    m_buffer.push_back(byte);
    if (byte != kFrameEnd) {
        return std::nullopt;
    }
    std::vector<uint8_t> reply(m_buffer);
    m_buffer.clear();
    return reply;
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
