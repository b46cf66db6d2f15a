/*
 * Appends the database's fixed subpath to the user's data folder, if there is one.
 */
#include "history/history_path.h"

#include "platform/user_folder.h"

namespace xdsl {

std::string DefaultHistoryPath() {
    const std::string base = UserBaseFolder("XDG_DATA_HOME", ".local/share");
    return base.empty() ? base : base + "/xdsltm/history.sqlite";
}

}  // namespace xdsl
