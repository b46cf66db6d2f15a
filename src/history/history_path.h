// Where the line history lives: $XDG_DATA_HOME/xdsltm/history.sqlite, or
// ~/.local/share/xdsltm/history.sqlite when the variable is unset, empty or not an absolute path.
#pragma once

#include <string>

namespace xdsl {

// The database path from the environment; empty when neither XDG_DATA_HOME nor HOME gives one.
std::string DefaultHistoryPath();

}  // namespace xdsl
