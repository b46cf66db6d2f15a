// The settings record: the 94-byte payload of type-3 frames, the same in both directions. Encodes
// the form's values for a write, applies a received record, and holds the checks a Set passes
// first. Text fields are Latin-1 bytes, one byte per character. Plain functions of their
// arguments, callable from any thread; bad input never reads outside the frame it is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/frame.h"

namespace xdsl {

// One field of the record, placed at its frame offset (the record starts at frame byte 6).
struct SettingsField {
    size_t offset;
    size_t width;
    const char* name;  // for the messages that name a field and its limit
};

inline constexpr SettingsField kVpiField{6, 3, "VPI"};
inline constexpr SettingsField kVciField{9, 5, "VCI"};
inline constexpr SettingsField kLanPingField{14, 15, "LAN ping"};
inline constexpr SettingsField kWanPingField{29, 18, "WAN ping"};
inline constexpr SettingsField kEncapsulationField{47, 1, "Encapsulation"};
inline constexpr SettingsField kXdslModeField{48, 1, "xDSL mode"};
inline constexpr SettingsField kUserNameField{49, 25, "User name"};
inline constexpr SettingsField kPasswordField{74, 25, "Password"};
inline constexpr SettingsField kProtocolField{99, 1, "Protocol"};

// A received settings frame shorter than this is not applied.
inline constexpr size_t kSettingsApplyLength = 90;
inline constexpr int32_t kVpiMax = 999;  // the most that fits the three-character field
inline constexpr int32_t kVciMax = 65536;

// What the range check of a Set says, naming the field and the range it applies.
inline constexpr const char* kVpiRangeMessage = "VPI must be a whole number from 0 to 999.";
inline constexpr const char* kVciRangeMessage = "VCI must be a whole number from 0 to 65536.";
inline constexpr const char* kUserPasswordMessage = "Input User Name/Password ";
inline constexpr const char* kIntegerPrompt = "Please enter an integer.";
// "VCI: Please enter an integer.": kIntegerPrompt for the named field (VPI or VCI).
std::string IntegerPromptFor(std::string_view field);

enum SettingsEncapsulation : int32_t { EncapsulationLlc = 1, EncapsulationVcmux = 2 };
enum SettingsXdslMode : int32_t { XdslModeAnnexM = 1, XdslModeOther = 2 };
enum SettingsProtocol : int32_t { ProtocolPppoa = 1, ProtocolBridge = 2, ProtocolPppoe = 3 };

// The values of the settings form, as the settings view holds them. The defaults are those the
// form shows at opening: 0, 0, 0.0.0.0, empty texts, LLC, Annex M, PPPoA. The radio groups set
// the three choices when clicked; a received protocol other than 1 to 3 is held as it came and
// leaves the check marks as they were, so a view copies it back unchanged.
struct SettingsValues {
    int32_t vpi = 0;
    int32_t vci = 0;
    std::array<uint8_t, 4> lanPing{};  // most significant part first
    std::string wanPing;               // Latin-1 bytes, as typed
    std::string userName;              // Latin-1 bytes
    std::string password;              // Latin-1 bytes; goes nowhere but into the write frame
    int32_t encapsulation = EncapsulationLlc;
    int32_t xdslMode = XdslModeAnnexM;
    int32_t protocol = ProtocolPppoa;

    bool operator==(const SettingsValues&) const = default;
};

// Blanks (space, tab, line ends) trimmed at both ends, as the user name, password and received
// texts are.
std::string_view TrimSettingsText(std::string_view text);

// The text of a VPI or VCI box as a number: blanks around it, an optional sign, then digits; a
// number too large for 32 bits is held at the nearest limit, which the range check refuses.
// Empty or any other text gives nothing; the caller then shows IntegerPromptFor and stops.
std::optional<int32_t> ParseSettingsInteger(std::string_view text);

bool IsVpiInRange(int32_t vpi);  // 0 to 999
bool IsVciInRange(int32_t vci);  // 0 to 65536

// A character the text fields accept: printable Latin-1 (no control characters, nothing above
// U+00FF). The view's edits refuse any other; together with the field width this is the limit.
constexpr bool IsSettingsTextChar(char32_t c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF);
}
// True when `latin1` fits `field`: at most its width, every byte a settings text character.
bool FitsTextField(const SettingsField& field, std::string_view latin1);
// "User name: at most 25 printable Latin-1 characters", for a text that does not fit its field.
std::string FieldLimitMessage(const SettingsField& field);

// The checks of a Set in their order: VPI in range (kVpiRangeMessage), VCI in range
// (kVciRangeMessage), user name and
// password not empty once trimmed (kUserPasswordMessage), then WAN ping, user name and password
// within their fields (FieldLimitMessage). Returns the message of the first that fails.
std::optional<std::string> CheckSettings(const SettingsValues& values);

// The record of a write: spaces everywhere, VPI "%3d", VCI "%5d", LAN ping "%d.%d.%d.%d", the
// WAN ping as typed, encapsulation and xDSL mode (1 when held as 1, else 2), user name and
// password trimmed, the protocol's low byte. For values that passed CheckSettings; a text that is
// too long anyway is cut at its field's end and never runs into the next field.
std::array<uint8_t, kSettingsRecordLength> EncodeSettingsRecord(const SettingsValues& values);

// Applies the record of a received settings frame (`frame` from its start mark) to `values`.
// Each field wholly inside the frame is applied; a field the frame does not reach keeps its
// value. Text fields end at their first zero byte. Returns false, changing nothing, when the LAN
// ping text holds a character other than a digit or "." (the tester's answer is not trusted).
// `addressGiven`, when given, tells whether the LAN text was a whole address and so was applied.
bool ApplySettingsFrame(std::span<const uint8_t> frame, SettingsValues& values, bool* addressGiven = nullptr);

// What a read gives back after `written` went out: the record as the tester stores it, applied
// as a received one (texts trimmed, choices reduced, the protocol's low byte). A read-back is
// compared with this, not with the values as typed.
SettingsValues SettingsAsStored(const SettingsValues& written);

// The fields in which two sets of settings differ, in the order VPI, VCI, LAN ping, WAN ping,
// user name, encapsulation, xDSL mode, protocol, password. Each entry names a field, never its
// value, so the password may be among them.
std::vector<const SettingsField*> SettingsDifferences(const SettingsValues& a, const SettingsValues& b);

}  // namespace xdsl
