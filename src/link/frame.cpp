#include "link/frame.h"

#include <algorithm>
#include <new>
#include <vector>

#include "link/link_events.h"
#include "link/link_manager.h"
#include "link/link_messages.h"

namespace xdsl {
namespace {

// Request builders sum bytes 1 to 7 while both checksum bytes are still 0, then store the result
// high byte first at `offset`.
template <size_t N>
void StoreChecksum(std::array<uint8_t, N>& frame, size_t offset) {
    uint16_t checksum = FrameChecksum(frame, 1, 7);
    frame[offset] = static_cast<uint8_t>(checksum >> 8);
    frame[offset + 1] = static_cast<uint8_t>(checksum & 0xFF);
}

}  // namespace

uint16_t FrameChecksum(std::span<const uint8_t> data, size_t start, size_t count) {
    uint16_t sum = 0;
    if (start < data.size()) {
        size_t end = start + std::min(count, data.size() - start);
        for (size_t i = start; i < end; ++i) {
            sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(static_cast<int8_t>(data[i])));
        }
    }
    return static_cast<uint16_t>(0x10000 - sum);
}

std::array<uint8_t, kRequestLength> BuildRequest(uint8_t type, uint8_t operation) {
    std::array<uint8_t, kRequestLength> frame{kFrameStart, kFrameFixed, type, operation, 0x00, 0x01, 0x01};
    StoreChecksum(frame, 7);
    frame[9] = 0x0D;
    frame[10] = kFrameEnd;
    return frame;
}

std::array<uint8_t, kRequestLength> BuildHandshakeRequest() {
    return BuildRequest(FrameHandshake, 1);
}

std::array<uint8_t, kRequestLength> BuildRecordRequest(uint8_t record) {
    return BuildRequest(FrameRecord, record);
}

std::array<uint8_t, kRequestLength> BuildSettingsReadRequest() {
    return BuildRequest(FrameSettings, 1);
}

std::array<uint8_t, kSettingsWriteLength> BuildSettingsWrite(std::span<const uint8_t, kSettingsRecordLength> record) {
    std::array<uint8_t, kSettingsWriteLength> frame{};
    frame[0] = kFrameStart;
    frame[1] = kFrameFixed;
    frame[2] = FrameSettings;
    frame[3] = 2;
    frame[4] = static_cast<uint8_t>(kSettingsRecordLength >> 8);
    frame[5] = static_cast<uint8_t>(kSettingsRecordLength & 0xFF);
    std::copy(record.begin(), record.end(), frame.begin() + 6);
    // Bytes 1 to 7 as in every request: the header and only the first two payload bytes.
    StoreChecksum(frame, 6 + kSettingsRecordLength);
    frame[kSettingsWriteLength - 2] = 0x0D;
    frame[kSettingsWriteLength - 1] = kFrameEnd;
    return frame;
}

void RouteFrame(const uint8_t* frame, size_t length) {
    if (frame == nullptr || length < 3) {
        return;
    }
    CLinkManager* link = CLinkManager::Instance();
    if (link == nullptr) {
        return;
    }
    WindowHandle target = 0;
    switch (frame[2]) {
        case FrameHandshake:
            target = link->GetHandshakeWindow();
            break;
        case FrameRecord:
            target = link->GetDataWindow();
            break;
        case FrameSettings:
            // Only the tester's answer to a settings read (byte 3 = 1) carries a settings record.
            if (length > 3 && frame[3] == 1) {
                target = link->GetDataWindow();
            }
            break;
        default:
            break;
    }
    if (target == 0) {
        return;
    }
    // The window reads a private copy, released as soon as the handler has returned; the assembly
    // buffer stays the receive thread's own.
    std::vector<uint8_t> copy;
    try {
        copy.assign(frame, frame + length);
    } catch (const std::bad_alloc&) {
        return;
    }
    SendLinkFrame(target, copy);
}

}  // namespace xdsl
