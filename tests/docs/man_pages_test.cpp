// The man pages in docs/man against what the built programs print for --help: every option of
// every command and subcommand, a section for each subcommand holding its options, and the
// environment variables the help names. An option added to a program without its page fails here.
#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/sim_process.h"

namespace xdsl {
namespace {

struct Program {
    const char* name;
    const char* path;  // empty where the build leaves the program out
};

const Program kPrograms[] = {
#ifdef XDSLTM_APP_PATH
    {"xdsltm", XDSLTM_APP_PATH},
#else
    {"xdsltm", ""},
#endif
    {"xdsltm-cli", XDSLTM_CLI_PATH},
#ifdef XDSLTM_SIM_PATH
    {"xdsltm-sim", XDSLTM_SIM_PATH},
#else
    {"xdsltm-sim", ""},
#endif
};

using test::Lines;

std::string ReadPage(const std::string& program) {
    std::ifstream in(std::string(XDSLTM_MAN_DIR) + "/" + program + ".1");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The option names of a help text: the leading "-x" and "--name" words of the lines that start
// with one ("  -h,--help", "  -h, --help", "  --port DEV REQUIRED").
std::set<std::string> HelpOptions(const std::string& help) {
    static const std::regex kName("--?[A-Za-z0-9][A-Za-z0-9-]*");
    std::set<std::string> names;
    for (const std::string& line : Lines(help)) {
        std::istringstream words(line);
        for (std::string word; words >> word && word[0] == '-';) {
            const bool more = word.back() == ',';
            std::istringstream parts(word);
            for (std::string part; std::getline(parts, part, ',');) {
                if (std::regex_match(part, kName)) {
                    names.insert(part);
                }
            }
            if (!more) {
                break;
            }
        }
    }
    return names;
}

// The names listed under "Subcommands:", up to the next empty line.
std::vector<std::string> HelpSubcommands(const std::string& help) {
    std::vector<std::string> names;
    bool inList = false;
    for (const std::string& line : Lines(help)) {
        if (line == "Subcommands:") {
            inList = true;
        } else if (line.empty()) {
            inList = false;
        } else if (inList && line.starts_with("  ") && line[2] != ' ') {
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    return names;
}

// The variables a help text names: those listed under "Environment:" and any upper-case word
// with an underscore, such as $XDG_DATA_HOME in an option's text.
std::set<std::string> HelpVariables(const std::string& help) {
    static const std::regex kListed("^  ([A-Z][A-Z0-9_]*)  ");
    static const std::regex kWord("[A-Z][A-Z0-9]*(_[A-Z0-9]+)+");
    std::set<std::string> names;
    bool inList = false;
    for (const std::string& line : Lines(help)) {
        std::smatch match;
        if (line == "Environment:") {
            inList = true;
        } else if (line.empty()) {
            inList = false;
        } else if (inList && std::regex_search(line, match, kListed)) {
            names.insert(match[1]);
        }
        for (auto it = std::sregex_iterator(line.begin(), line.end(), kWord); it != std::sregex_iterator(); ++it) {
            names.insert(it->str());
        }
    }
    return names;
}

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Whether the word at `at` starts after a blank, punctuation or a font change ("\fB").
bool StartsWord(const std::string& roff, size_t at) {
    if (at == 0) {
        return true;
    }
    if (at >= 3 && roff.compare(at - 3, 2, "\\f") == 0) {
        return true;
    }
    return !IsWordChar(roff[at - 1]) && (at < 2 || roff.compare(at - 2, 2, "\\-") != 0);
}

// Whether roff source names the option, written with "\-" for each "-", as a whole word: "-h" is
// not found in "\-\-help", nor "--record" in "\-\-records".
bool MentionsOption(const std::string& roff, const std::string& option) {
    std::string escaped;
    for (char c : option) {
        escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    for (size_t at = roff.find(escaped); at != std::string::npos; at = roff.find(escaped, at + 1)) {
        const size_t end = at + escaped.size();
        const bool endsWord = end == roff.size() || (!IsWordChar(roff[end]) && roff.compare(end, 2, "\\-") != 0);
        if (StartsWord(roff, at) && endsWord) {
            return true;
        }
    }
    return false;
}

// The text of the section whose heading macro (".SH" or ".SS") names `title`, quoted or not, up
// to the next heading; nothing when the page has no such section.
std::optional<std::string> Section(const std::string& roff, const std::string& macro, const std::string& title) {
    std::optional<std::string> text;
    for (const std::string& line : Lines(roff)) {
        const bool heading = line.starts_with(".SH") || line.starts_with(".SS");
        if (text && heading) {
            break;
        }
        if (text) {
            *text += line + "\n";
        } else if (line == macro + " " + title || line == macro + " \"" + title + "\"") {
            text.emplace();
        }
    }
    return text;
}

// A program's page: its text, its OPTIONS section and the options of the program itself.
struct Page {
    std::string text;
    std::string options;
    std::set<std::string> programOptions;
};

// Checks one command's help against the page and goes on to its subcommands. `words` is the
// command line up to the command ("stats", "history list"); `own` the section of the command,
// or the OPTIONS section for the program itself.
void CheckCommand(const Program& program, const Page& page, const std::vector<std::string>& words,
                  const std::string& own) {
    std::vector<std::string> args = words;
    args.push_back("--help");
    const test::ProcessResult result = test::RunProcess(program.path, args, 30);
    std::string command = program.name;
    for (const std::string& word : words) {
        command += " " + word;
    }
    ASSERT_EQ(result.status, 0) << command << " --help: " << result.err;
    const std::set<std::string> options = HelpOptions(result.out);
    // Every command has a help option, or nothing but subcommands: neither found means the help is
    // no longer read right.
    ASSERT_TRUE(options.contains("--help") || !HelpSubcommands(result.out).empty()) << command << " --help:\n"
                                                                                    << result.out;
    for (const std::string& option : options) {
        // The options every command shares with the program (--help) are described once, for the program.
        const bool shared = page.programOptions.contains(option);
        EXPECT_TRUE(MentionsOption(shared ? page.options : own, option))
            << option << " of '" << command << "' is not described in "
            << (shared || words.empty() ? "OPTIONS" : "its section");
    }
    for (const std::string& sub : HelpSubcommands(result.out)) {
        std::vector<std::string> subWords = words;
        subWords.push_back(sub);
        std::string title;
        for (const std::string& word : subWords) {
            title += (title.empty() ? "" : " ") + word;
        }
        const std::optional<std::string> section = Section(page.text, ".SS", title);
        if (!section) {
            ADD_FAILURE() << program.name << ".1 has no section .SS \"" << title << "\"";
            continue;
        }
        CheckCommand(program, page, subWords, *section);
    }
}

TEST(ManPages, DescribeEveryOptionAndSubcommandTheHelpLists) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        if (program.path[0] == '\0') {
            continue;
        }
        Page page;
        page.text = ReadPage(program.name);
        ASSERT_FALSE(page.text.empty()) << "no page " << XDSLTM_MAN_DIR << "/" << program.name << ".1";
        EXPECT_TRUE(Section(page.text, ".SH", "EXIT STATUS")) << program.name << ".1 has no EXIT STATUS section";
        const std::optional<std::string> options = Section(page.text, ".SH", "OPTIONS");
        ASSERT_TRUE(options) << program.name << ".1 has no OPTIONS section";
        page.options = *options;
        page.programOptions = HelpOptions(test::RunProcess(program.path, {"--help"}, 30).out);
        CheckCommand(program, page, {}, page.options);
    }
}

TEST(ManPages, NameTheEnvironmentTheHelpNames) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        if (program.path[0] == '\0') {
            continue;
        }
        // The variables of the whole help: the program's and every command's.
        std::set<std::string> variables;
        std::vector<std::vector<std::string>> commands = {{}};
        for (size_t i = 0; i < commands.size(); ++i) {
            std::vector<std::string> args = commands[i];
            args.push_back("--help");
            const std::string help = test::RunProcess(program.path, args, 30).out;
            variables.merge(HelpVariables(help));
            for (const std::string& sub : HelpSubcommands(help)) {
                commands.push_back(commands[i]);
                commands.back().push_back(sub);
            }
        }
        if (variables.empty()) {
            continue;
        }
        const std::optional<std::string> environment = Section(ReadPage(program.name), ".SH", "ENVIRONMENT");
        ASSERT_TRUE(environment) << program.name << ".1 has no ENVIRONMENT section";
        for (const std::string& variable : variables) {
            EXPECT_NE(environment->find(".B " + variable + "\n"), std::string::npos)
                << variable << " is not described under ENVIRONMENT";
        }
    }
}

TEST(ManPages, OptionsAreFoundAsWholeWordsOnly) {
    struct Case {
        const char* roff;
        const char* option;
        bool found;
    };
    const Case cases[] = {
        {".BR \\-h \", \" \\-\\-help\n", "-h", true},
        {".BR \\-h \", \" \\-\\-help\n", "--help", true},
        {".B \\-\\-help\n", "-h", false},
        {".BI \\-\\-records \" n\"\n", "--record", false},
        {".BI \\-\\-never\\-answer\\-record \" n\"\n", "--record", false},
        {".BI \\-\\-reconnect\\-pause \" n\"\n", "--reconnect", false},
        {"with\n.BR \\-\\-reconnect ,\n", "--reconnect", true},
        {"\\fB\\-\\-png\\fP", "--png", true},
        {"\\fI\\-\\-png\\fP", "--png", true},
        {"x\\-\\-png", "--png", false},
        {".B --png\n", "--png", false},  // a plain hyphen is no option in roff
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MentionsOption(c.roff, c.option), c.found) << c.option << " in " << c.roff;
    }
}

}  // namespace
}  // namespace xdsl
