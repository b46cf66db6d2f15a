// The line history's options of xdsltm-cli: where the database is, shared by the history
// subcommands, stats --history and serve --history; and the recording of such a run.
#pragma once

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "history/history_writer.h"
#include "history/line_recorder.h"

namespace xdsl::cli {

// --database FILE: the line history's database, by default the program's own
// ($XDG_DATA_HOME/xdsltm/history.sqlite, else ~/.local/share/xdsltm/history.sqlite).
CLI::Option* AddDatabaseOption(CLI::App& command, std::string& path);

// The line history of a polling run: the writer thread and its recorder, one recording per
// connection. Made after the run's CLinkSession (which blocks the stop signals before any thread
// starts). A database that cannot be written turns recording off with a message on standard error.
class CRunHistory {
  public:
    explicit CRunHistory(const std::string& database);
    CRunHistory(const CRunHistory&) = delete;
    CRunHistory& operator=(const CRunHistory&) = delete;

    CLineRecorder& Recorder() { return *m_recorder; }
    // Ends the recording and stops the writer; false when the database could not be written, which
    // fails the run.
    bool Finish();

  private:
    std::unique_ptr<CHistoryWriter> m_writer;
    std::unique_ptr<CLineRecorder> m_recorder;
};

}  // namespace xdsl::cli
