/*
 * Puts plain wording around CLI11: SetUp hangs a formatter and a --version flag on the app, and
 * Parse runs CLI11 and turns its exceptions into output and an exit status. CLI11's errors carry
 * little but a message, so ErrorSentence matches that text against patterns, while Walk goes
 * through the raw arguments again to find the subcommand they concern. A parse that succeeds is
 * still searched for repeated flags, counted from the same raw arguments. The formatter's
 * overrides fit descriptions and footers to the help width through Wrap. Apart from the compiled
 * patterns, nothing is kept between calls.
 */
#include "plain_command_line.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>

namespace xdsl::cmdline {
namespace {

// Compares long names, which CLI11 stores without their dashes. Used both to drop groups holding
// only help and to let help be repeated.
bool IsHelp(const CLI::Option* opt) {
    const std::vector<std::string>& names = opt->get_lnames();
    return std::find(names.begin(), names.end(), "help") != names.end() ||
           std::find(names.begin(), names.end(), "help-all") != names.end();
}

// The value's name alone: CLI11 joins the checks' descriptions to it after a colon.
std::string ValueName(const CLI::Option* opt) {
    std::string type = opt->get_type_name();
    // Without a colon, find gives npos and the whole type name is returned; "DEV:FILE" gives
    // "DEV".
    return type.substr(0, type.find(':'));
}

// The subcommand of `app` called `name`, or nullptr.
const CLI::App* Subcommand(const CLI::App& app, const std::string& name) {
    // With a filter, get_subcommands searches all the subcommands defined, parsed or not, so this
    // also works after a parse that failed early.
    auto found = app.get_subcommands([&name](const CLI::App* sub) { return sub->get_name() == name; });
    return found.empty() ? nullptr : found.front();
}

bool HasSubcommands(const CLI::App& app) {
    // Option groups are subcommands without a name in CLI11, so they are not counted.
    return !app.get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty(); }).empty();
}

// The innermost subcommand the arguments name, and the first argument after it that is neither an
// option nor a subcommand (empty when there is none).
struct ArgumentWalk {
    const CLI::App* app = nullptr;
    std::string firstWord;
    std::string firstUnknownOption;
};

// Needs no successful parse, only the definitions in `root`; the result points into `root` and
// must not outlive it. For "history --bogus=1 x" it ends with app at history, firstUnknownOption
// "--bogus" and firstWord "x".
ArgumentWalk Walk(const CLI::App& root, const std::vector<std::string>& args) {
    ArgumentWalk walk{&root, {}, {}};
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        // A lone "-" is too short to be an option and is treated as a word.
        if (arg.size() > 1 && arg[0] == '-') {
            if (walk.firstUnknownOption.empty() &&
                walk.app->get_option_no_throw(arg.substr(0, arg.find('='))) == nullptr) {
                walk.firstUnknownOption = arg.substr(0, arg.find('='));
            }
            continue;
        }
        // Once a word has been met the walk goes no deeper, so a later argument that happens to
        // equal a subcommand's name does not move it.
        if (const CLI::App* sub = Subcommand(*walk.app, arg); sub != nullptr && walk.firstWord.empty()) {
            walk.app = sub;
            // Unknown options are judged against the current subcommand, so one noted at an outer
            // level is forgotten on the way in.
            walk.firstUnknownOption.clear();
            continue;
        }
        if (walk.firstWord.empty()) {
            walk.firstWord = arg;
        }
    }
    return walk;
}

// Both callers pass counts above one, so "1 times" does not arise.
std::string Times(unsigned long count) {
    return count == 2 ? std::string("twice") : std::to_string(count) + " times";
}

std::string SubcommandList(const CLI::App& app) {
    std::string names;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); })) {
        names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    return names;
}

// "stats" or "history export": the subcommands from the root down to `app`.
std::string CommandPath(const CLI::App* app) {
    std::string path;
    // Climbs from the inside out and puts each name in front. The root has no parent and ends the
    // loop, so the program's name is left out and the root itself gives an empty path.
    for (; app != nullptr && app->get_parent() != nullptr; app = app->get_parent()) {
        path = app->get_name() + (path.empty() ? "" : " ") + path;
    }
    return path;
}

// How often the arguments name `opt` ("--name", "--name=...", "-n"), up to a "--".
size_t TimesGiven(const CLI::Option* opt, const std::vector<std::string>& args) {
    size_t count = 0;
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        // Cutting at '=' makes "--name=x" and "--name" count alike; the dashes are added below
        // because CLI11 stores names without them.
        const std::string name = arg.substr(0, arg.find('='));
        for (const std::string& lname : opt->get_lnames()) {
            count += name == "--" + lname ? 1 : 0;
        }
        for (const std::string& sname : opt->get_snames()) {
            count += name == "-" + sname ? 1 : 0;
        }
    }
    return count;
}

// A flag (an option without a value) given more than once, in `app` or the subcommands parsed.
const CLI::Option* RepeatedFlag(const CLI::App& app, const std::vector<std::string>& args, size_t& times) {
    // CLI11 by default accepts a flag given repeatedly, hence this check after the parse. `times`
    // is overwritten for each flag examined and means something only when an option is returned.
    for (const CLI::Option* opt : app.get_options()) {
        if (opt->get_expected_max() == 0 && !IsHelp(opt) && (times = TimesGiven(opt, args)) > 1) {
            return opt;
        }
    }
    // Without a filter, get_subcommands returns just the subcommands that were parsed.
    for (const CLI::App* sub : app.get_subcommands()) {
        if (const CLI::Option* opt = RepeatedFlag(*sub, args, times)) {
            return opt;
        }
    }
    return nullptr;
}

}  // namespace

std::string VersionText(const std::string& program, const std::string& version) {
    return program + " (xDSL Test Management) " + version +
           "\n"
           "Copyright (C) Example Test Equipment Company.\n"
           "This is proprietary software; all rights reserved.\n";
}

std::string Wrap(const std::string& text, size_t width) {
    std::string out;
    std::istringstream lines(text);
    bool firstLine = true;
    // getline swallows a line end that closes the text, so "a\n" comes back as "a"; make_footer
    // and make_description add their own.
    for (std::string line; std::getline(lines, line);) {
        if (!firstLine) {
            out += '\n';
        }
        firstLine = false;
        const size_t start = line.find_first_not_of(' ');
        // A line of blanks alone is all indent and passes through unchanged.
        const std::string indent = line.substr(0, start == std::string::npos ? line.size() : start);
        // Extraction by >> splits at whitespace, so runs of blanks between words shrink to one.
        std::istringstream words(line.substr(indent.size()));
        std::string current = indent;
        for (std::string word; words >> word;) {
            // The first test asks for a word already on the line; without it an overlong first
            // word would leave an empty line before it. At width 10, "aaaa bbbb" has 9 characters,
            // and "cccc" would make 14, so it moves down.
            if (current.size() > indent.size() && current.size() + 1 + word.size() > width) {
                // A line never starts with an option's name, which would read as an entry of its own.
                const size_t lastBlank = current.rfind(' ');
                std::string carried;
                // The last word moves down with the option, provided another word stays behind. At
                // width 12, "use it with --all" becomes "use it" and "with --all".
                if (word[0] == '-' && lastBlank != std::string::npos && lastBlank > indent.size()) {
                    carried = current.substr(lastBlank + 1);
                    current.erase(lastBlank);
                }
                out += current + '\n';
                current = indent + carried;
            }
            current += (current.size() > indent.size() ? " " : "") + word;
        }
        out += current;
    }
    return out;
}

std::string CPlainFormatter::make_group(std::string group, bool is_positional,
                                        std::vector<const CLI::Option*> opts) const {
    // all_of is true for an empty list, so a group without options vanishes too.
    if (!is_positional && std::all_of(opts.begin(), opts.end(), IsHelp)) {
        return {};
    }
    return CLI::Formatter::make_group(std::move(group), is_positional, std::move(opts));
}

std::string CPlainFormatter::make_subcommand(const CLI::App* sub) const {
    std::stringstream out;
    // The description gets what the name column leaves: 50 characters at CLI11's default column of
    // 30. format_help indents the continued lines.
    CLI::detail::format_help(out, sub->get_display_name(true), Wrap(sub->get_description(), kHelpWidth - column_width_),
                             column_width_);
    return out.str();
}

std::string CPlainFormatter::make_footer(const CLI::App* app) const {
    std::string footer = app->get_footer();
    return footer.empty() ? std::string() : Wrap(footer, kHelpWidth) + "\n";
}

std::string CPlainFormatter::make_description(const CLI::App* app) const {
    std::string description = app->get_description();
    return description.empty() ? std::string() : Wrap(description, kHelpWidth) + "\n";
}

std::string CPlainFormatter::make_option_opts(const CLI::Option* opt) const {
    if (opt->get_positional()) {
        return {};  // the name is the value's name; the usage line shows that it is needed
    }
    std::string out;
    // A type size of zero marks a flag, which has no value, default or count to show; what it
    // needs is still listed below.
    if (opt->get_type_size() != 0) {
        if (std::string value = ValueName(opt); !value.empty()) {
            out += " " + value;
        }
        if (!opt->get_default_str().empty()) {
            out += " (default " + opt->get_default_str() + ")";
        }
        // CLI11's marker for an option that takes any number of values.
        if (opt->get_expected_max() == CLI::detail::expected_max_vector_size) {
            out += " ...";
        }
        if (opt->get_required()) {
            out += " REQUIRED";
        }
    }
    for (const CLI::Option* need : opt->get_needs()) {
        out += " with " + need->get_name();
    }
    return out;
}

// column_width_ has to stay below 78, as the subtraction is unsigned and would wrap round to a
// huge width.
std::string CPlainFormatter::make_option_desc(const CLI::Option* opt) const {
    // Two columns less, for the options of an option group, which the help indents by two.
    return Wrap(opt->get_description(), kHelpWidth - column_width_ - 2);
}

void SetUp(CLI::App& app, const std::string& version) {
    app.formatter(std::make_shared<CPlainFormatter>());
    // The name is read here, so the app must have it before SetUp. The lambda holds its own copy
    // of the text, since it runs after SetUp has returned.
    const std::string text = VersionText(app.get_name(), version);
    app.add_flag_callback(
        "--version",
        [text] {
            std::cout << text << std::flush;
            // Leaves app.parse at once; Parse catches it and returns 0.
            throw CLI::Success();
        },
        "print the version and exit");
}

// `app` has to be the root, because Walk follows the arguments from there. A message that fits no
// pattern is returned in CLI11's own words.
std::string ErrorSentence(const CLI::App& app, const CLI::ParseError& error, const std::vector<std::string>& args) {
    const ArgumentWalk walk = Walk(app, args);
    const std::string message = error.what();
    std::smatch match;
    if (message == "A subcommand is required" || message.starts_with("A subcommand is required")) {
        // A stray word is the likelier cause, so it is reported ahead of an unknown option, and
        // the list of choices comes last.
        if (!walk.firstWord.empty() && HasSubcommands(*walk.app)) {
            return "unknown subcommand '" + walk.firstWord + "'";
        }
        if (!walk.firstUnknownOption.empty()) {
            return "unrecognized option '" + walk.firstUnknownOption + "'";
        }
        return "a subcommand is needed: " + SubcommandList(*walk.app);
    }
    // Compiled once, at the first call. The patterns depend on CLI11's exact wording: if a message
    // changes there, its sentence silently falls back to the raw text.
    static const std::regex kAtMost("^(\\S+): At Most (\\d+) required but received (\\d+)$");
    static const std::regex kMissingValue("^(\\S+): (\\d+) required (\\S+) missing$");
    static const std::regex kAtLeast("^(\\S+): At least (\\d+) required but received (\\d+)$");
    static const std::regex kRequired("^(\\S+) is required$");
    static const std::regex kRange("^(\\S+): Value (\\S+) not in range (\\S+) to (\\S+)$");
    // Has no end anchor and is used with regex_search, so that only the first argument listed is
    // captured.
    static const std::regex kExtras("^The following arguments? (?:was|were) not expected: (\\S+)");
    static const std::regex kExcludes("^(\\S+) excludes (\\S+)$");
    static const std::regex kRequires("^(\\S+) requires (\\S+)$");
    if (std::regex_match(message, match, kAtMost)) {
        // "--port: At Most 1 required but received 2" becomes "--port given twice"; a higher limit
        // is about the number of values instead.
        if (match[2] == "1") {
            return match[1].str() + " given " + Times(std::stoul(match[3].str()));
        }
        return match[1].str() + " takes at most " + match[2].str() + " values";
    }
    if (std::regex_match(message, match, kMissingValue)) {
        return match[1].str() + " needs a value (" + match[1].str() + " " + match[3].str() + ")";
    }
    if (std::regex_match(message, match, kAtLeast)) {
        return match[1].str() + " needs at least " + match[2].str() + " values";
    }
    if (std::regex_match(message, match, kRequired)) {
        // Looked up in the innermost subcommand to add the value's name: "--port is required"
        // becomes "--port DEV is required". An option not found there keeps the short form.
        const CLI::Option* opt = walk.app->get_option_no_throw(match[1].str());
        if (opt != nullptr && !opt->get_positional() && !ValueName(opt).empty()) {
            return match[1].str() + " " + ValueName(opt) + " is required";
        }
        return match[1].str() + " is required";
    }
    if (std::regex_match(message, match, kRange)) {
        return match[1].str() + ": '" + match[2].str() + "' is not a whole number from " + match[3].str() + " to " +
               match[4].str();
    }
    if (std::regex_search(message, match, kExtras)) {
        const std::string extra = match[1].str();
        if (extra.size() > 1 && extra[0] == '-') {
            // An option the subcommand does know can still be left over, and calling it
            // unrecognized would mislead.
            return walk.app->get_option_no_throw(extra.substr(0, extra.find('='))) == nullptr
                       ? "unrecognized option '" + extra + "'"
                       : "unexpected argument '" + extra + "'";
        }
        return "unexpected argument '" + extra + "'";
    }
    if (std::regex_match(message, match, kExcludes)) {
        return match[1].str() + " and " + match[2].str() + " may not be given together";
    }
    if (std::regex_match(message, match, kRequires)) {
        return match[1].str() + " needs " + match[2].str();
    }
    return message;
}

std::optional<int> Parse(CLI::App& app, int argc, char** argv) {
    // With argc at zero there is no program name to skip, and the range stays empty.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const std::string program = app.get_name();
    std::string sentence;
    try {
        // Callbacks run inside this call, before repeated flags are looked for, so a command line
        // refused below may already have triggered them.
        app.parse(argc, argv);
        size_t times = 0;
        const CLI::Option* repeated = RepeatedFlag(app, args, times);
        if (repeated == nullptr) {
            return std::nullopt;
        }
        sentence = repeated->get_name() + " given " + Times(times);
    } catch (const CLI::CallForHelp&) {
        // This handler must come first: CallForHelp derives from Success, and Success from
        // ParseError, so a base class placed earlier would catch it.
        std::cout << app.help() << std::flush;  // the help of the subcommand that asked for it
        return 0;
    } catch (const CLI::Success&) {
        return 0;  // --version, printed by its callback
    } catch (const CLI::ParseError& error) {
        sentence = ErrorSentence(app, error, args);
    }
    // Walked afresh because a repeated flag arrives here without passing through ErrorSentence.
    // The path makes the hint name the right help, as in "Try 'NAME history export --help'".
    const std::string path = CommandPath(Walk(app, args).app);
    std::fprintf(stderr, "%s: %s\nTry '%s%s%s --help' for more information.\n", program.c_str(), sentence.c_str(),
                 program.c_str(), path.empty() ? "" : " ", path.c_str());
    return 2;
}

}  // namespace xdsl::cmdline
