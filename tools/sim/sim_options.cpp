/*
 * Turns the simulator's command line into a SimOptions and refuses malformed or out-of-range
 * values before they are stored. A numeric option has two halves built on the same parser: a
 * check, which CLI11 runs first and whose text becomes the refusal, and a callback, which parses
 * the accepted text again and stores the number. The callbacks can therefore ignore the parser's
 * result. Values go straight into the caller's SimOptions, so an option that is not given leaves
 * its default there. Options have to be registered before the parse that ends ParseCommandLine.
 */
#include "sim_options.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include <CLI/CLI.hpp>

#include "plain_command_line.h"

namespace xdsltm::sim {
namespace {

// A whole number in decimal digits only (no sign, blank or prefix); leading zeros are decimal.
bool ParseInt(std::string_view text, long long lo, long long hi, long long& value) {
    // Eighteen digits reach at most 999999999999999999, which fits a long long, so from_chars
    // cannot overflow. A refusal here leaves value untouched.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // A number outside lo to hi has already been written to value when this returns false, so a
    // caller must go by the result unless the text was checked before.
    return result.ec == std::errc() && result.ptr == end && value >= lo && value <= hi;
}

// Seconds in decimal digits with an optional fraction ("2", "0.5"), more than 0.
bool ParseSeconds(std::string_view text, double& seconds) {
    // Splitting at the first point leaves a second one in the fraction, where the digit test
    // refuses it: "1.2.3" gives "1" and "2.3".
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // A point needs digits on both sides, so ".5" and "2." are refused. The digit test also keeps
    // out forms that from_chars would take, such as "1e3", "inf" and "-1".
    if (whole.empty() || !digits(whole) || !digits(fraction) || (point != std::string_view::npos && fraction.empty())) {
        return false;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return result.ec == std::errc() && std::isfinite(seconds) && seconds > 0;
}

// A keep-alive word is 1 to 32 printable ASCII characters without blanks, since the tester
// compares it with the whole trimmed line. '>' is the console prompt and '~' (0x7E) is where the
// tester cuts a line for a frame start, so neither can be part of a word.
bool ValidWord(std::string_view word) {
    if (word.empty() || word.size() > 32) {
        return false;
    }
    for (const char c : word) {
        if (c <= ' ' || c >= 0x7F || c == '>' || c == '~') {
            return false;
        }
    }
    return true;
}

// A CLI11 check from a predicate on the text, with the reason it gives for a refusal.
CLI::Validator Check(bool (*accept)(const std::string&), std::string what) {
    // CLI11 takes an empty string from a validator as acceptance and other text as the reason for
    // refusal. The predicate is a plain function pointer, so only lambdas without captures can be
    // passed.
    return CLI::Validator(
        [accept, what](std::string& text) { return accept(text) ? std::string() : "'" + text + "' is not " + what; },
        "", what);
}

// An integer option read strictly into `target`.
template <typename T>
CLI::Option* AddInt(CLI::App& app, const std::string& name, T& target, long long lo, long long hi,
                    const std::string& description) {
    // The target is captured by reference and must outlive the parse. T must be able to hold lo to
    // hi, because the cast is not checked.
    return app
        .add_option_function<std::string>(
            name,
            [&target](const std::string& text) {
                long long value = 0;
                ParseInt(text, 0, 1LL << 62, value);
                target = static_cast<T>(value);
            },
            description)
        ->check(CLI::Validator(
            [lo, hi](std::string& text) {
                long long value = 0;
                return ParseInt(text, lo, hi, value) ? std::string()
                                                     : "'" + text + "' is not a whole number from " +
                                                           std::to_string(lo) + " to " + std::to_string(hi);
            },
            "", "INT"))
        ->type_name("N");
}

// The target stays empty unless the option is given, which is how "no time set" is told from a
// time; zero is refused and cannot serve as "off".
CLI::Option* AddSeconds(CLI::App& app, const std::string& name, std::optional<double>& target,
                        const std::string& description) {
    return app
        .add_option_function<std::string>(
            name,
            [&target](const std::string& text) {
                double seconds = 0;
                ParseSeconds(text, seconds);
                target = seconds;
            },
            description)
        ->check(Check(
            [](const std::string& text) {
                double seconds = 0;
                return ParseSeconds(text, seconds);
            },
            "a number of seconds above 0"))
        ->type_name("SECONDS");
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, SimOptions& options) {
    CLI::App app{"Simulated ADSL line tester on a pseudo-terminal; prints the device path as the first output line.",
                 "xdsltm-sim"};
    xdsl::cmdline::SetUp(app, XDSLTM_VERSION);
    app.get_formatter()->column_width(32);

    app.add_option("--link", options.linkPath, "also make symbolic link PATH to the device (removed at exit)")
        ->type_name("PATH")
        ->check(Check([](const std::string& text) { return !text.empty(); }, "a path"));
    app.add_option_function<std::string>(
           "--line",
           [&options](const std::string& text) {
               options.tester.line = ParseLinePlan(text).value_or(LinePlan::kShowtimeInterleaved);
           },
           "showtime-fast | showtime-interleaved (default) | idle | training | cycle")
        ->type_name("PLAN")
        ->check(Check([](const std::string& text) { return ParseLinePlan(text).has_value(); }, "a line plan"));
    AddInt(app, "--seed", options.tester.seed, 0, 1LL << 62, "seed for line figures, records and garbage (default 1)");
    app.add_option("--keepalive-word", options.tester.keepAliveWord,
                   "keep-alive word the program sends (default tulep)")
        ->type_name("W")
        ->check(Check([](const std::string& text) { return ValidWord(text); }, "a console word"));
    app.add_option("--mode-text", options.tester.modeText,
                   "bytes shown on the statistics' Mode line in showtime instead of the standard's name")
        ->type_name("TEXT");
    AddInt(app, "--not-ready", options.tester.notReadyAtStart, 0, 1000000,
           "answer the first N handshake requests after start with 'not ready'");
    // The pointer is kept so that the next option can exclude this one, as both write
    // unansweredSettingsReads. The limit of 1000000 lies below kEveryRequest, so a count cannot be
    // mistaken for "none is answered".
    CLI::Option* lateSettings = AddInt(app, "--late-settings", options.tester.unansweredSettingsReads, 0, 1000000,
                                       "leave the first N settings read requests after start unanswered");
    app.add_flag_callback(
           "--never-answer-settings", [&options] { options.tester.unansweredSettingsReads = kEveryRequest; },
           "never answer a settings read request")
        ->excludes(lateSettings);
    AddInt(app, "--records", options.tester.filledRecords, 0, kRecordCount,
           "only records 1..N hold data, the others are empty (default 50)");
    app.add_option_function<std::vector<std::string>>(
           "--never-answer-record",
           [&options](const std::vector<std::string>& lists) {
               for (const std::string& list : lists) {
                   std::string_view rest = list;
                   while (true) {
                       // "3,12" has its comma at 1: 3 is stored, two characters are removed, and
                       // "12" has no comma, so it is the last item. The check below walks the list
                       // the same way; change both together.
                       const std::size_t comma = rest.find(',');
                       long long number = 0;
                       ParseInt(rest.substr(0, comma), 1, kRecordCount, number);
                       options.tester.withheldRecords.insert(static_cast<int>(number));
                       if (comma == std::string_view::npos) {
                           break;
                       }
                       rest.remove_prefix(comma + 1);
                   }
               }
           },
           "never answer requests for these records (repeatable)")
        ->type_name("N[,M]")
        ->allow_extra_args(false)
        ->check(Check(
            [](const std::string& list) {
                std::string_view rest = list;
                while (true) {
                    const std::size_t comma = rest.find(',');
                    long long number = 0;
                    // An empty item is refused like a bad number, so "3," and "3,,7" fail.
                    if (!ParseInt(rest.substr(0, comma), 1, kRecordCount, number)) {
                        return false;
                    }
                    if (comma == std::string_view::npos) {
                        return true;
                    }
                    rest.remove_prefix(comma + 1);
                }
            },
            "a list of record numbers from 1 to 50"));
    // Tester looks up the received line without its line end and outer blanks, so the text given
    // here must match that exactly, in case and inner spacing.
    app.add_option_function<std::vector<std::string>>(
           "--never-answer-line",
           [&options](const std::vector<std::string>& lines) {
               options.tester.mutedLines.insert(lines.begin(), lines.end());
           },
           "never answer this console line, e.g. \"adsl info --stats\" (repeatable)")
        ->type_name("LINE")
        ->allow_extra_args(false);
    AddInt(app, "--tones", options.tester.tones, 1, kMaxToneLines,
           "tone lines in the bit-allocation reply (default 512)");
    app.add_flag("--marks-inside", options.tester.marksInside,
                 "put '>' (0x3E) inside records' bits and checksums and inside the settings texts");
    app.add_flag("--silent", options.silent, "never answer anything");
    AddSeconds(app, "--silent-after", options.silentAfterSeconds, "stop answering after this time");
    AddSeconds(app, "--hangup-after", options.hangupAfterSeconds,
               "close the device after this time (the program sees a hang-up), exit");
    AddSeconds(app, "--garbage-every", options.garbageEverySeconds,
               "send a burst of noise bytes between replies this often");
    app.add_flag("--pace", options.pace, "send at the byte rate of 115200 baud 8N1 (86.8 us per byte)");
    app.add_option("--log", options.logPath, "log received and sent items: '<usec> RX|TX|EV <KIND> <detail>'")
        ->type_name("FILE")
        ->check(Check([](const std::string& text) { return !text.empty(); }, "a file name"));

    return xdsl::cmdline::Parse(app, argc, argv);
}

}  // namespace xdsltm::sim
