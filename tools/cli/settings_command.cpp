// xdsltm-cli settings: the tester's connection settings as key=value lines; with --set or a new
// password, the settings changed and written as the settings view's Set does, the handshake the
// tester's restart needs, and the settings read back to confirm them. The password is never
// printed and never taken from the command line.
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checked_output.h"
#include "exit_codes.h"
#include "link/link_manager.h"
#include "link/settings_session.h"
#include "link_session.h"
#include "options.h"
#include "password_input.h"
#include "settings_options.h"
#include "subcommand.h"
#include "terminal_text.h"

namespace xdsl::cli {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct SettingsOptions {
    std::string port;
    long timeout = 15;
    std::vector<std::string> sets;
    std::string passwordFile;
    bool passwordStdin = false;
};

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
    for (const SettingsChoice& choice : kSettingsChoices) {
        const int32_t value = values.*choice.value;
        const bool named = value >= 1 && static_cast<size_t>(value) <= choice.words.size();
        shown[choice.key] = named ? std::string(choice.words[static_cast<size_t>(value) - 1]) : std::to_string(value);
    }
    std::string block;
    for (size_t i = 0; i < kSettingsKeys.size(); ++i) {
        block.append(kSettingsKeys[i]).append("=").append(shown[i]).append("\n");
    }
    return block;
}

// The names of the fields in which two sets of settings differ, as the output's keys ("password"
// among them, never its value).
std::string Differences(const SettingsValues& a, const SettingsValues& b) {
    const std::pair<const SettingsField*, std::string_view> keys[] = {
        {&kVpiField, kSettingsKeys[KeyVpi]},
        {&kVciField, kSettingsKeys[KeyVci]},
        {&kLanPingField, kSettingsKeys[KeyLanPing]},
        {&kWanPingField, kSettingsKeys[KeyWanPing]},
        {&kUserNameField, kSettingsKeys[KeyUser]},
        {&kEncapsulationField, kSettingsKeys[KeyEncapsulation]},
        {&kXdslModeField, kSettingsKeys[KeyXdslMode]},
        {&kProtocolField, kSettingsKeys[KeyProtocol]},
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
            return RefuseSetting(*result.message);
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
    SettingsChanges changes;
    for (const std::string& set : options.sets) {
        if (int result = ParseSet(set, changes); result != kExitOk) {
            return result;
        }
    }
    if (int result = TakePassword(options.passwordFile, options.passwordStdin, changes.password); result != kExitOk) {
        return result;
    }
    // The given values alone, checked as Set checks them, before the tester is touched.
    SettingsValues probe;
    probe.userName = probe.password = "-";
    changes.ApplyTo(probe);
    if (std::optional<std::string> message = CheckSettings(probe)) {
        return RefuseSetting(*message);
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
        return RefuseSetting(*message);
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
