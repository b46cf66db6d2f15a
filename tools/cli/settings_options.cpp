/*
 * Turns --set arguments into a set of pending changes and lays those changes over a full set of
 * settings. Run calls ParseSet for each argument on one SettingsChanges, which notes the keys seen
 * in given and their parsed values in values. ApplyTo then copies only the marked fields, first
 * onto a probe to check them before connecting, later onto the settings read from the tester.
 * Refusals here go through RefuseSetting, and its exit code travels back to the caller.
 */
#include "settings_options.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "exit_codes.h"
#include "link/latin1_text.h"

namespace xdsl::cli {
namespace {

// "a.b.c.d", each part 0 to 255 in one to three digits.
std::optional<std::array<uint8_t, 4>> ParseAddress(std::string_view text) {
    std::array<uint8_t, 4> address{};
    for (size_t i = 0; i < address.size(); ++i) {
        // The last part takes all that is left, so in "1.2.3.4.5" it is "4.5", whose dot fails the
        // digit test.
        const size_t end = i < 3 ? text.find('.') : text.size();
        const std::string_view part = text.substr(0, end);
        // A missing dot gives npos. The tests for emptiness, length and digits also keep std::stoi
        // from throwing; "256" passes them and is refused by the range check.
        if (end == std::string_view::npos || part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        const int value = std::stoi(std::string(part));
        if (value > 255) {
            return std::nullopt;
        }
        address[i] = static_cast<uint8_t>(value);
        // After the last part end + 1 is one past the text's size, and remove_prefix must not go
        // beyond it.
        text.remove_prefix(std::min(text.size(), end + 1));
    }
    return address;
}

}  // namespace

bool SettingsChanges::Any() const {
    // A password that is present counts as a change even when it is an empty string.
    return password || std::find(given.begin(), given.end(), true) != given.end();
}

void SettingsChanges::ApplyTo(SettingsValues& target) const {
    if (given[KeyVpi]) {
        target.vpi = values.vpi;
    }
    if (given[KeyVci]) {
        target.vci = values.vci;
    }
    if (given[KeyLanPing]) {
        target.lanPing = values.lanPing;
    }
    if (given[KeyWanPing]) {
        target.wanPing = values.wanPing;
    }
    if (given[KeyUser]) {
        target.userName = values.userName;
    }
    for (const SettingsChoice& choice : kSettingsChoices) {
        if (given[choice.key]) {
            target.*choice.value = values.*choice.value;
        }
    }
    if (password) {
        target.password = *password;
    }
}

int RefuseSetting(const std::string& message) {
    std::fprintf(stderr, "xdsltm-cli: %s\n", message.c_str());
    return kExitUsage;
}

int ParseSet(const std::string& argument, SettingsChanges& changes) {
    // Splitting at the first "=" lets a value hold more of them: "user=a=b" sets the user to
    // "a=b".
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) {
        return RefuseSetting("--set needs KEY=VALUE");
    }
    const std::string key = argument.substr(0, equals);
    const std::string_view value = std::string_view(argument).substr(equals + 1);
    if (key == "password") {
        return RefuseSetting(
            "the password is never given on the command line: use --password-file FILE or --password-stdin");
    }
    const auto found = std::find(kSettingsKeys.begin(), kSettingsKeys.end(), key);
    if (found == kSettingsKeys.end()) {
        return RefuseSetting("--set: unknown key '" + key +
                             "' (keys: vpi, vci, lan_ping, wan_ping, user, encapsulation, xdsl_mode, protocol)");
    }
    // The position in kSettingsKeys is the enum value, so both lists must keep the same order.
    const SettingsKey k = static_cast<SettingsKey>(found - kSettingsKeys.begin());
    if (changes.given[k]) {
        return RefuseSetting("--set: " + key + " given twice");
    }
    // Marked before the value is parsed: after a refusal the mark stays without a value, so the
    // caller must drop the changes, as Run does by returning.
    changes.given[k] = true;
    SettingsValues& v = changes.values;
    switch (k) {
        case KeyVpi:
        case KeyVci: {
            const std::optional<int32_t> number = ParseSettingsInteger(value);
            if (!number) {
                return RefuseSetting(IntegerPromptFor(k == KeyVpi ? "VPI" : "VCI"));
            }
            (k == KeyVpi ? v.vpi : v.vci) = *number;
            return kExitOk;
        }
        case KeyLanPing: {
            const auto address = ParseAddress(value);
            if (!address) {
                return RefuseSetting("lan_ping: an address a.b.c.d with each part from 0 to 255");
            }
            v.lanPing = *address;
            return kExitOk;
        }
        case KeyWanPing:
        case KeyUser: {
            // Length is not tested here; Run passes the values to CheckSettings before it
            // connects.
            const std::optional<std::string> latin1 = Latin1FromUtf8(value);
            const SettingsField& field = k == KeyWanPing ? kWanPingField : kUserNameField;
            if (!latin1) {
                return RefuseSetting(FieldLimitMessage(field));
            }
            (k == KeyWanPing ? v.wanPing : v.userName) = *latin1;
            return kExitOk;
        }
        default:
            break;
    }
    for (const SettingsChoice& choice : kSettingsChoices) {
        if (choice.key != k) {
            continue;
        }
        const auto word = std::find(choice.words.begin(), choice.words.end(), value);
        if (word == choice.words.end()) {
            std::string words;
            for (std::string_view w : choice.words) {
                words.append(words.empty() ? "" : ", ").append(w);
            }
            return RefuseSetting(key + ": one of " + words);
        }
        // Values count from 1: "bridge" has index 1 in the protocol words and is stored as 2.
        // Format subtracts 1 to get the word back.
        v.*choice.value = static_cast<int32_t>(word - choice.words.begin()) + 1;
    }
    return kExitOk;
}

}  // namespace xdsl::cli
