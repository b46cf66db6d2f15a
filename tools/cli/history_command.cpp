// xdsltm-cli history: the line history the program and stats --history keep, for scripts.
//   history list                               one recording a line, tab-separated: id, start, end,
//                                               port, samples
//   history export --recording ID --csv FILE   the recording's samples as CSV
//   history bits --recording ID --csv FILE     the recording's bit tables as CSV
//   history prune --older-than DAYS            deletes what is older, returns the space
// Times are ISO 8601 in local time with the offset; CSV is RFC 4180 in UTF-8 (history_csv.h).
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "checked_output.h"
#include "exit_codes.h"
#include "fileio/atomic_file.h"
#include "history/history_csv.h"
#include "history/history_store.h"
#include "history/line_recorder.h"
#include "history_options.h"
#include "options.h"
#include "subcommand.h"
#include "terminal_text.h"

namespace xdsl::cli {
namespace {

struct HistoryOptions {
    std::string database;
    long recording = 0;
    std::string csv;
    long olderThanDays = 0;
    std::string header = "keys";
};

constexpr int64_t kDayMs = 86400000;

// The database for reading, opened read-only; nullptr with the reason on standard error. A
// database that is not there yet is `missing` (no message); any other reason the file cannot be
// reached (a folder the user may not enter) is said as the system says it.
std::unique_ptr<CHistoryStore> OpenHistory(const std::string& path, bool& missing) {
    struct stat info {};
    missing = !path.empty() && ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
    if (missing) {
        return nullptr;
    }
    std::string error;
    auto store = CHistoryStore::Open(path, false, error);
    if (!store) {
        std::fprintf(stderr, "xdsltm-cli: cannot read the line history: %s\n", error.c_str());
    }
    return store;
}

int List(const HistoryOptions& options) {
    bool missing = false;
    auto store = OpenHistory(options.database, missing);
    if (missing) {
        std::fprintf(stderr, "xdsltm-cli: nothing recorded yet: %s does not exist\n", options.database.c_str());
        return kExitOk;
    }
    if (!store) {
        return kExitFailed;
    }
    std::optional<std::vector<RecordingInfo>> recordings = store->ListRecordings();
    if (!recordings) {
        std::fprintf(stderr, "xdsltm-cli: cannot read the line history: %s\n", store->Error().c_str());
        return kExitFailed;
    }
    std::string text;
    for (const RecordingInfo& recording : *recordings) {
        text.append(std::to_string(recording.id))
            .append("\t")
            .append(FormatLocalTime(recording.startMs))
            .append("\t")
            .append(FormatLocalTime(recording.endMs))
            .append("\t")
            .append(TerminalText(recording.port))
            .append("\t")
            .append(std::to_string(recording.samples))
            .append("\n");
    }
    return Out().Write(text) && Out().Flush() ? kExitOk : kExitFailed;
}

// Where a CSV goes: the file named, replaced whole (nothing of it is left when the export fails),
// or standard output for "-". Bytes come in pieces and go on in blocks, so that a recording of
// any length takes the same memory.
class CCsvTarget {
  public:
    explicit CCsvTarget(const std::string& target) : m_stdout(target == "-") {
        if (!m_stdout) {
            m_opened = m_file.Open(target);
        }
    }
    // False, with the reason on standard error, when the file cannot be made.
    bool Ready() const {
        if (!m_stdout && !m_opened.Ok()) {
            std::fprintf(stderr, "xdsltm-cli: cannot write %s\n", m_opened.Describe().c_str());
            return false;
        }
        return true;
    }
    // Holds the bytes of `block` and passes them on once there are enough; false on a failure.
    bool Take(std::string& block) {
        if (block.size() < kBlock) {
            return true;
        }
        return Pass(block);
    }
    // Passes on what is held and puts the file in place (or names the first failure, leaving the
    // old file as it was); the exit status.
    int Finish(std::string& block) {
        Pass(block);
        if (m_stdout) {
            return m_ok && Out().Flush() ? kExitOk : kExitFailed;
        }
        FileResult written = m_file.Commit();
        if (!written.Ok()) {
            std::fprintf(stderr, "xdsltm-cli: cannot write %s\n", written.Describe().c_str());
            return kExitFailed;
        }
        return kExitOk;
    }
    // Drops what was written: the file stays as it was.
    void Abandon() { m_file.Discard(); }

  private:
    static constexpr size_t kBlock = 1 << 16;

    bool Pass(std::string& block) {
        m_ok = m_ok && (m_stdout ? Out().Write(block) : m_file.Write(block));
        block.clear();
        return m_ok;
    }

    bool m_stdout;
    bool m_ok = true;
    CAtomicFileWriter m_file;
    FileResult m_opened;
};

int Export(const HistoryOptions& options, bool bits) {
    bool missing = false;
    auto store = OpenHistory(options.database, missing);
    if (!store) {
        if (missing) {
            std::fprintf(stderr, "xdsltm-cli: no recording %ld: %s does not exist\n", options.recording,
                         options.database.c_str());
        }
        return kExitFailed;
    }
    if (!store->FindRecording(options.recording)) {
        if (store->ErrorCode() != 0) {
            std::fprintf(stderr, "xdsltm-cli: cannot read the line history: %s\n", store->Error().c_str());
        } else {
            std::fprintf(stderr, "xdsltm-cli: no recording %ld in %s (history list shows them)\n", options.recording,
                         options.database.c_str());
        }
        return kExitFailed;
    }
    std::optional<size_t> tones = bits ? store->LongestBitTable(options.recording) : std::optional<size_t>(0);
    if (!tones) {
        std::fprintf(stderr, "xdsltm-cli: cannot read the line history: %s\n", store->Error().c_str());
        return kExitFailed;
    }
    CCsvTarget target(options.csv);
    if (!target.Ready()) {
        return kExitFailed;
    }
    std::string block = bits ? BitsCsvHeader(*tones)
                             : SamplesCsvHeader(options.header == "labels" ? CsvHeader::Labels : CsvHeader::Keys);
    bool read = false;
    if (bits) {
        read = store->ForEachBitTable(options.recording, [&](const BitTable& table) {
            AppendBitsCsvRow(table, *tones, block);
            return target.Take(block);
        });
    } else {
        // A CSV file keeps the tester's bytes; on standard output control characters show as "?".
        CSamplesCsvRows rows({.printable = options.csv == "-"});
        read = store->ForEachSample(options.recording, [&](const LineSample& sample) {
            rows.Append(sample, block);
            return target.Take(block);
        });
    }
    if (!read) {
        target.Abandon();
        std::fprintf(stderr, "xdsltm-cli: cannot read the line history: %s\n", store->Error().c_str());
        return kExitFailed;
    }
    return target.Finish(block);
}

int Prune(const HistoryOptions& options) {
    struct stat info {};
    if (!options.database.empty() && ::stat(options.database.c_str(), &info) != 0 && errno == ENOENT) {
        // Nothing recorded: nothing to remove, and no database is made for it.
        return Out().Write("removed_samples=0 removed_recordings=0\n") && Out().Flush() ? kExitOk : kExitFailed;
    }
    std::string error;
    auto store = CHistoryStore::Open(options.database, true, error);
    if (!store) {
        std::fprintf(stderr, "xdsltm-cli: cannot prune the line history: %s\n", error.c_str());
        return kExitFailed;
    }
    const int64_t cutoff = SystemUtcMs() - options.olderThanDays * kDayMs;
    std::optional<CHistoryStore::PruneResult> pruned = store->Prune(cutoff);
    if (!pruned) {
        if (store->Locked()) {
            std::fprintf(stderr,
                         "xdsltm-cli: cannot prune the line history: %s is locked by another program; try again "
                         "later\n",
                         options.database.c_str());
        } else {
            std::fprintf(stderr, "xdsltm-cli: cannot prune the line history: %s\n", store->Error().c_str());
        }
        return kExitFailed;
    }
    std::string line = "removed_samples=" + std::to_string(pruned->removedSamples) +
                       " removed_recordings=" + std::to_string(pruned->removedRecordings) + "\n";
    return Out().Write(line) && Out().Flush() ? kExitOk : kExitFailed;
}

// The options of export and bits.
void AddExportOptions(CLI::App& command, HistoryOptions& options, const std::string& what) {
    AddDatabaseOption(command, options.database);
    AddNumberOption(command, "--recording", options.recording, 1, 999999999999,
                    "the recording to export, by its id (the first column of history list)")
        ->required()
        ->default_str("");
    command
        .add_option("--csv", options.csv,
                    "the CSV file to write " + what + " to (replaced whole); - for standard output")
        ->required()
        ->type_name("FILE");
}

}  // namespace

CSubcommand AddHistoryCommand(CLI::App& cli) {
    auto options = std::make_shared<HistoryOptions>();
    CLI::App* command = cli.add_subcommand(
        "history",
        "the line history: every statistics poll the program (View > Record line history) and stats --history "
        "kept, one recording per connection; list, export and bits only read it (read-only, also on a read-only "
        "mount), prune changes it");
    command->require_subcommand(1);

    CLI::App* list = command->add_subcommand(
        "list",
        "print one recording a line, oldest first, tab-separated: id, start, end, port, samples; times in ISO 8601 "
        "local time with the offset (2024-05-01T15:00:00+02:00), the port in UTF-8 with every control character "
        "shown as ?; nothing when nothing has been recorded yet");
    AddDatabaseOption(*list, options->database);

    CLI::App* exportSamples = command->add_subcommand(
        "export",
        "write one recording's samples as CSV (RFC 4180, UTF-8, lines ended by CR LF): a header row, then one row "
        "per sample: time (ISO 8601 local time with the offset, to the millisecond), the 24 line values as the "
        "tester sent them under their keys (status, mode, jiaozhi_up, ..., delay_dn), and the per-poll deltas of "
        "the six error counters (hec_up_delta, hec_dn_delta, ocd_up_delta, ocd_dn_delta, lcd_up_delta, "
        "lcd_dn_delta; empty for the first poll and where a counter went down, a resync or a wrap, which starts a "
        "new baseline); --header labels heads the columns as the program's File > Export does");
    AddExportOptions(*exportSamples, *options, "the samples");
    exportSamples
        ->add_option("--header", options->header,
                     "the header row: keys (time, status, mode, jiaozhi_up, ..., lcd_dn_delta; the default) for "
                     "scripts, or labels (Time, Status, Standard, Interleaved rate up (kbps), ..., LCD down per "
                     "poll) as the program's File > Export writes it")
        ->check(CLI::IsMember({"keys", "labels"}))
        ->type_name("keys|labels");

    CLI::App* exportBits = command->add_subcommand(
        "bits",
        "write one recording's bit tables (kept at most one a minute while the channel-bit view polls) as CSV: a "
        "header row (time, tone_1, tone_2, ...), then one row per table with the bits of each tone, tones counted "
        "from 1 as the bits command counts them");
    AddExportOptions(*exportBits, *options, "the bit tables");

    CLI::App* prune = command->add_subcommand(
        "prune",
        "delete the samples and bit tables older than --older-than days and the recordings left empty (a recording "
        "that began earlier keeps its newer samples, its start and sample count following them), give the space "
        "back to the file system, and print one line: removed_samples=N removed_recordings=M; fails with exit 1 "
        "while another program (the program recording) holds the database locked for longer than 2 s");
    AddDatabaseOption(*prune, options->database);
    AddNumberOption(*prune, "--older-than", options->olderThanDays, 1, 100000,
                    "keep the last DAYS days (24-hour periods counted back from now)")
        ->required()
        ->type_name("DAYS")
        ->default_str("");

    return {command, [options, list, exportSamples, prune] {
                if (list->parsed()) {
                    return List(*options);
                }
                if (prune->parsed()) {
                    return Prune(*options);
                }
                return Export(*options, !exportSamples->parsed());
            }};
}

}  // namespace xdsl::cli
