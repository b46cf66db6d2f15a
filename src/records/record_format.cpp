/*
 * Turns a tester's binary record frame into key and value texts, and stores them as one section of
 * a profile file. Decoding copies the text area, makes its blanks uniform and cuts fields out by
 * fixed offsets, while the bit loading is rendered from the raw bytes. Splitting a channel value
 * and reading its integers go the other way, from stored text to numbers. The functions keep no
 * state between calls.
 */
#include "records/record_format.h"

#include <cerrno>

#include "records/profile_file.h"

namespace xdsl {
namespace {

constexpr size_t kTextAreaBegin = 6;
constexpr size_t kTextAreaEnd = 180;
constexpr size_t kBitLoadingOffset = 180;
constexpr size_t kPathFlagOffset = 436;

// Where a text field lies in the frame. The offset counts from the frame's first byte, and the
// field must lie inside the text area: the last one, 172 plus 8, ends exactly at 180.
struct Field {
    std::string_view key;
    size_t offset;
    size_t width;
};

constexpr Field kStatus{"status", 6, 10};
constexpr Field kMode{"mode", 25, 13};
// The rates have offsets but no fixed keys, because the path flag decides which pair of names they
// get.
constexpr size_t kRateUpOffset = 38;
constexpr size_t kRateDnOffset = 43;
constexpr size_t kRateWidth = 5;
// The 18 text fields after the rate pairs, in the order they are written.
constexpr std::array<Field, 18> kOtherFields = {{
    {"max_up", 48, 5},
    {"max_dn", 53, 5},
    {"shuaijian_up", 58, 7},
    {"shuaijian_dn", 65, 7},
    {"zaosheng_up", 72, 7},
    {"zaosheng_dn", 79, 7},
    {"power_up", 86, 7},
    {"power_dn", 93, 7},
    {"inp_up", 100, 8},
    {"inp_dn", 108, 8},
    {"hec_up", 116, 8},
    {"hec_dn", 124, 8},
    {"ocd_up", 132, 8},
    {"ocd_dn", 140, 8},
    {"lcd_up", 148, 8},
    {"lcd_dn", 156, 8},
    {"delay_up", 164, 8},
    {"delay_dn", 172, 8},
}};

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view TrimWhiteSpace(std::string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// `text` is the frame's text area with its blanks already made spaces.
std::string FieldValue(std::string_view text, size_t offset, size_t width) {
    // The text starts at frame byte 6, so offset 6 reads from 0 and offset 172 reads from 166.
    std::string_view field = text.substr(offset - kTextAreaBegin, width);
    size_t blank = field.find(' ');
    if (blank == std::string_view::npos) {
        return std::string(field);
    }
    // A field that starts with a blank gives an empty value, whatever follows. Only vertical tabs
    // and form feeds are left for the trim to remove, since the cut was made at the first space.
    return std::string(TrimWhiteSpace(field.substr(0, blank)));
}

}  // namespace

std::string RecordSection(int number) {
    return "Rec " + std::to_string(number);
}

std::optional<RecordEntries> DecodeRecordFrame(std::span<const uint8_t> frame) {
    // This one test covers every fixed offset below. Bytes beyond the record length are ignored.
    if (frame.size() < kRecordFrameLength) {
        return std::nullopt;
    }
    // A copy, so that blanks can be replaced while the caller's frame stays as it is.
    std::string text(reinterpret_cast<const char*>(frame.data()) + kTextAreaBegin, kTextAreaEnd - kTextAreaBegin);
    for (char& c : text) {
        if (c == '\0' || c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }

    const bool fast = frame[kPathFlagOffset] != 0;
    const std::string_view carriedUp = fast ? "kuaisu_up" : "jiaozhi_up";
    const std::string_view carriedDn = fast ? "kuaisu_dn" : "jiaozhi_dn";
    const std::string_view otherUp = fast ? "jiaozhi_up" : "kuaisu_up";
    const std::string_view otherDn = fast ? "jiaozhi_dn" : "kuaisu_dn";
    std::string rateDn = FieldValue(text, kRateDnOffset, kRateWidth);
    // Decided before rateDn is moved into its entry below. The downstream rate alone sets both
    // values of the other pair; the upstream rate has no say.
    const std::string other = TrimWhiteSpace(rateDn).empty() ? " " : "0";

    RecordEntries entries;
    size_t next = 0;
    entries[next++] = {kStatus.key, FieldValue(text, kStatus.offset, kStatus.width)};
    entries[next++] = {kMode.key, FieldValue(text, kMode.offset, kMode.width)};
    entries[next++] = {carriedUp, FieldValue(text, kRateUpOffset, kRateWidth)};
    entries[next++] = {carriedDn, std::move(rateDn)};
    entries[next++] = {otherUp, other};
    entries[next++] = {otherDn, other};
    for (const Field& field : kOtherFields) {
        entries[next++] = {field.key, FieldValue(text, field.offset, field.width)};
    }
    // Six entries above and 18 from the table leave next at 24, the last index.
    entries[next] = {kChannelBitsKey, ChannelBitsValue(frame.subspan(kBitLoadingOffset, kBitLoadingBytes))};
    return entries;
}

std::string ChannelBitsValue(std::span<const uint8_t> bitLoading) {
    std::string value;
    // A byte gives at most six characters, as in "15,15,", so 256 bytes need up to 1536.
    value.reserve(bitLoading.size() * 6);
    for (uint8_t byte : bitLoading) {
        // Byte 0xA3 becomes "10,3,". The comma after each number, the last included, is what
        // SplitChannelBits needs to accept a token.
        value += std::to_string(byte >> 4);
        value += ',';
        value += std::to_string(byte & 0x0F);
        value += ',';
    }
    return value;
}

std::vector<ChannelToken> SplitChannelBits(std::string_view value) {
    std::vector<ChannelToken> tokens;
    while (!value.empty()) {
        size_t comma = value.find(',');
        // "2,3,,4," gives 2 and 3 and stops at the empty token; "2,3" gives only 2.
        if (comma == std::string_view::npos || comma == 0) {
            break;
        }
        std::string_view token = value.substr(0, comma);
        // The token's text is a view into the value, which must outlive the returned list.
        tokens.push_back(ChannelToken{token, LeadingInteger(token)});
        value.remove_prefix(comma + 1);
    }
    return tokens;
}

uint16_t LeadingInteger(std::string_view token) {
    size_t i = 0;
    while (i < token.size() && IsWhiteSpace(token[i])) {
        ++i;
    }
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    uint16_t number = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        // The cast keeps the low 16 bits at each digit, so "65537" gives 1 however long the number
        // grows.
        number = static_cast<uint16_t>(number * 10u + static_cast<unsigned>(token[i] - '0'));
    }
    // Negation wraps within 16 bits too: "-1" gives 65535.
    return negative ? static_cast<uint16_t>(0u - number) : number;
}

FileResult WriteRecord(CProfileFile& file, int number, const RecordEntries& entries) {
    const std::string section = RecordSection(number);
    for (const RecordEntry& entry : entries) {
        // Returning here skips Save, but entries already handed to Write are not taken back from
        // `file`.
        if (!file.Write(section, entry.key, entry.value)) {
            return FileResult{file.Path(), EINVAL};  // a value that cannot stand on one line
        }
    }
    return file.Save();
}

}  // namespace xdsl
