/*
 * Converts tester settings between entered text, a SettingsValues and the fixed-width bytes of the
 * record. Going out, ParseSettingsInteger turns typed numbers into values, CheckSettings has to
 * pass them first, and EncodeSettingsRecord then lays them out without checking again. Coming in,
 * ApplySettingsFrame merges a received frame into existing values, field by field.
 * SettingsAsStored runs both directions in a row, so that SettingsDifferences can compare like
 * with like. Both directions use the same SettingsField descriptors, whose offsets count from the
 * start of the frame, and the functions keep no state between calls.
 */
#include "link/settings_record.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace xdsl {
namespace {

constexpr std::string_view kBlanks = " \t\n\v\f\r";

// Takes a plain char without a cast; std::isdigit is undefined for the negative values that
// Latin-1 bytes above 0x7F have where char is signed.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text of a received field: its bytes up to the field's end or its first zero byte.
std::string_view FieldText(std::span<const uint8_t> frame, const SettingsField& field) {
    // The field must lie inside the frame, so callers ask Reaches first. Without a zero byte find
    // gives npos, and substr then keeps the full width.
    std::string_view text(reinterpret_cast<const char*>(frame.data() + field.offset), field.width);
    return text.substr(0, text.find('\0'));
}

bool Reaches(std::span<const uint8_t> frame, const SettingsField& field) {
    return field.offset + field.width <= frame.size();
}

// Leading blanks skipped, digits up to the first other character, nothing gives 0. Only for the
// short VPI and VCI fields, whose five digits at most cannot overflow.
int32_t ReceivedNumber(std::string_view text) {
    int32_t value = 0;
    // For an empty or all-blank text find_first_not_of gives npos, which substr would answer with
    // an exception; min turns it into the text's size, so the loop sees nothing and the result is
    // 0.
    for (char c : text.substr(std::min(text.size(), text.find_first_not_of(kBlanks)))) {
        if (!IsDigit(c)) {
            break;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// A part of the LAN address, reduced to its low 8 bits digit by digit so that a part of any
// length stays in range (the low 8 bits of 10v + d depend only on the low 8 bits of v).
uint8_t AddressPart(std::string_view text) {
    unsigned value = 0;
    for (char c : text) {
        if (!IsDigit(c)) {
            break;
        }
        // "300" goes 3, 30, 300 & 0xFF = 44. A part without a leading digit gives 0.
        value = (value * 10 + static_cast<unsigned>(c - '0')) & 0xFFu;
    }
    return static_cast<uint8_t>(value);
}

// Splits the LAN text at its first three dots; false when there are fewer or nothing follows
// the third, so that the address stays as it was.
bool ParseAddress(std::string_view text, std::array<uint8_t, 4>& address) {
    // Parts are collected apart from the result, so a text that fails at a later dot changes
    // nothing. "1.2.3" and "1.2.3." fail; in "1.2.3.4.5" the last part is "4.5", which AddressPart
    // ends at its dot, giving 4.
    std::array<uint8_t, 4> parts{};
    for (size_t i = 0; i < 3; ++i) {
        const size_t dot = text.find('.');
        if (dot == std::string_view::npos) {
            return false;
        }
        parts[i] = AddressPart(text.substr(0, dot));
        text.remove_prefix(dot + 1);
    }
    if (text.empty()) {
        return false;
    }
    parts[3] = AddressPart(text);
    address = parts;
    return true;
}

void PutText(std::array<uint8_t, kSettingsRecordLength>& record, const SettingsField& field, std::string_view text) {
    // Longer text is cut so that it cannot run into the next field; shorter text leaves the blanks
    // that EncodeSettingsRecord filled in beforehand. The record begins 6 bytes into the frame,
    // hence the subtraction from the offset.
    text = text.substr(0, field.width);
    std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(field.offset - 6));
}

void PutByte(std::array<uint8_t, kSettingsRecordLength>& record, const SettingsField& field, uint8_t value) {
    record[field.offset - 6] = value;
}

}  // namespace

std::string_view TrimSettingsText(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Accepts one optional sign directly followed by digits, with blanks only around the whole. Empty
// text, a lone sign, "- 5" and "12a" give nullopt. Numbers too large are clamped, not refused,
// which leaves it to the range checks to reject them.
std::optional<int32_t> ParseSettingsInteger(std::string_view text) {
    text = TrimSettingsText(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // One more than the int32_t maximum, the magnitude of its minimum. Holding the value here at
    // each digit keeps the next multiplication by 10 well inside int64_t, and "-2147483648" still
    // comes out exactly, while "2147483648" becomes 2147483647.
    constexpr int64_t kHeld = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        value = std::min(value * 10 + (c - '0'), kHeld);
    }
    value = negative ? -value : std::min<int64_t>(value, std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(value);
}

std::string IntegerPromptFor(std::string_view field) {
    return std::string(field) + ": " + kIntegerPrompt;
}

bool IsVpiInRange(int32_t vpi) {
    // The unsigned comparison covers both bounds: -1 becomes 4294967295 and fails like any other
    // number that is too large.
    return static_cast<uint32_t>(vpi) <= static_cast<uint32_t>(kVpiMax);
}

bool IsVciInRange(int32_t vci) {
    return static_cast<uint32_t>(vci) <= static_cast<uint32_t>(kVciMax);
}

bool FitsTextField(const SettingsField& field, std::string_view latin1) {
    return latin1.size() <= field.width && std::all_of(latin1.begin(), latin1.end(), [](char c) {
               // The cast keeps Latin-1 letters positive: 0xE9 must arrive as 233, not as -23.
               return IsSettingsTextChar(static_cast<unsigned char>(c));
           });
}

std::string FieldLimitMessage(const SettingsField& field) {
    return std::string(field.name) + ": at most " + std::to_string(field.width) + " printable Latin-1 characters";
}

// Returns the message of the first rule broken, or nullopt when the values may be encoded.
std::optional<std::string> CheckSettings(const SettingsValues& values) {
    if (!IsVpiInRange(values.vpi)) {
        return kVpiRangeMessage;
    }
    if (!IsVciInRange(values.vci)) {
        return kVciRangeMessage;
    }
    const std::string_view user = TrimSettingsText(values.userName);
    const std::string_view password = TrimSettingsText(values.password);
    if (user.empty() || password.empty()) {
        return kUserPasswordMessage;
    }
    // Measured untrimmed because EncodeSettingsRecord writes it untrimmed, so outer blanks count
    // towards the width. User name and password are trimmed in both places.
    if (!FitsTextField(kWanPingField, values.wanPing)) {
        return FieldLimitMessage(kWanPingField);
    }
    if (!FitsTextField(kUserNameField, user)) {
        return FieldLimitMessage(kUserNameField);
    }
    if (!FitsTextField(kPasswordField, password)) {
        return FieldLimitMessage(kPasswordField);
    }
    return std::nullopt;
}

std::array<uint8_t, kSettingsRecordLength> EncodeSettingsRecord(const SettingsValues& values) {
    std::array<uint8_t, kSettingsRecordLength> record;
    // Blanks are the padding of the text fields, so this has to come before the first PutText.
    record.fill(' ');
    char text[32];
    // Numbers are right-aligned: VPI 8 becomes two blanks and "8". ReceivedNumber skips those
    // blanks when the field is read back.
    std::snprintf(text, sizeof text, "%3d", values.vpi);
    PutText(record, kVpiField, text);
    std::snprintf(text, sizeof text, "%5d", values.vci);
    PutText(record, kVciField, text);
    const auto& lan = values.lanPing;
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", lan[0], lan[1], lan[2], lan[3]);
    PutText(record, kLanPingField, text);
    PutText(record, kWanPingField, values.wanPing);
    // Only two codes are written: 1 for LLC and 2 for whatever else the value holds. The mode byte
    // below works the same way.
    PutByte(record, kEncapsulationField, values.encapsulation == EncapsulationLlc ? 1 : 2);
    PutByte(record, kXdslModeField, values.xdslMode == XdslModeAnnexM ? 1 : 2);
    PutText(record, kUserNameField, TrimSettingsText(values.userName));
    PutText(record, kPasswordField, TrimSettingsText(values.password));
    PutByte(record, kProtocolField, static_cast<uint8_t>(values.protocol & 0xFF));
    return record;
}

bool ApplySettingsFrame(std::span<const uint8_t> frame, SettingsValues& values, bool* addressGiven) {
    // Work goes into a copy, so a false return leaves both values and *addressGiven untouched. A
    // frame that ends early updates the fields it covers in full, and the others keep their
    // previous contents.
    SettingsValues next = values;
    bool address = false;
    if (Reaches(frame, kLanPingField)) {
        std::string_view lan = FieldText(frame, kLanPingField);
        if (!lan.empty()) {
            lan = TrimSettingsText(lan);
            // A character other than a digit or dot rejects the whole frame, whereas a blank field
            // or one with too few dots only keeps the old address and reports it as not given.
            if (!std::all_of(lan.begin(), lan.end(), [](char c) { return IsDigit(c) || c == '.'; })) {
                return false;
            }
            address = ParseAddress(lan, next.lanPing);
        }
    }
    if (addressGiven != nullptr) {
        *addressGiven = address;
    }
    if (Reaches(frame, kVpiField)) {
        next.vpi = ReceivedNumber(FieldText(frame, kVpiField));
    }
    if (Reaches(frame, kVciField)) {
        next.vci = ReceivedNumber(FieldText(frame, kVciField));
    }
    if (Reaches(frame, kWanPingField)) {
        next.wanPing = TrimSettingsText(FieldText(frame, kWanPingField));
    }
    if (Reaches(frame, kEncapsulationField)) {
        next.encapsulation = frame[kEncapsulationField.offset] == 1 ? EncapsulationLlc : EncapsulationVcmux;
    }
    if (Reaches(frame, kXdslModeField)) {
        next.xdslMode = frame[kXdslModeField.offset] == 1 ? XdslModeAnnexM : XdslModeOther;
    }
    if (Reaches(frame, kUserNameField)) {
        next.userName = TrimSettingsText(FieldText(frame, kUserNameField));
    }
    if (Reaches(frame, kPasswordField)) {
        next.password = TrimSettingsText(FieldText(frame, kPasswordField));
    }
    if (Reaches(frame, kProtocolField)) {
        // Read as signed: byte 0xFF becomes -1, which EncodeSettingsRecord masks back to 0xFF.
        next.protocol = static_cast<int8_t>(frame[kProtocolField.offset]);
    }
    values = std::move(next);
    return true;
}

// Shows what written values look like after a trip through the record: texts trimmed and cut to
// their fields, encapsulation and mode reduced to their two codes.
SettingsValues SettingsAsStored(const SettingsValues& written) {
    auto frame = BuildSettingsWrite(EncodeSettingsRecord(written));
    SettingsValues stored;
    ApplySettingsFrame(frame, stored);
    // The frame holds the password.
    volatile uint8_t* bytes = frame.data();
    // Written through the volatile pointer because the compiler could otherwise drop stores to a
    // buffer that is not read again.
    for (size_t i = 0; i < frame.size(); ++i) {
        bytes[i] = 0;
    }
    return stored;
}

// Lists the differing fields in the table's order, empty when all agree. The comparison is exact,
// so a user name with a trailing blank differs from its trimmed form; pass entered values through
// SettingsAsStored first.
std::vector<const SettingsField*> SettingsDifferences(const SettingsValues& a, const SettingsValues& b) {
    const std::pair<bool, const SettingsField*> fields[] = {
        {a.vpi != b.vpi, &kVpiField},
        {a.vci != b.vci, &kVciField},
        {a.lanPing != b.lanPing, &kLanPingField},
        {a.wanPing != b.wanPing, &kWanPingField},
        {a.userName != b.userName, &kUserNameField},
        {a.encapsulation != b.encapsulation, &kEncapsulationField},
        {a.xdslMode != b.xdslMode, &kXdslModeField},
        {a.protocol != b.protocol, &kProtocolField},
        {a.password != b.password, &kPasswordField},
    };
    std::vector<const SettingsField*> differing;
    for (const auto& [differs, field] : fields) {
        if (differs) {
            differing.push_back(field);
        }
    }
    return differing;
}

}  // namespace xdsl
