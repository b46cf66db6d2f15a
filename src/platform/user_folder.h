// The user's base folders by the usual desktop rule: the variable when it holds an absolute path,
// else the fallback under HOME, else none.
#pragma once

#include <string>

namespace xdsl {

// `variable` is XDG_DATA_HOME, XDG_CONFIG_HOME or XDG_CACHE_HOME; `underHome` its fallback below
// HOME (".local/share", ".config", ".cache"). Empty when neither gives an absolute path.
std::string UserBaseFolder(const char* variable, const char* underHome);

}  // namespace xdsl
