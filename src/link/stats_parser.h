// Cuts the tester's line-statistics reply into the named values of the value map.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace xdsl {

// What one statistics reply does to the value map.
struct StatsParseResult {
    enum Outcome {
        Ignored,    // no "Status:" ... "Retrain Reason:": nothing changes, nothing is posted
        Unchanged,  // a line state other than idle or showtime: the map stays, the window is told
        Replaced,   // idle or showtime: the map becomes `values`
    };
    Outcome outcome = Ignored;
    std::map<std::string, std::string> values;
};

// The value text between two labels; `text` then starts at the first label. Empty (and `text`
// unchanged) when a label is missing or the second does not follow the first; empty (with `text`
// moved) when the second label starts inside the first. Pure; any thread.
std::string TextBetween(std::string& text, std::string_view first, std::string_view second);
// Column 1 (before the first space) or 2 (after the last space), trimmed; empty without a space
// and for any other selector. Pure; any thread.
std::string TakeColumn(std::string_view value, int selector);

// The pure part of the parser: what the reply means, without touching the link manager.
StatsParseResult ParseStatsText(std::string text);
// Runs on the receive thread: applies ParseStatsText to the link manager's value map in one step
// and posts a statistics refresh, with the map's change number, to the data window unless the
// reply was ignored.
void ParseStatsReply(std::string text);

}  // namespace xdsl
