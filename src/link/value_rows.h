// The rows in which the line's values are shown: the Physical view, the record browser's physical
// page and the printed report list the same quantities, each with its upstream and downstream key
// and its unit.
#pragma once

#include <array>
#include <string_view>

namespace xdsl {

struct ValueRow {
    std::string_view label;
    // The Physical view's shorter label where it has one; empty: `label`.
    std::string_view liveLabel;
    std::string_view upKey;
    std::string_view downKey;
    std::string_view unit;  // empty: the values have no unit

    constexpr std::string_view LiveLabel() const { return liveLabel.empty() ? label : liveLabel; }
};

// The physical layer: the interleaved, fast and attainable rates, attenuation, noise margin and
// output power.
inline constexpr std::array<ValueRow, 6> kPhysicalRows = {{
    {"InterRate", "", "jiaozhi_up", "jiaozhi_dn", "kbps"},
    {"FastRate", "", "kuaisu_up", "kuaisu_dn", "kbps"},
    {"MaxRate", "", "max_up", "max_dn", "kbps"},
    {"Atten", "", "shuaijian_up", "shuaijian_dn", "dB"},
    {"Noise Margin", "Margin", "zaosheng_up", "zaosheng_dn", "dB"},
    {"Output", "Power", "power_up", "power_dn", "dBm"},
}};

// The data statistics, counts without a unit.
inline constexpr std::array<ValueRow, 5> kStatisticsRows = {{
    {"INP", "", "inp_up", "inp_dn", ""},
    {"HEC", "", "hec_up", "hec_dn", ""},
    {"OCD", "", "ocd_up", "ocd_dn", ""},
    {"LCD", "", "lcd_up", "lcd_dn", ""},
    {"DELAY", "", "delay_up", "delay_dn", ""},
}};

}  // namespace xdsl
