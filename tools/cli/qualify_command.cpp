// xdsltm-cli qualify (--port DEV | FILE --record N) --profile P: judges the first statistics
// refresh from the tester, or one stored record, against a qualification profile. One line per
// check (key, value, verdict, what decided it, tab-separated), then verdict=...; exit status 3
// when the line fails. --list-profiles lists the profiles found by name.
#include "qualify_command.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "checked_output.h"
#include "exit_codes.h"
#include "history/line_sample.h"
#include "link/latin1_text.h"
#include "link/link_manager.h"
#include "link_session.h"
#include "options.h"
#include "qualify/profile_lookup.h"
#include "qualify/qualify_judge.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "subcommand.h"
#include "terminal_text.h"

namespace xdsl::cli {
namespace {

// An empty port is what makes Qualify turn to the record file; a record of 0 lies outside the
// option's range, so it stands for none given.
struct QualifyOptions {
    std::string file;
    std::string port;
    long record = 0;
    std::string profile;
    long timeout = 15;
    bool list = false;
};

// UTF-8 text (a profile's, a path) for the terminal: control characters shown as "?".
std::string Shown(const std::string& utf8) {
    return TerminalText(Utf8ToLatin1(utf8));
}

// Gathers the whole list before writing. With no profile found nothing is printed and the run
// still succeeds; a failed write or flush makes it kExitFailed.
int ListProfileFiles() {
    std::string text;
    for (const FoundProfile& found : ListProfiles()) {
        text.append(Shown(found.name)).append("\t").append(Shown(found.path)).append("\n");
    }
    return Out().Write(text) && Out().Flush() ? kExitOk : kExitFailed;
}

// The values of the first refresh after the handshake, or the exit code of the failed run.
std::optional<LineValues> PollValues(const QualifyOptions& options, int& failed) {
    CLinkSession session;
    failed = session.Connect(options.port);
    if (failed != kExitOk) {
        return std::nullopt;
    }
    LineValues values;
    // The count of 1 asks for a single refresh. The values are copied out inside the callback, and
    // they count only when Poll itself returns kExitOk, so a failed poll hands back its exit code
    // rather than empty values.
    failed = session.Poll("adsl info --stats\r\n", 1, std::chrono::seconds(options.timeout), [&] {
        values = LineValuesOf(CLinkManager::Instance()->GetValues().map);
        return true;
    });
    return failed == kExitOk ? std::optional<LineValues>(values) : std::nullopt;
}

// The values the physical-info page shows for the record, or the exit code when the file cannot be read.
std::optional<LineValues> RecordValues(const QualifyOptions& options, int& failed) {
    const CRecordReader reader(options.file, static_cast<int>(options.record));
    if (!reader.Status().Ok()) {
        std::fprintf(stderr, "xdsltm-cli: %s%s\n", reader.Status().error == EFBIG ? "" : "cannot read the record file ",
                     reader.DescribeStatus().c_str());
        failed = kExitFailed;
        return std::nullopt;
    }
    const auto texts = reader.PhysicalPageTexts();
    LineValues values;
    // Copied by position: texts must have at least as many entries as LineValues, in the same
    // order.
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = texts[i];
    }
    return values;
}

// Reads the profile before the record or the tester, so a bad profile is refused without opening
// the port. Each step that yields nothing has put its exit code in status.
int Qualify(const QualifyOptions& options) {
    if (options.list) {
        return ListProfileFiles();
    }
    int status = kExitOk;
    const std::optional<QualifyProfile> profile = ReadNamedProfile(options.profile, status);
    if (!profile) {
        return status;
    }
    const std::optional<LineValues> values =
        options.port.empty() ? RecordValues(options, status) : PollValues(options, status);
    if (!values) {
        return status;
    }
    const Judgement judgement = Judge(*profile, *values);
    std::string text;
    // Verdicts and profile checks are paired by index, so Judge has to give its checks in the
    // profile's order and no more of them than the profile has.
    for (size_t i = 0; i < judgement.checks.size(); ++i) {
        const CheckVerdict& check = judgement.checks[i];
        // An empty value is printed as "-", so that each row keeps its four columns filled.
        text.append(profile->checks[i].key)
            .append("\t")
            .append(check.value.empty() ? "-" : TerminalText(check.value))
            .append("\t")
            .append(VerdictName(check.verdict))
            .append("\t")
            .append(Shown(check.reason))
            .append("\n");
    }
    text.append("verdict=").append(VerdictName(judgement.verdict)).append("\n");
    // A result that could not be written outranks the verdict: even a failing line then exits with
    // kExitFailed.
    if (!Out().Write(text) || !Out().Flush()) {
        return kExitFailed;
    }
    // A warn verdict exits like a pass; a script that must tell them apart reads the verdict line.
    return judgement.verdict == Verdict::kFail ? kExitCheckFailed : kExitOk;
}

}  // namespace

std::optional<QualifyProfile> ReadNamedProfile(const std::string& argument, int& refused) {
    // Set before anything can fail and left so on success, so the caller must test the returned
    // profile, not this code.
    refused = kExitUsage;
    const std::string path = FindProfile(argument);
    if (path.empty()) {
        std::string folders;
        for (const std::string& folder : {UserProfileFolder(), InstalledProfileFolder()}) {
            if (!folder.empty()) {
                folders += (folders.empty() ? "" : " and ") + folder;
            }
        }
        std::fprintf(stderr, "xdsltm-cli: no profile named %s (looked in %s)\n", Shown(argument).c_str(),
                     folders.c_str());
        return std::nullopt;
    }
    QualifyProfileLoad load = LoadQualifyProfile(path);
    if (!load.profile) {
        std::fprintf(stderr, "xdsltm-cli: refused profile %s\n", Shown(load.error).c_str());
        return std::nullopt;
    }
    return std::move(load.profile);
}

CSubcommand AddQualifyCommand(CLI::App& cli) {
    // Shared, because the parser keeps references into the struct and the returned function runs
    // after this one has ended.
    auto options = std::make_shared<QualifyOptions>();
    CLI::App* command = cli.add_subcommand(
        "qualify",
        "judge the line against a qualification profile: the first statistics refresh from the tester (--port), or "
        "one record of a record file (FILE --record N); one tab-separated line per check (key, value, pass/warn/fail, "
        "what decided it), then verdict=pass, warn or fail; exit status 3 when the line fails");
    CLI::Option* file =
        command->add_option("FILE", options->file, "the record file (*.dsl) to judge a record of")->type_name("FILE");
    // AddPortOption would make the port required, but here FILE can stand in for it. An empty name
    // is refused since Qualify takes an empty port as none given.
    CLI::Option* port =
        command->add_option("--port", options->port, "serial device of the tester, e.g. /dev/ttyUSB0")
            ->type_name("DEV")
            ->check(CLI::Validator(
                [](std::string& text) {
                    return text.empty() ? std::string("an empty name is no serial port") : std::string();
                },
                "", "DEV"));
    // The empty default string keeps the out-of-range 0 out of the help text.
    CLI::Option* record =
        AddNumberOption(*command, "--record", options->record, 1, kRecordCount, "the record to judge, 1 to 50")
            ->default_str("");
    CLI::Option* profile =
        command
            ->add_option("--profile", options->profile,
                         "the profile: a name (NAME.json in $XDG_CONFIG_HOME/xdsltm/profiles, else in the installed "
                         "share/xdsltm/profiles), or a path when it holds \"/\" or ends in \".json\"")
            ->type_name("P");
    CLI::Option* timeout = AddNumberOption(*command, "--timeout", options->timeout, 1, 3600,
                                           "seconds the poll may go without a refresh before the run fails");
    CLI::Option* list = command->add_flag("--list-profiles", options->list,
                                          "list the profiles found by name: the name for --profile, a tab, the path");
    // excludes works in both directions, needs in one only, so FILE and --record each name the
    // other to come as a pair.
    port->excludes(file)->excludes(record);
    file->needs(record);
    record->needs(file);
    timeout->needs(port);
    list->excludes(port)->excludes(file)->excludes(record)->excludes(profile)->excludes(timeout);
    // Neither the source nor --profile can be marked required, since --list-profiles goes without
    // them. The option pointers are captured by value because this runs during the parse, when the
    // locals here are gone.
    command->parse_complete_callback([=] {
        if (list->count() > 0) {
            return;
        }
        if (port->count() == 0 && file->count() == 0) {
            throw CLI::ValidationError("give --port DEV, or FILE with --record N");
        }
        if (profile->count() == 0) {
            throw CLI::RequiredError("--profile");
        }
    });
    return {command, [options] { return Qualify(*options); }};
}

}  // namespace xdsl::cli
