#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace xdsltm::sim {

inline constexpr std::uint8_t kFrameStart = 0x7E;
inline constexpr std::uint8_t kFrameFixed = 0x10;
inline constexpr std::uint8_t kFrameCr = 0x0D;
inline constexpr std::uint8_t kEndMark = 0x3E;  // ">" ends every reply and every frame
inline constexpr std::size_t kFrameHeaderSize = 6;
inline constexpr std::size_t kFrameOverhead = 10;  // header, checksum, CR and end mark

inline constexpr std::uint8_t kTypeHandshake = 1;
inline constexpr std::uint8_t kTypeRecord = 2;
inline constexpr std::uint8_t kTypeSettings = 3;

// Two's complement of the 16-bit sum of the bytes taken as signed 8-bit values.
std::uint16_t FrameChecksum(std::span<const std::uint8_t> bytes);

// Checksum a complete frame carries: taken over bytes 1 to 7 with its own two checksum bytes counted as zero.
// The frame must be at least kFrameOverhead bytes long.
std::uint16_t EnvelopeChecksum(std::span<const std::uint8_t> frame);

// Payload length stored at offsets 4-5 of a frame header (big-endian).
std::size_t PayloadLength(std::span<const std::uint8_t> header);

// Complete frame: start mark, 0x10, type, byte 3, length, payload, checksum, CR, end mark.
std::vector<std::uint8_t> BuildFrame(std::uint8_t type, std::uint8_t byte3, std::span<const std::uint8_t> payload);

// True when an end mark occurs anywhere before the last byte, which would cut the frame short at the receiver.
bool HasEarlyEndMark(std::span<const std::uint8_t> frame);

}  // namespace xdsltm::sim
