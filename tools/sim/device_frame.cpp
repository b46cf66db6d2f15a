/*
 * Builds byte frames and scans them for a misplaced end mark. BuildFrame writes the header and
 * payload first, then has EnvelopeChecksum pass seven bytes near the front to FrameChecksum, and
 * stores the result high byte first. HasEarlyEndMark is a separate scan over a finished frame.
 */
#include "device_frame.h"

#include <algorithm>

namespace xdsltm::sim {

std::uint16_t FrameChecksum(std::span<const std::uint8_t> bytes) {
    std::uint16_t sum = 0;
    for (const std::uint8_t byte : bytes) {
        // Going through int8_t sign-extends bytes from 0x80 up: a lone 0xFF adds 0xFFFF, so the
        // result is 1.
        sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(static_cast<std::int8_t>(byte)));
    }
    return static_cast<std::uint16_t>(0x10000U - sum);
}

std::uint16_t EnvelopeChecksum(std::span<const std::uint8_t> frame) {
    const std::size_t checksumAt = frame.size() - 4;
    std::uint8_t covered[7] = {};
    for (std::size_t i = 1; i <= 7 && i < frame.size(); ++i) {
        // With an empty payload the checksum sits at offsets 6 and 7, inside the covered range;
        // with two or more payload bytes it lies beyond it.
        const bool isChecksumByte = i == checksumAt || i == checksumAt + 1;
        covered[i - 1] = isChecksumByte ? 0 : frame[i];
    }
    return FrameChecksum(covered);
}

std::size_t PayloadLength(std::span<const std::uint8_t> header) {
    return (static_cast<std::size_t>(header[4]) << 8) | header[5];
}

std::vector<std::uint8_t> BuildFrame(std::uint8_t type, std::uint8_t byte3, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> frame(payload.size() + kFrameOverhead, 0);
    frame[0] = kFrameStart;
    frame[1] = kFrameFixed;
    frame[2] = type;
    frame[3] = byte3;
    frame[4] = static_cast<std::uint8_t>(payload.size() >> 8);
    frame[5] = static_cast<std::uint8_t>(payload.size() & 0xFF);
    std::copy(payload.begin(), payload.end(), frame.begin() + kFrameHeaderSize);
    const std::uint16_t checksum = EnvelopeChecksum(frame);
    const std::size_t checksumAt = frame.size() - 4;
    frame[checksumAt] = static_cast<std::uint8_t>(checksum >> 8);
    frame[checksumAt + 1] = static_cast<std::uint8_t>(checksum & 0xFF);
    frame[checksumAt + 2] = kFrameCr;
    frame[checksumAt + 3] = kEndMark;
    return frame;
}

bool HasEarlyEndMark(std::span<const std::uint8_t> frame) {
    // The empty test comes first because end() - 1 needs at least one byte.
    return !frame.empty() && std::find(frame.begin(), frame.end() - 1, kEndMark) != frame.end() - 1;
}

}  // namespace xdsltm::sim
