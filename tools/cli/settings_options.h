// The settings command's --set options: the keys of its output and of --set, the words of the
// radio groups, and what the command line changes, checked before the tester is touched.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/settings_record.h"

namespace xdsl::cli {

// The keys of the output and of --set, in the order they are printed.
enum SettingsKey {
    KeyVpi,
    KeyVci,
    KeyLanPing,
    KeyWanPing,
    KeyUser,
    KeyEncapsulation,
    KeyXdslMode,
    KeyProtocol,
    KeyCount
};
constexpr std::array<std::string_view, KeyCount> kSettingsKeys = {"vpi",  "vci",           "lan_ping",  "wan_ping",
                                                                  "user", "encapsulation", "xdsl_mode", "protocol"};

// The words of a radio group, indexed by value - 1.
struct SettingsChoice {
    SettingsKey key;
    std::vector<std::string_view> words;
    int32_t SettingsValues::*value;
};
inline const std::array<SettingsChoice, 3> kSettingsChoices = {{
    {KeyEncapsulation, {"llc", "vcmux"}, &SettingsValues::encapsulation},
    {KeyXdslMode, {"annex-m", "other"}, &SettingsValues::xdslMode},
    {KeyProtocol, {"pppoa", "bridge", "pppoe"}, &SettingsValues::protocol},
}};

// What the command line changes; each field given at most once.
struct SettingsChanges {
    std::array<bool, KeyCount> given{};
    SettingsValues values;  // the given fields only
    std::optional<std::string> password;

    bool Any() const;
    // The given fields (and the password) into `target`.
    void ApplyTo(SettingsValues& target) const;
};

// Says why on standard error and gives kExitUsage.
int RefuseSetting(const std::string& message);

// One --set KEY=VALUE into `changes`; kExitOk, or kExitUsage with the reason on standard error.
// Neither the value nor a text without "=" is echoed: it might be a password typed by mistake.
int ParseSet(const std::string& argument, SettingsChanges& changes);

}  // namespace xdsl::cli
