// The tools' command lines in plain words: refusals as sentences with exit status 2, the help
// within 80 columns, one version text.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/sim_process.h"

namespace xdsl {
namespace {

using test::Lines;

// Each refusal must be exactly two lines on standard error, the sentence and a pointer to the
// help, with nothing on standard output. Both programs go through the same table, so their wording
// has to stay alike.
TEST(CommandLine, BadCommandLinesAreRefusedWithASentence) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::string says;  // the start of the first line on standard error
        // The command whose help the second line recommends: the innermost one that was
        // recognised. An unknown word after "history" points to "xdsltm-cli history", while an
        // unknown first word points to the program itself.
        std::string helpFor;
    };
    // Numbers just past a limit show that the limit holds: record 51 where 50 is the last, and
    // port 65536 where 65535 is the highest TCP port. The missing-subcommand sentence lists the
    // subcommands in order, so adding one changes this table.
    const Case cases[] = {
        {XDSLTM_CLI_PATH, {"frobnicate"}, "xdsltm-cli: unknown subcommand 'frobnicate'", "xdsltm-cli"},
        {XDSLTM_CLI_PATH,
         {},
         "xdsltm-cli: a subcommand is needed: stats, bits, settings, upload, show, compare, history, qualify, serve",
         "xdsltm-cli"},
        {XDSLTM_CLI_PATH, {"--frob"}, "xdsltm-cli: unrecognized option '--frob'", "xdsltm-cli"},
        {XDSLTM_CLI_PATH, {"history", "frob"}, "xdsltm-cli: unknown subcommand 'frob'", "xdsltm-cli history"},
        {XDSLTM_CLI_PATH,
         {"stats", "--port", "a", "--port", "b"},
         "xdsltm-cli: --port given twice",
         "xdsltm-cli stats"},
        {XDSLTM_CLI_PATH,
         {"stats", "--port", "a", "--history", "--history"},
         "xdsltm-cli: --history given twice",
         "xdsltm-cli stats"},
        {XDSLTM_CLI_PATH, {"bits"}, "xdsltm-cli: --port DEV is required", "xdsltm-cli bits"},
        {XDSLTM_CLI_PATH, {"stats", "--port"}, "xdsltm-cli: --port needs a value (--port DEV)", "xdsltm-cli stats"},
        {XDSLTM_CLI_PATH,
         {"stats", "--port", ""},
         "xdsltm-cli: --port: an empty name is no serial port",
         "xdsltm-cli stats"},
        {XDSLTM_CLI_PATH, {"show", "--record", "1"}, "xdsltm-cli: FILE is required", "xdsltm-cli show"},
        {XDSLTM_CLI_PATH,
         {"show", "a", "b", "--record", "1"},
         "xdsltm-cli: unexpected argument 'b'",
         "xdsltm-cli show"},
        {XDSLTM_CLI_PATH,
         {"show", "a", "--record", "51"},
         "xdsltm-cli: --record: '51' is not a whole number from 1 to 50",
         "xdsltm-cli show"},
        {XDSLTM_CLI_PATH,
         {"stats", "--port", "a", "--database", "x"},
         "xdsltm-cli: --database needs --history",
         "xdsltm-cli stats"},
        {XDSLTM_CLI_PATH,
         {"serve", "--port", "a", "--listen", "localhost:9745"},
         "xdsltm-cli: --listen: 'localhost:9745' is not HOST:PORT or PORT",
         "xdsltm-cli serve"},
        {XDSLTM_CLI_PATH,
         {"serve", "--port", "a", "--listen", "65536"},
         "xdsltm-cli: --listen: '65536' is not HOST:PORT or PORT",
         "xdsltm-cli serve"},
        {XDSLTM_SIM_PATH, {"--seed", "1", "--seed", "2"}, "xdsltm-sim: --seed given twice", "xdsltm-sim"},
        {XDSLTM_SIM_PATH, {"--silent", "--pace", "--silent"}, "xdsltm-sim: --silent given twice", "xdsltm-sim"},
        {XDSLTM_SIM_PATH, {"--frob"}, "xdsltm-sim: unrecognized option '--frob'", "xdsltm-sim"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) {
            // Quotes keep an empty argument visible in the trace, as in the case of the empty port
            // name.
            line += " '" + arg + "'";
        }
        SCOPED_TRACE(c.program + line);
        const test::ProcessResult result = test::RunProcess(c.program, c.args, 10);
        EXPECT_EQ(result.status, 2) << result.err;
        const std::vector<std::string> err = Lines(result.err);
        // Stops this test on any other number of lines, since the next checks read both lines by
        // index.
        ASSERT_EQ(err.size(), 2u) << result.err;
        // Cutting the line to the length of the expected text makes this a comparison of
        // beginnings; a line that is too short still fails.
        EXPECT_EQ(err[0].substr(0, c.says.size()), c.says);
        EXPECT_EQ(err[1], "Try '" + c.helpFor + " --help' for more information.");
        EXPECT_EQ(result.out, "");
    }
}

// Every help text of every command, found through the subcommand lists, fits 80 columns and names
// no value twice.
void CheckHelp(const std::string& program, const std::vector<std::string>& words) {
    // The words are the path of subcommands from the program down to the command in question,
    // empty for the program itself; adding "history" asks for "history --help".
    std::vector<std::string> args = words;
    args.push_back("--help");
    const test::ProcessResult result = test::RunProcess(program, args, 10);
    // A fatal assertion leaves only this call, which is why the function returns nothing. The
    // callers go on with the remaining subcommands.
    ASSERT_EQ(result.status, 0) << result.err;
    bool inSubcommands = false;
    std::vector<std::string> subcommands;
    for (const std::string& line : Lines(result.out)) {
        EXPECT_LE(line.size(), 80u) << line;
        EXPECT_EQ(line.find("FILE FILE"), std::string::npos) << line;
        EXPECT_EQ(line.find(":INT"), std::string::npos) << line;
        // The heading switches the section on and the next empty line switches it off; in between,
        // the flag carries over from line to line.
        inSubcommands = line == "Subcommands:" || (inSubcommands && !line.empty());
        // Names are indented by exactly two spaces. A third space marks a continued description,
        // which must not be taken for a command.
        if (inSubcommands && line.starts_with("  ") && line[2] != ' ') {
            // Takes the text from column 2 to the next space: in "  stats   ..." the space is at
            // 7, so 7 - 2 = 5 characters give "stats". With no space after the name, the rest of
            // the line is taken.
            subcommands.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    // A command of subcommands alone shows no options section holding nothing but --help.
    if (!subcommands.empty() && !words.empty()) {
        EXPECT_EQ(result.out.find("Options:"), std::string::npos) << result.out;
    }
    // Descends one level for each name found and ends at commands that list no subcommands, so a
    // new subcommand is checked without any change here.
    for (const std::string& sub : subcommands) {
        std::vector<std::string> subWords = words;
        subWords.push_back(sub);
        CheckHelp(program, subWords);
    }
}

TEST(CommandLine, HelpFitsEightyColumns) {
    CheckHelp(XDSLTM_CLI_PATH, {});
    CheckHelp(XDSLTM_SIM_PATH, {});
}

TEST(CommandLine, EveryProgramPrintsItsVersionTheSameWay) {
    const std::pair<const char*, const char*> programs[] = {{XDSLTM_CLI_PATH, "xdsltm-cli"},
                                                            {XDSLTM_SIM_PATH, "xdsltm-sim"}};
    for (const auto& [path, name] : programs) {
        const test::ProcessResult result = test::RunProcess(path, {"--version"}, 10);
        EXPECT_EQ(result.status, 0) << result.err;
        ASSERT_FALSE(Lines(result.out).empty());
        // The whole first line must match, so a new version number has to be changed here too;
        // later lines are left free.
        EXPECT_EQ(Lines(result.out)[0], std::string(name) + " (xDSL Test Management) 1.0");
    }
}

}  // namespace
}  // namespace xdsl
