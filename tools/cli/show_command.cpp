// xdsltm-cli show FILE --record N: one record of a record file as the physical-info page reads it
// (24 key=value lines in the file's key order, each value cut to 29 characters, "-" for a missing
// state or standard), then "tones=" with the bit count of each tone of its bit loading.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "checked_output.h"
#include "exit_codes.h"
#include "options.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "subcommand.h"
#include "terminal_text.h"

namespace xdsl::cli {
namespace {

struct ShowOptions {
    std::string file;
    long record = 0;
};

int Show(const ShowOptions& options) {
    const CRecordReader reader(options.file, static_cast<int>(options.record));
    if (!reader.Status().Ok()) {
        std::fprintf(stderr, "xdsltm-cli: %s%s\n", reader.Status().error == EFBIG ? "" : "cannot read the record file ",
                     reader.DescribeStatus().c_str());
        return kExitFailed;
    }
    std::string text;
    const auto values = reader.PhysicalPageTexts();
    for (size_t i = 0; i < values.size(); ++i) {
        text.append(kRecordKeys[i]).append("=").append(TerminalText(values[i])).append("\n");
    }
    text += "tones=";
    const std::vector<ChannelToken> tones = SplitChannelBits(reader.ChannelPageBits());
    for (size_t i = 0; i < tones.size(); ++i) {
        text.append(i == 0 ? "" : ",").append(std::to_string(tones[i].bits));
    }
    text += "\n";
    return Out().Write(text) && Out().Flush() ? kExitOk : kExitFailed;
}

}  // namespace

CSubcommand AddShowCommand(CLI::App& cli) {
    auto options = std::make_shared<ShowOptions>();
    CLI::App* command = cli.add_subcommand(
        "show",
        "print one record of a record file as the record browser shows it: the 24 line values as key=value lines "
        "(each cut to 29 characters; \"-\" for a missing status or mode, empty for the others), then tones= with "
        "the comma-separated bit count of each tone");
    command->add_option("FILE", options->file, "the record file (*.dsl) to read")->required()->type_name("FILE");
    AddNumberOption(*command, "--record", options->record, 1, kRecordCount, "the record to show, 1 to 50")
        ->required()
        ->default_str("");
    return {command, [options] { return Show(*options); }};
}

}  // namespace xdsl::cli
