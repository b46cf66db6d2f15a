#include "history_options.h"

#include "history/history_path.h"

namespace xdsl::cli {

CLI::Option* AddDatabaseOption(CLI::App& command, std::string& path) {
    path = DefaultHistoryPath();
    return command
        .add_option("--database", path,
                    "the line history's database; by default the program's own, "
                    "$XDG_DATA_HOME/xdsltm/history.sqlite (~/.local/share/xdsltm/history.sqlite when XDG_DATA_HOME "
                    "is not set)")
        ->type_name("FILE");
}

}  // namespace xdsl::cli
