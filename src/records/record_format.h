// What a record file holds: the section of each record, its 25 keys, how a record frame from the
// tester becomes those keys, and how the bit loading is written and read back.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/file_result.h"
#include "link/stats_keys.h"

namespace xdsl {

class CProfileFile;

inline constexpr int kRecordCount = 50;
inline constexpr size_t kRecordFrameLength = 441;
inline constexpr size_t kRecordTextKeyCount = kStatsKeys.size();
inline constexpr size_t kRecordKeyCount = kRecordTextKeyCount + 1;
inline constexpr size_t kBitLoadingBytes = 256;
inline constexpr std::string_view kChannelBitsKey = "channelbits";

// The keys of a record in the order of an interleaved-path record: the line values' keys, then
// `channelbits`.
inline constexpr std::array<std::string_view, kRecordKeyCount> kRecordKeys = [] {
    std::array<std::string_view, kRecordKeyCount> keys{};
    std::copy(kStatsKeys.begin(), kStatsKeys.end(), keys.begin());
    keys.back() = kChannelBitsKey;
    return keys;
}();

// "Rec %d": the section of record `number`.
std::string RecordSection(int number);

struct RecordEntry {
    std::string_view key;
    std::string value;
};
// The 25 keys of one record in the order they are written: status, mode, the rate pair in use,
// the other rate pair, the other 18 text keys, channelbits.
using RecordEntries = std::array<RecordEntry, kRecordKeyCount>;

// Decodes a record frame of at least 441 bytes (nothing for a shorter one). In the text area
// (bytes 6 to 179) the bytes 0x00, 0x09, 0x0A and 0x0D count as blanks; a field's value is its
// text before the first blank, trimmed, or the whole field when it holds no blank. Byte 436
// chooses the path: 0 the interleaved pair, else the fast pair; the other pair is written "0"
// when the carried downstream rate is not empty, a single blank when it is.
std::optional<RecordEntries> DecodeRecordFrame(std::span<const uint8_t> frame);

// "%d,%d," for each bit-loading byte: its high four bits, then its low four bits.
std::string ChannelBitsValue(std::span<const uint8_t> bitLoading);

// One tone of a `channelbits` value: the text before its comma, and its bit count.
struct ChannelToken {
    std::string_view text;
    uint16_t bits;
};
// Cuts the value at its commas, in order: reading stops where the rest holds no comma or starts
// with one, so an incomplete last token is left out.
std::vector<ChannelToken> SplitChannelBits(std::string_view value);
// The leading integer of a token: leading white space skipped, an optional sign, then decimal
// digits, kept to their low 16 bits (no overflow); 0 when there are no digits.
uint16_t LeadingInteger(std::string_view token);

// Writes the entries into section "Rec <number>" of `file` in their order and saves the file, so
// that the record reaches the disk whole or not at all.
FileResult WriteRecord(CProfileFile& file, int number, const RecordEntries& entries);

}  // namespace xdsl
