#include "history/history_path.h"

#include <cstdlib>

namespace xdsl {

std::string DefaultHistoryPath() {
    std::string base;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        base = dataHome;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    return base + "/xdsltm/history.sqlite";
}

}  // namespace xdsl
