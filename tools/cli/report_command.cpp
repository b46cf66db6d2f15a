// xdsltm-cli report FILE (--record N | --all | --range A-B) --pdf OUT: test reports of records of a
// record file as a PDF file, one page per record, laid out by the same code that prints them from
// the record browser, at 600 dots per inch on A4 paper. Numbers the print range dialog would
// refuse are refused with its text before anything is read or written.
#include <QByteArray>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exit_codes.h"
#include "fileio/atomic_file.h"
#include "offscreen_gui.h"
#include "print/test_report.h"
#include "qualify_command.h"
#include "records/record_reader.h"
#include "subcommand.h"

namespace xdsl::cli {
namespace {

struct ReportOptions {
    std::string file;
    std::string record;
    CLI::Option* recordGiven = nullptr;
    bool all = false;
    std::string range;
    std::string pdf;
    std::string profile;
};

// A whole number in decimal digits only, or nothing (also when it has more digits than any
// record number could).
std::optional<int> DecimalNumber(const std::string& text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoi(text);
}

int Refuse(const std::string& option, const std::string& value, const char* message) {
    std::fprintf(stderr, "xdsltm-cli: %s %s: %s\n", option.c_str(), value.c_str(), message);
    return kExitUsage;
}

// The choice and its ends as the dialog would hold them; an exit code when they are refused.
std::optional<int> ReadChoice(const ReportOptions& options, int& choice, int& from, int& to) {
    if (options.all) {
        choice = PrintAllRecords;
        from = to = 1;
        return std::nullopt;
    }
    if (options.recordGiven->count() > 0) {
        const std::optional<int> number = DecimalNumber(options.record);
        if (!number || PrintRangeRefusal(PrintCurrentRecord, *number, *number) != nullptr) {
            return Refuse("--record", options.record, kRecordNumberPrompt);
        }
        choice = PrintCurrentRecord;
        from = to = *number;
        return std::nullopt;
    }
    const size_t dash = options.range.find('-');
    if (dash == std::string::npos) {
        return Refuse("--range", options.range, "expected FROM-TO, such as 5-9");
    }
    const std::optional<int> first = DecimalNumber(options.range.substr(0, dash));
    const std::optional<int> last = DecimalNumber(options.range.substr(dash + 1));
    if (!first || !last) {
        return Refuse("--range", options.range, kRecordNumberPrompt);
    }
    if (const char* refusal = PrintRangeRefusal(PrintRecordRange, *first, *last)) {
        return Refuse("--range", options.range, refusal);
    }
    choice = PrintRecordRange;
    from = *first;
    to = *last;
    return std::nullopt;
}

int Report(const ReportOptions& options) {
    int choice = PrintCurrentRecord;
    int from = 1;
    int to = 1;
    if (std::optional<int> refused = ReadChoice(options, choice, from, to)) {
        return *refused;
    }
    std::optional<QualifyProfile> profile;
    if (!options.profile.empty()) {
        int refusedProfile = kExitUsage;
        profile = ReadNamedProfile(options.profile, refusedProfile);
        if (!profile) {
            return refusedProfile;
        }
    }
    const std::vector<int> records = RecordsToPrint(choice, from, from, to);
    // The report prints what it can of a damaged file, but a file that cannot be read at all is
    // no report.
    const CRecordReader probe(options.file, records.front());
    if (!probe.Status().Ok()) {
        std::fprintf(stderr, "xdsltm-cli: %s%s\n", probe.Status().error == EFBIG ? "" : "cannot read the record file ",
                     probe.DescribeStatus().c_str());
        return kExitFailed;
    }

    // The target is checked before anything is drawn; the PDF is made in memory and written whole.
    CAtomicFileWriter out;
    auto fail = [&](const FileResult& result) {
        std::fprintf(stderr, "xdsltm-cli: cannot write the PDF file %s\n", result.Describe().c_str());
        return kExitFailed;
    };
    if (FileResult opened = out.Open(options.pdf); !opened.Ok()) {
        return fail(opened);
    }
    COffscreenGui gui;
    QByteArray pdf;
    if (!PrintTestReportPdf(options.file, records, EnglishReportLabels(), ReportPdfLayout(), pdf,
                            profile ? &*profile : nullptr)) {
        return fail(FileResult{options.pdf, EIO});
    }
    out.Write(std::string_view(pdf.constData(), static_cast<size_t>(pdf.size())));
    FileResult written = out.Commit();
    return written.Ok() ? kExitOk : fail(written);
}

}  // namespace

CSubcommand AddReportCommand(CLI::App& cli) {
    auto options = std::make_shared<ReportOptions>();
    CLI::App* command = cli.add_subcommand(
        "report",
        "write test reports of records of a record file into a PDF file, one page per record, as the record "
        "browser prints them");
    command->add_option("FILE", options->file, "the record file (*.dsl) to read")->required()->type_name("FILE");
    CLI::Option_group* records = command->add_option_group("records", "which records to print (one of)");
    options->recordGiven = records->add_option("--record", options->record, "one record, 1 to 50")->type_name("N");
    records->add_flag("--all", options->all, "all fifty records, whether the file holds them or not");
    records->add_option("--range", options->range, "the records FROM to TO, each 1 to 50, FROM not above TO")
        ->type_name("FROM-TO");
    records->require_option(1);
    command->add_option("--pdf", options->pdf, "the PDF file to write (replaced whole)")->required()->type_name("OUT");
    command
        ->add_option("--profile", options->profile,
                     "also judge each record against this qualification profile (a name or a path, as for qualify) "
                     "and print the verdict and each check that warned or failed below its chart")
        ->type_name("P");
    return {command, [options] { return Report(*options); }};
}

}  // namespace xdsl::cli
