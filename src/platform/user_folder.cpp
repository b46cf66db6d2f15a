/*
 * Reads the environment afresh on each call; an empty or relative value counts as unset, and the
 * folder itself is not checked or created.
 */
#include "platform/user_folder.h"

#include <cstdlib>

namespace xdsl {

std::string UserBaseFolder(const char* variable, const char* underHome) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        return value;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::string(home) + "/" + underHome;
    }
    return {};
}

}  // namespace xdsl
