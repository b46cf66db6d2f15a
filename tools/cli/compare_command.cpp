// xdsltm-cli compare FILE --record A --to-record B [--to-file FILE2] [--png OUT [--size WxH]]: two
// records as the record pages read them, side by side. 24 tab-separated lines (key, A's value, B's
// value, B - A when both are numbers), then the tone and bit counts of both bit loadings; with
// --png also the two loadings overlaid on one chart, where the tool is built with Qt Gui.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#ifdef XDSLTM_CLI_PICTURES
#include "bits_picture.h"
#endif
#include "checked_output.h"
#include "compare/record_comparison.h"
#include "exit_codes.h"
#include "options.h"
#include "records/record_reader.h"
#include "subcommand.h"
#include "terminal_text.h"

namespace xdsl::cli {
namespace {

// Filled by the parser and then read by Compare. The zero record numbers are never used as such:
// both options are required and limited to 1 to kRecordCount.
struct CompareOptions {
    std::string file;
    long record = 0;
    long toRecord = 0;
    std::string toFile;  // empty: FILE
#ifdef XDSLTM_CLI_PICTURES
    PictureOptions picture;
#endif
};

// The readers load in their constructors and keep any failure as a status, so each must pass
// through here before its values are used. Returns true after printing the reason.
bool ReadFailed(const CRecordReader& reader) {
    if (reader.Status().Ok()) {
        return false;
    }
    // For EFBIG the description is printed without the usual lead-in, so it has to make sense on
    // its own.
    std::fprintf(stderr, "xdsltm-cli: %s%s\n", reader.Status().error == EFBIG ? "" : "cannot read the record file ",
                 reader.DescribeStatus().c_str());
    return true;
}

int Compare(const CompareOptions& options) {
    // Without --to-file both records come from the same file, told apart by number only.
    const std::string& toFile = options.toFile.empty() ? options.file : options.toFile;
#ifdef XDSLTM_CLI_PICTURES
    // Stays null without --png, which is what the overlay step tests later. The path is tried
    // before any record is read, so a bad one ends the run with nothing on standard output.
    std::unique_ptr<CBitsPicture> picture;
    if (!options.picture.path.empty()) {
        picture = std::make_unique<CBitsPicture>(options.picture);
        if (!picture->CanWrite()) {
            return kExitFailed;
        }
    }
#endif
    const CRecordReader a(options.file, static_cast<int>(options.record));
    // A is checked before B is opened, so when both are unreadable only A's failure is reported.
    if (ReadFailed(a)) {
        return kExitFailed;
    }
    const CRecordReader b(toFile, static_cast<int>(options.toRecord));
    if (ReadFailed(b)) {
        return kExitFailed;
    }
    const RecordComparison comparison = CompareRecords(a, b);
    // The whole report is gathered first and written in one go, so a read failure never leaves
    // half a table behind.
    std::string text;
    for (const ValueComparison& value : comparison.values) {
        text.append(value.key).append("\t").append(TerminalText(value.a)).append("\t").append(TerminalText(value.b));
        // Without a difference the last field is empty but its tab remains, so every value line
        // has four columns.
        text.append("\t").append(value.difference.value_or("")).append("\n");
    }
    const ToneCounts& tones = comparison.tones;
    // These lines use name=number instead of tabs: line("tones_lost", 3) adds "tones_lost=3".
    auto line = [&text](const char* name, uint64_t number) {
        text.append(name).append("=").append(std::to_string(number)).append("\n");
    };
    line("tones_a", static_cast<uint64_t>(tones.tonesA));
    line("tones_b", static_cast<uint64_t>(tones.tonesB));
    line("bits_a", tones.bitsA);
    line("bits_b", tones.bitsB);
    line("capacity_a_kbps", CapacityKbps(tones.bitsA));
    line("capacity_b_kbps", CapacityKbps(tones.bitsB));
    line("tones_changed", static_cast<uint64_t>(tones.changed));
    line("tones_lost", static_cast<uint64_t>(tones.lost));
    line("tones_gained", static_cast<uint64_t>(tones.gained));
    // The text is flushed before the picture is drawn, so if the picture fails the results are
    // already out and only the exit code and standard error tell of it.
    if (!Out().Write(text) || !Out().Flush()) {
        return kExitFailed;
    }
#ifdef XDSLTM_CLI_PICTURES
    // A supplies the bars and B the outline, matching the help text; the legend names are built
    // from file and number, so two records of one file can be told apart.
    if (picture && !picture->WriteOverlay(comparison.bitsA, comparison.bitsB,
                                          RecordName(options.file, static_cast<int>(options.record)),
                                          RecordName(toFile, static_cast<int>(options.toRecord)))) {
        return kExitFailed;
    }
#endif
    return kExitOk;
}

}  // namespace

CSubcommand AddCompareCommand(CLI::App& cli) {
    // Shared because parsing happens after this function returns: the options write into this
    // object, and the handler's copy of the pointer keeps it alive until Compare has run.
    auto options = std::make_shared<CompareOptions>();
    CLI::App* command = cli.add_subcommand(
        "compare",
        "compare two records as the record browser reads them: for each of the 24 line values a tab-separated line "
        "of the key, record A's value, record B's value and B - A when both are numbers (empty otherwise), then "
        "the tones in use, total bits and capacity (bits x 4 kbit/s) of each and the tones changed, lost and "
        "gained");
    command->add_option("FILE", options->file, "the record file (*.dsl) of record A")->required()->type_name("FILE");
    AddNumberOption(*command, "--record", options->record, 1, kRecordCount, "record A, 1 to 50")
        ->required()
        ->default_str("");
    AddNumberOption(*command, "--to-record", options->toRecord, 1, kRecordCount, "record B, 1 to 50")
        ->required()
        ->default_str("");
    command->add_option("--to-file", options->toFile, "the record file of record B (default: FILE)")
        ->type_name("FILE2");
#ifdef XDSLTM_CLI_PICTURES
    AddPictureOptions(*command, options->picture,
                      "also write both bit loadings on one chart (A as bars, B as an outline, with a legend) as a "
                      "PNG picture that replaces FILE whole");
#endif
    return {command, [options] { return Compare(*options); }};
}

}  // namespace xdsl::cli
