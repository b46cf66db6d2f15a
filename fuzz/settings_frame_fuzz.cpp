// Applies arbitrary bytes as a received settings frame, directly and through the settings
// session, and stops on any result the frame's bytes do not give: a field outside the frame that
// changed, a text that is not the trimmed piece of its own field, a number, address part or
// choice other than its bytes make, or a frame that should have been ignored.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "link/settings_record.h"
#include "link/settings_session.h"

namespace {

using xdsl::SettingsField;
using xdsl::SettingsValues;

// Values no frame can produce: negative numbers, untrimmed texts, choices outside 1 and 2, a
// protocol outside the signed byte range.
SettingsValues Sentinel() {
    SettingsValues v;
    v.vpi = -7;
    v.vci = -9;
    v.lanPing = {1, 2, 3, 4};
    v.wanPing = " wan ";
    v.userName = " user ";
    v.password = " password ";
    v.encapsulation = 77;
    v.xdslMode = 88;
    v.protocol = 1000;
    return v;
}

bool Reaches(std::span<const uint8_t> frame, const SettingsField& field) {
    return frame.size() >= field.offset + field.width;
}

std::string_view Field(std::span<const uint8_t> frame, const SettingsField& field) {
    return {reinterpret_cast<const char*>(frame.data()) + field.offset, field.width};
}

std::string_view UpToZero(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && text[n] != '\0') {
        ++n;
    }
    return text.substr(0, n);
}

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Leading digits of `text` as a number; the pieces are at most 15 characters, which fit.
uint64_t LeadingNumber(std::string_view text) {
    uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A received text must be exactly the trimmed piece of its field before any zero byte, and so
// lie inside the field; a field the frame does not reach keeps the old text.
void CheckText(std::span<const uint8_t> frame, const SettingsField& field, const std::string& before,
               const std::string& after) {
    if (!Reaches(frame, field)) {
        Check(after == before);
        return;
    }
    const std::string_view piece = UpToZero(Field(frame, field));
    Check(after == Trimmed(piece));
    Check(after.empty() || piece.find(after) != std::string_view::npos);
}

void CheckApplied(std::span<const uint8_t> frame) {
    const SettingsValues before = Sentinel();
    SettingsValues after = before;
    const bool applied = xdsl::ApplySettingsFrame(frame, after);

    std::array<uint8_t, 4> lan = before.lanPing;
    if (Reaches(frame, xdsl::kLanPingField)) {
        const std::string_view text = Trimmed(UpToZero(Field(frame, xdsl::kLanPingField)));
        const bool clean = std::all_of(text.begin(), text.end(),
                                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
        if (!clean) {
            Check(!applied && after == before);
            return;
        }
        size_t dots[3];
        size_t found = 0;
        for (size_t i = 0; i < text.size() && found < 3; ++i) {
            if (text[i] == '.') {
                dots[found++] = i;
            }
        }
        if (found == 3 && dots[2] + 1 < text.size()) {
            lan[0] = static_cast<uint8_t>(LeadingNumber(text.substr(0, dots[0])) % 256);
            lan[1] = static_cast<uint8_t>(LeadingNumber(text.substr(dots[0] + 1)) % 256);
            lan[2] = static_cast<uint8_t>(LeadingNumber(text.substr(dots[1] + 1)) % 256);
            lan[3] = static_cast<uint8_t>(LeadingNumber(text.substr(dots[2] + 1)) % 256);
        }
    }
    Check(applied);
    Check(after.lanPing == lan);

    const auto number = [&](const SettingsField& field, int32_t old) -> int64_t {
        if (!Reaches(frame, field)) {
            return old;
        }
        std::string_view text = UpToZero(Field(frame, field));
        while (!text.empty() && IsBlank(text.front())) {
            text.remove_prefix(1);
        }
        return static_cast<int64_t>(LeadingNumber(text));
    };
    Check(after.vpi == number(xdsl::kVpiField, before.vpi) && after.vpi <= 999);
    Check(after.vci == number(xdsl::kVciField, before.vci) && after.vci <= 99999);

    CheckText(frame, xdsl::kWanPingField, before.wanPing, after.wanPing);
    CheckText(frame, xdsl::kUserNameField, before.userName, after.userName);
    CheckText(frame, xdsl::kPasswordField, before.password, after.password);

    const auto choice = [&](const SettingsField& field, int32_t old) {
        return Reaches(frame, field) ? (frame[field.offset] == 1 ? 1 : 2) : old;
    };
    Check(after.encapsulation == choice(xdsl::kEncapsulationField, before.encapsulation));
    Check(after.xdslMode == choice(xdsl::kXdslModeField, before.xdslMode));
    const bool hasProtocol = Reaches(frame, xdsl::kProtocolField);
    Check(after.protocol == (hasProtocol ? static_cast<int8_t>(frame[xdsl::kProtocolField.offset]) : before.protocol));
}

// The session applies only settings answers of 90 bytes or more, stops timer 1 for 11-byte ones
// and leaves everything else as it was.
void CheckSession(std::span<const uint8_t> frame) {
    xdsl::CSettingsSession session;
    session.Open();
    const auto request = xdsl::BuildSettingsReadRequest();
    const auto result = session.OnFrame(frame.data(), frame.size());
    const auto pending = session.PendingFrame();
    const bool pendingIsRequest = std::equal(pending.begin(), pending.end(), request.begin(), request.end());

    SettingsValues expected;
    const bool settingsAnswer = frame.size() >= 4 && frame[2] == 3 && frame[3] == 1;
    if (settingsAnswer && frame.size() == 11) {
        Check(result == xdsl::CSettingsSession::TimerStopped && !session.TimerRunning() && pendingIsRequest);
    } else if (settingsAnswer && frame.size() >= 90 && xdsl::ApplySettingsFrame(frame, expected)) {
        Check(result == xdsl::CSettingsSession::Applied && !session.TimerRunning() && pending.empty());
    } else {
        expected = SettingsValues{};
        Check(result == xdsl::CSettingsSession::Ignored && session.TimerRunning() && pendingIsRequest);
    }
    Check(session.Values() == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> frame(data, size);
    CheckApplied(frame);
    CheckSession(frame);
    return 0;
}
