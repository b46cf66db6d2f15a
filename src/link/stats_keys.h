// The 24 keys of the line values, shared by the statistics parser, the record file and the report.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace xdsl {

inline constexpr std::string_view kKeyStatus = "status";
inline constexpr std::string_view kKeyMode = "mode";

// Every key, in the order the command-line tool prints them.
inline constexpr std::array<std::string_view, 24> kStatsKeys = {
    "status",       "mode",         "jiaozhi_up",  "jiaozhi_dn",  "kuaisu_up", "kuaisu_dn", "max_up",   "max_dn",
    "shuaijian_up", "shuaijian_dn", "zaosheng_up", "zaosheng_dn", "power_up",  "power_dn",  "inp_up",   "inp_dn",
    "hec_up",       "hec_dn",       "ocd_up",      "ocd_dn",      "lcd_up",    "lcd_dn",    "delay_up", "delay_dn",
};

// The 22 numeric keys, each quantity's downstream key before its upstream key.
inline constexpr std::array<std::string_view, 22> kNumericKeys = {
    "jiaozhi_dn",  "jiaozhi_up",  "kuaisu_dn", "kuaisu_up", "max_dn",   "max_up",   "shuaijian_dn", "shuaijian_up",
    "zaosheng_dn", "zaosheng_up", "power_dn",  "power_up",  "inp_dn",   "inp_up",   "hec_dn",       "hec_up",
    "ocd_dn",      "ocd_up",      "lcd_dn",    "lcd_up",    "delay_dn", "delay_up",
};

// The values of the 24 keys in `map`, in the order of kStatsKeys; an absent key gives an empty text.
inline std::array<std::string, kStatsKeys.size()> StatsValuesOf(const std::map<std::string, std::string>& map) {
    std::array<std::string, kStatsKeys.size()> values;
    for (size_t i = 0; i < kStatsKeys.size(); ++i) {
        if (auto it = map.find(std::string(kStatsKeys[i])); it != map.end()) {
            values[i] = it->second;
        }
    }
    return values;
}

}  // namespace xdsl
