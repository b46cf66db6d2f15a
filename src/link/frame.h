// Device frames: the envelope, the 16-bit checksum, the request frames and the routing of a
// received frame to the window that waits for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace xdsl {

// Envelope: 7E 10 type op lenH lenL payload... cH cL 0D 3E, 10 bytes longer than the payload.
inline constexpr uint8_t kFrameStart = 0x7E;
inline constexpr uint8_t kFrameFixed = 0x10;
inline constexpr uint8_t kFrameEnd = 0x3E;
inline constexpr size_t kFrameOverhead = 10;
inline constexpr size_t kRequestLength = 11;
inline constexpr size_t kSettingsRecordLength = 94;
inline constexpr size_t kSettingsWriteLength = kSettingsRecordLength + kFrameOverhead;
inline constexpr size_t kRecordPayloadLength = 431;

enum FrameType : uint8_t { FrameHandshake = 1, FrameRecord = 2, FrameSettings = 3 };

// Two's complement of the sum of `count` bytes from `start`, each taken as a signed 8-bit value.
// Reads nothing outside `data`: bytes beyond its end are not summed.
uint16_t FrameChecksum(std::span<const uint8_t> data, size_t start, size_t count);

// An 11-byte request: 7E 10 type op 00 01 01 cH cL 0D 3E, checksum over bytes 1 to 7.
std::array<uint8_t, kRequestLength> BuildRequest(uint8_t type, uint8_t operation);
std::array<uint8_t, kRequestLength> BuildHandshakeRequest();
// Record request for record 1 to 50.
std::array<uint8_t, kRequestLength> BuildRecordRequest(uint8_t record);
std::array<uint8_t, kRequestLength> BuildSettingsReadRequest();
// The 104-byte settings write around a 94-byte settings record; its checksum covers bytes 1 to 7.
std::array<uint8_t, kSettingsWriteLength> BuildSettingsWrite(std::span<const uint8_t, kSettingsRecordLength> record);

// Runs on the receive thread: hands a private copy of the frame (link/link_events.h) to the
// handshake window (type 1) or the data window (type 2; type 3 with byte 3 equal to 1) and waits
// until it is handled. Other frames, and assemblies shorter than 3 bytes, are dropped.
void RouteFrame(const uint8_t* frame, size_t length);

}  // namespace xdsl
