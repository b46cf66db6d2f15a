#include "sim_options.h"

#include <charconv>
#include <cmath>
#include <set>
#include <string_view>

namespace xdsltm::sim {
namespace {

bool ParseInt(std::string_view text, long long lo, long long hi, long long& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && value >= lo && value <= hi;
}

bool ParseSeconds(const std::string& text, std::optional<double>& seconds) {
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        return false;
    }
    if (used != text.size() || !std::isfinite(value) || value <= 0) {
        return false;
    }
    seconds = value;
    return true;
}

bool ParseRecordList(std::string_view text, std::set<int>& records) {
    while (true) {
        const std::size_t comma = text.find(',');
        long long number = 0;
        if (!ParseInt(text.substr(0, comma), 1, kRecordCount, number)) {
            return false;
        }
        records.insert(static_cast<int>(number));
        if (comma == std::string_view::npos) {
            return true;
        }
        text.remove_prefix(comma + 1);
    }
}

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

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (const std::size_t equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name.resize(equals);
        }
        const auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                return false;
            }
            out = args[++i];
            return true;
        };
        static const std::set<std::string> kValueOptions = {
            "--link",         "--log",          "--keepalive-word", "--line",
            "--seed",         "--not-ready",    "--records",        "--never-answer-record",
            "--silent-after", "--hangup-after", "--garbage-every"};
        const bool takesNoValue = name == "--help" || name == "-h" || name == "--silent" || name == "--pace";
        if (!takesNoValue && !kValueOptions.contains(name)) {
            error = "unknown option " + name;
            return false;
        }
        if (takesNoValue && inlineValue) {
            error = name + " takes no value";
            return false;
        }
        std::string text;
        long long number = 0;
        bool ok = true;
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--silent") {
            options.silent = true;
        } else if (name == "--pace") {
            options.pace = true;
        } else if (!value(text)) {
            error = name + " needs a value";
            return false;
        } else if (name == "--link") {
            ok = !text.empty();
            options.linkPath = text;
        } else if (name == "--log") {
            ok = !text.empty();
            options.logPath = text;
        } else if (name == "--keepalive-word") {
            ok = ValidWord(text);
            options.tester.keepAliveWord = text;
        } else if (name == "--line") {
            const auto plan = ParseLinePlan(text);
            ok = plan.has_value();
            options.tester.line = plan.value_or(LinePlan::kShowtimeInterleaved);
        } else if (name == "--seed") {
            ok = ParseInt(text, 0, 1LL << 62, number);
            options.tester.seed = static_cast<std::uint64_t>(number);
        } else if (name == "--not-ready") {
            ok = ParseInt(text, 0, 1000000, number);
            options.tester.notReadyAtStart = static_cast<int>(number);
        } else if (name == "--records") {
            ok = ParseInt(text, 0, kRecordCount, number);
            options.tester.filledRecords = static_cast<int>(number);
        } else if (name == "--never-answer-record") {
            ok = ParseRecordList(text, options.tester.withheldRecords);
        } else if (name == "--silent-after") {
            ok = ParseSeconds(text, options.silentAfterSeconds);
        } else if (name == "--hangup-after") {
            ok = ParseSeconds(text, options.hangupAfterSeconds);
        } else {
            ok = ParseSeconds(text, options.garbageEverySeconds);
        }
        if (!ok) {
            error = "bad value '" + text + "' for " + name;
            return false;
        }
    }
    return true;
}

std::string UsageText() {
    return "Usage: xdsltm-sim [options]\n"
           "Simulated ADSL line tester on a pseudo-terminal; prints the device path as the first output line.\n"
           "  --link PATH                  also make symbolic link PATH to the device (removed at exit)\n"
           "  --line PLAN                  showtime-fast | showtime-interleaved (default) | idle | training | cycle\n"
           "  --seed N                     seed for line figures, records and garbage (default 1)\n"
           "  --keepalive-word W           keep-alive word the program sends (default tulep)\n"
           "  --not-ready N                answer the first N handshake requests after start with 'not ready'\n"
           "  --records K                  only records 1..K hold data, the others are empty (default 50)\n"
           "  --never-answer-record N[,M]  never answer requests for these records (repeatable)\n"
           "  --silent                     never answer anything\n"
           "  --silent-after SECONDS       stop answering after this time\n"
           "  --hangup-after SECONDS       close the device after this time (the program sees a hang-up), exit\n"
           "  --garbage-every SECONDS      send a burst of noise bytes between replies this often\n"
           "  --pace                       send at the byte rate of 115200 baud 8N1 (86.8 us per byte)\n"
           "  --log FILE                   log received and sent items: '<usec> RX|TX|EV <KIND> <detail>'\n"
           "  --help                       show this list\n";
}

}  // namespace xdsltm::sim
