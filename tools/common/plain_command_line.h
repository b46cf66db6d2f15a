// The command line of the tools in plain words: --help wrapped at 80 columns without CLI11's
// internal labels, parse errors as sentences ("--port given twice", "--port DEV is required"),
// one --version text for every program, and flags refused when given twice.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace xdsl::cmdline {

inline constexpr size_t kHelpWidth = 80;

// "NAME (xDSL Test Management) VERSION" and the copyright lines, as every program prints it.
std::string VersionText(const std::string& program, const std::string& version);

// `text` broken at blanks into lines of at most `width` characters (a longer word stays whole);
// line ends in the text are kept, and a continued line keeps the blanks its line started with.
std::string Wrap(const std::string& text, size_t width);

// Help as the tools print it: descriptions, option texts and footers wrapped at kHelpWidth; an
// option shows its value's name alone (the checks are in its text), a positional its name once;
// a group that holds nothing but --help is left out.
class CPlainFormatter : public CLI::Formatter {
  public:
    std::string make_group(std::string group, bool is_positional, std::vector<const CLI::Option*> opts) const override;
    std::string make_subcommand(const CLI::App* sub) const override;
    std::string make_footer(const CLI::App* app) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_option_opts(const CLI::Option* opt) const override;
    std::string make_option_desc(const CLI::Option* opt) const override;
};

// Installs the formatter and --version on `app`; call before adding subcommands, which inherit
// the formatter.
void SetUp(CLI::App& app, const std::string& version);

// The sentence for a refused command line: `args` are the arguments after the program's name.
std::string ErrorSentence(const CLI::App& app, const CLI::ParseError& error, const std::vector<std::string>& args);

// Parses the command line. Nothing when the program is to go on; otherwise the exit status to end
// with: 0 after --help or --version (printed on standard output), 2 after a refused command line,
// whose sentence goes to standard error as "NAME: sentence" with a pointer to the help, as the
// program itself words it.
std::optional<int> Parse(CLI::App& app, int argc, char** argv);

}  // namespace xdsl::cmdline
