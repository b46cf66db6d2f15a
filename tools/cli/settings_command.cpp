// xdsltm-cli settings: the tester's connection settings as key=value lines; with --set or a new
// password, the settings changed and written as the settings view's Set does, the handshake the
// tester's restart needs, and the settings read back to confirm them. The password is never
// printed and never taken from the command line.
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "checked_output.h"
#include "exit_codes.h"
#include "link/latin1_text.h"
#include "link/link_manager.h"
#include "link/settings_session.h"
#include "link_session.h"
#include "options.h"
#include "subcommand.h"
#include "terminal_text.h"

namespace xdsl::cli {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr size_t kPasswordInputLimit = 4096;  // far above any password the field takes

// The keys of the output and of --set, in the order they are printed.
enum Key { KeyVpi, KeyVci, KeyLanPing, KeyWanPing, KeyUser, KeyEncapsulation, KeyXdslMode, KeyProtocol, KeyCount };
constexpr std::array<std::string_view, KeyCount> kKeys = {"vpi",  "vci",           "lan_ping",  "wan_ping",
                                                          "user", "encapsulation", "xdsl_mode", "protocol"};

// The words of a radio group, indexed by value - 1.
struct Choice {
    Key key;
    std::vector<std::string_view> words;
    int32_t SettingsValues::*value;
};
const std::array<Choice, 3> kChoices = {{
    {KeyEncapsulation, {"llc", "vcmux"}, &SettingsValues::encapsulation},
    {KeyXdslMode, {"annex-m", "other"}, &SettingsValues::xdslMode},
    {KeyProtocol, {"pppoa", "bridge", "pppoe"}, &SettingsValues::protocol},
}};

struct SettingsOptions {
    std::string port;
    long timeout = 15;
    std::vector<std::string> sets;
    std::string passwordFile;
    bool passwordStdin = false;
};

// What the command line changes; each field given at most once.
struct Changes {
    std::array<bool, KeyCount> given{};
    SettingsValues values;  // the given fields only
    std::optional<std::string> password;

    bool Any() const { return password || std::find(given.begin(), given.end(), true) != given.end(); }
    void ApplyTo(SettingsValues& target) const {
        if (given[KeyVpi]) {
            target.vpi = values.vpi;
        }
        if (given[KeyVci]) {
            target.vci = values.vci;
        }
        if (given[KeyLanPing]) {
            target.lanPing = values.lanPing;
        }
        if (given[KeyWanPing]) {
            target.wanPing = values.wanPing;
        }
        if (given[KeyUser]) {
            target.userName = values.userName;
        }
        for (const Choice& choice : kChoices) {
            if (given[choice.key]) {
                target.*choice.value = values.*choice.value;
            }
        }
        if (password) {
            target.password = *password;
        }
    }
};

int Refuse(const std::string& message) {
    std::fprintf(stderr, "xdsltm-cli: %s\n", message.c_str());
    return kExitUsage;
}

// "a.b.c.d", each part 0 to 255 in one to three digits.
std::optional<std::array<uint8_t, 4>> ParseAddress(std::string_view text) {
    std::array<uint8_t, 4> address{};
    for (size_t i = 0; i < address.size(); ++i) {
        const size_t end = i < 3 ? text.find('.') : text.size();
        const std::string_view part = text.substr(0, end);
        if (end == std::string_view::npos || part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        const int value = std::stoi(std::string(part));
        if (value > 255) {
            return std::nullopt;
        }
        address[i] = static_cast<uint8_t>(value);
        text.remove_prefix(std::min(text.size(), end + 1));
    }
    return address;
}

// One --set KEY=VALUE into `changes`; kExitOk, or kExitUsage with the reason on standard error.
// Neither the value nor a text without "=" is echoed: it might be a password typed by mistake.
int ParseSet(const std::string& argument, Changes& changes) {
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) {
        return Refuse("--set needs KEY=VALUE");
    }
    const std::string key = argument.substr(0, equals);
    const std::string_view value = std::string_view(argument).substr(equals + 1);
    if (key == "password") {
        return Refuse("the password is never given on the command line: use --password-file FILE or --password-stdin");
    }
    const auto found = std::find(kKeys.begin(), kKeys.end(), key);
    if (found == kKeys.end()) {
        return Refuse("--set: unknown key '" + key +
                      "' (keys: vpi, vci, lan_ping, wan_ping, user, encapsulation, xdsl_mode, protocol)");
    }
    const Key k = static_cast<Key>(found - kKeys.begin());
    if (changes.given[k]) {
        return Refuse("--set: " + key + " given twice");
    }
    changes.given[k] = true;
    SettingsValues& v = changes.values;
    switch (k) {
        case KeyVpi:
        case KeyVci: {
            const std::optional<int32_t> number = ParseSettingsInteger(value);
            if (!number) {
                return Refuse(IntegerPromptFor(k == KeyVpi ? "VPI" : "VCI"));
            }
            (k == KeyVpi ? v.vpi : v.vci) = *number;
            return kExitOk;
        }
        case KeyLanPing: {
            const auto address = ParseAddress(value);
            if (!address) {
                return Refuse("lan_ping: an address a.b.c.d with each part from 0 to 255");
            }
            v.lanPing = *address;
            return kExitOk;
        }
        case KeyWanPing:
        case KeyUser: {
            const std::optional<std::string> latin1 = Latin1FromUtf8(value);
            const SettingsField& field = k == KeyWanPing ? kWanPingField : kUserNameField;
            if (!latin1) {
                return Refuse(FieldLimitMessage(field));
            }
            (k == KeyWanPing ? v.wanPing : v.userName) = *latin1;
            return kExitOk;
        }
        default:
            break;
    }
    for (const Choice& choice : kChoices) {
        if (choice.key != k) {
            continue;
        }
        const auto word = std::find(choice.words.begin(), choice.words.end(), value);
        if (word == choice.words.end()) {
            std::string words;
            for (std::string_view w : choice.words) {
                words.append(words.empty() ? "" : ", ").append(w);
            }
            return Refuse(key + ": one of " + words);
        }
        v.*choice.value = static_cast<int32_t>(word - choice.words.begin()) + 1;
    }
    return kExitOk;
}

// A terminal's echo turned off while a password is typed, and back on however the read ends (a
// signal that ends the process included).
struct termios g_savedTerminal;
void RestoreTerminalAndRaise(int signal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class CNoEcho {
  public:
    CNoEcho() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) {
            return;
        }
        m_active = true;
        std::signal(SIGINT, RestoreTerminalAndRaise);
        std::signal(SIGTERM, RestoreTerminalAndRaise);
        struct termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        std::fputs("Password: ", stderr);
    }
    ~CNoEcho() {
        if (m_active) {
            tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            std::fputc('\n', stderr);
        }
    }
    bool Active() const { return m_active; }

  private:
    bool m_active = false;
};

// Reads a password from `fd`: all of it up to the end (from a terminal: one line), one line end
// at its end dropped. False with errno on a read error.
bool ReadPassword(int fd, bool oneLine, std::string& text) {
    char buffer[256];
    while (text.size() <= kPasswordInputLimit) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
        std::fill(std::begin(buffer), std::end(buffer), '\0');
        if (oneLine && text.find('\n') != std::string::npos) {
            break;
        }
    }
    if (text.ends_with('\n')) {
        text.pop_back();
        if (text.ends_with('\r')) {
            text.pop_back();
        }
    }
    return true;
}

// Warns, as ssh-like tools do, when a password file may be read or changed by other users; the
// run goes on.
void WarnIfOthersMayUse(int fd, const std::string& path) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return;
    }
    const char* what = (st.st_mode & (S_IRGRP | S_IROTH)) != 0   ? "readable"
                       : (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? "writable"
                                                                 : nullptr;
    if (what != nullptr) {
        std::fprintf(stderr, "xdsltm-cli: %s is %s by others; chmod 600 it\n", path.c_str(), what);
    }
}

int TakePassword(const SettingsOptions& options, Changes& changes) {
    std::string text;
    if (!options.passwordFile.empty()) {
        const int fd = open(options.passwordFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            WarnIfOthersMayUse(fd, options.passwordFile);
        }
        const bool ok = fd >= 0 && ReadPassword(fd, false, text);
        const int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        if (!ok) {
            return Refuse("cannot read the password file " + options.passwordFile + ": " + std::strerror(error));
        }
    } else if (options.passwordStdin) {
        CNoEcho noEcho;
        if (!ReadPassword(STDIN_FILENO, noEcho.Active(), text)) {
            return Refuse(std::string("cannot read the password from standard input: ") + std::strerror(errno));
        }
    } else {
        return kExitOk;
    }
    const std::optional<std::string> latin1 = Latin1FromUtf8(text);
    std::fill(text.begin(), text.end(), '\0');
    if (!latin1) {
        return Refuse(FieldLimitMessage(kPasswordField));
    }
    changes.password = *latin1;
    return kExitOk;
}

std::string Format(const SettingsValues& values) {
    const auto& lan = values.lanPing;
    std::array<std::string, KeyCount> shown = {
        std::to_string(values.vpi),
        std::to_string(values.vci),
        std::to_string(lan[0]) + "." + std::to_string(lan[1]) + "." + std::to_string(lan[2]) + "." +
            std::to_string(lan[3]),
        TerminalText(values.wanPing),
        TerminalText(values.userName),
    };
    for (const Choice& choice : kChoices) {
        const int32_t value = values.*choice.value;
        const bool named = value >= 1 && static_cast<size_t>(value) <= choice.words.size();
        shown[choice.key] = named ? std::string(choice.words[static_cast<size_t>(value) - 1]) : std::to_string(value);
    }
    std::string block;
    for (size_t i = 0; i < kKeys.size(); ++i) {
        block.append(kKeys[i]).append("=").append(shown[i]).append("\n");
    }
    return block;
}

// The names of the fields in which two sets of settings differ, as the output's keys ("password"
// among them, never its value).
std::string Differences(const SettingsValues& a, const SettingsValues& b) {
    const std::pair<const SettingsField*, std::string_view> keys[] = {
        {&kVpiField, kKeys[KeyVpi]},           {&kVciField, kKeys[KeyVci]},
        {&kLanPingField, kKeys[KeyLanPing]},   {&kWanPingField, kKeys[KeyWanPing]},
        {&kUserNameField, kKeys[KeyUser]},     {&kEncapsulationField, kKeys[KeyEncapsulation]},
        {&kXdslModeField, kKeys[KeyXdslMode]}, {&kProtocolField, kKeys[KeyProtocol]},
        {&kPasswordField, "password"},
    };
    std::string names;
    for (const SettingsField* field : SettingsDifferences(a, b)) {
        for (const auto& [known, key] : keys) {
            if (known == field) {
                names.append(names.empty() ? "" : ", ").append(key);
            }
        }
    }
    return names;
}

// The settings conversation over a connected link: the one data window, and the session whose
// rules the frames follow at the time (a read, or the write and the handshake after it).
class CSettingsRun {
  public:
    explicit CSettingsRun(CLinkSession& link)
        : m_link(link), m_window([this](const LinkFrame& frame) { OnFrame(frame); }) {
        CLinkManager::Instance()->SetDataWindow(m_window.Handle());
    }
    ~CSettingsRun() { CLinkManager::Instance()->SetDataWindow(0); }

    // Asks for the settings as a freshly opened settings view does (what was queued before is
    // dropped), except that the first request leaves at once; kExitOk once `settings` holds the
    // tester's answer.
    int Read(CSettingsSession& settings, std::chrono::seconds timeout) {
        m_current = &settings;
        m_reading = true;
        m_applied = false;
        CLinkManager::Instance()->ClearSendQueue();
        settings.Open();
        const auto deadline = SteadyClock::now() + timeout;
        auto nextTick = SteadyClock::now() + CSettingsSession::kRequestPeriod;
        settings.OnTimer();
        while (true) {
            switch (m_link.WaitFor([this] { return m_applied; }, std::min(nextTick, deadline), true)) {
                case CLinkSession::WaitEnd::kDone:
                    m_reading = false;
                    return kExitOk;
                case CLinkSession::WaitEnd::kInterrupted:
                    std::fputs("xdsltm-cli: interrupted\n", stderr);
                    return kExitFailed;
                case CLinkSession::WaitEnd::kDropped:
                    m_link.ReportDropped();
                    return kExitFailed;
                case CLinkSession::WaitEnd::kDeadline:
                    break;
            }
            const auto now = SteadyClock::now();
            if (now >= deadline) {
                std::fprintf(stderr, "xdsltm-cli: the tester sent no settings within %lld s\n",
                             static_cast<long long>(timeout.count()));
                return kExitFailed;
            }
            if (now >= nextTick) {
                settings.OnTimer();
                while (nextTick <= now) {
                    nextTick += CSettingsSession::kRequestPeriod;
                }
            }
        }
    }

    // Set with `values` on the session that read the settings, then the handshake of the box that
    // follows a Set. The tester's 11-byte answer to the write may come first, or not at all.
    int Write(CSettingsSession& settings, const SettingsValues& values) {
        m_current = &settings;
        m_reading = false;
        const CSettingsSession::SetResult result = settings.Set(values);
        if (result.message) {
            return Refuse(*result.message);
        }
        if (!result.queued) {
            std::fputs("xdsltm-cli: the tester is not ready; nothing was written\n", stderr);
            return kExitFailed;
        }
        std::fputs("Writing the settings ...\n", stderr);
        return m_link.Handshake();
    }

  private:
    void OnFrame(const LinkFrame& frame) {
        if (m_current == nullptr) {
            return;
        }
        const auto result = m_current->OnFrame(frame.bytes.data(), frame.bytes.size());
        if (result == CSettingsSession::Applied) {
            m_applied = true;
        } else if (result == CSettingsSession::TimerStopped && m_reading) {
            // A late answer to the write must not end the requests of a read.
            m_current->Open();
        }
    }

    CLinkSession& m_link;
    CScopedWindow m_window;
    CSettingsSession* m_current = nullptr;
    bool m_reading = false;
    bool m_applied = false;
};

int Run(const SettingsOptions& options) {
    Changes changes;
    for (const std::string& set : options.sets) {
        if (int result = ParseSet(set, changes); result != kExitOk) {
            return result;
        }
    }
    if (int result = TakePassword(options, changes); result != kExitOk) {
        return result;
    }
    // The given values alone, checked as Set checks them, before the tester is touched.
    SettingsValues probe;
    probe.userName = probe.password = "-";
    changes.ApplyTo(probe);
    if (std::optional<std::string> message = CheckSettings(probe)) {
        return Refuse(*message);
    }

    CLinkSession link;
    if (int result = link.Connect(options.port); result != kExitOk) {
        return result;
    }
    const std::chrono::seconds timeout(options.timeout);
    CSettingsRun run(link);
    CSettingsSession settings;
    if (int result = run.Read(settings, timeout); result != kExitOk) {
        return result;
    }
    if (!changes.Any()) {
        return Out().Write(Format(settings.Values())) ? kExitOk : kExitFailed;
    }

    SettingsValues values = settings.Values();
    changes.ApplyTo(values);
    // With the tester's own values too, before anything is written.
    if (std::optional<std::string> message = CheckSettings(values)) {
        return Refuse(*message);
    }
    if (int result = run.Write(settings, values); result != kExitOk) {
        return result;
    }
    std::fputs("Reading the settings back ...\n", stderr);
    CSettingsSession readBack;
    if (int result = run.Read(readBack, timeout); result != kExitOk) {
        return result;
    }
    const std::string differences = Differences(readBack.Values(), SettingsAsStored(settings.Values()));
    if (!differences.empty()) {
        std::fprintf(stderr, "xdsltm-cli: the tester holds other settings than were written: %s\n",
                     differences.c_str());
        return kExitFailed;
    }
    std::fputs("Settings written and confirmed.\n", stderr);
    return Out().Write(Format(readBack.Values())) ? kExitOk : kExitFailed;
}

}  // namespace

CSubcommand AddSettingsCommand(CLI::App& cli) {
    auto options = std::make_shared<SettingsOptions>();
    CLI::App* command = cli.add_subcommand(
        "settings",
        "print the tester's connection settings as key=value lines (the password is never printed); with --set or a "
        "new password, change them, write them, wait for the tester's restart and read them back to confirm");
    AddPortOption(*command, options->port);
    AddNumberOption(*command, "--timeout", options->timeout, 1, 3600,
                    "seconds to wait for the settings after the first request, also when reading them back");
    command
        ->add_option("--set", options->sets,
                     "change one setting before writing (KEY=VALUE, repeatable, each key at most once); the values "
                     "are those of the output: vpi=0..999, vci=0..65536, lan_ping=A.B.C.D, wan_ping=TEXT (up to 18 "
                     "Latin-1 characters), user=TEXT (up to 25), encapsulation=llc|vcmux, xdsl_mode=annex-m|other, "
                     "protocol=pppoa|bridge|pppoe")
        ->type_name("KEY=VALUE")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    auto* file = command->add_option("--password-file", options->passwordFile,
                                     "write the password held in FILE (UTF-8, up to 25 Latin-1 characters; one line "
                                     "end at its end is dropped)");
    file->type_name("FILE");
    auto* stdinFlag = command->add_flag("--password-stdin", options->passwordStdin,
                                        "write the password read from standard input (from a terminal: one line, "
                                        "typed without echo)");
    file->excludes(stdinFlag);
    command->footer(
        "Output: vpi=, vci=, lan_ping=, wan_ping=, user=, encapsulation=, xdsl_mode=, protocol= lines in that order "
        "(a protocol other than pppoa, bridge or pppoe shows as its number). A write starts from the settings just "
        "read, password included, and changes only what is given. Values the settings view would refuse are refused "
        "before anything is written (exit 2). Exit 1: no answer, a failed handshake, or settings read back that "
        "differ from those written.");
    return {command, [options] { return Run(*options); }};
}

}  // namespace xdsl::cli
