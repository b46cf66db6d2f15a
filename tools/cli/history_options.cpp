/*
 * Gives subcommands one shared database option and runs a polling run's history writer and
 * recorder as a pair.
 */
#include "history_options.h"

#include <cstdio>

#include "history/history_path.h"

namespace xdsl::cli {

CLI::Option* AddDatabaseOption(CLI::App& command, std::string& path) {
    // Set before the option is bound, so this default stands when --database is absent.
    path = DefaultHistoryPath();
    return command
        .add_option("--database", path,
                    "the line history's database; by default the program's own, "
                    "$XDG_DATA_HOME/xdsltm/history.sqlite (~/.local/share/xdsltm/history.sqlite when XDG_DATA_HOME "
                    "is not set)")
        ->type_name("FILE");
}

CRunHistory::CRunHistory(const std::string& database) {
    CHistoryWriter::Options store;
    store.path = database;
    m_writer = std::make_unique<CHistoryWriter>(store, [](const std::string& reason) {
        std::fprintf(stderr, "xdsltm-cli: line history recording is off: %s\n", reason.c_str());
    });
    m_recorder = std::make_unique<CLineRecorder>(*m_writer);
}

bool CRunHistory::Finish() {
    // The recorder was built on the writer, so it ends first; Recorder() must not be called
    // afterwards.
    m_recorder.reset();
    m_writer->Stop();
    return m_writer->Working();
}

}  // namespace xdsl::cli
