// xdsltm-cli: drives the link core without windows, for scripted tests and quick checks.
//   xdsltm-cli stats --port DEV [--polls N]   line statistics, one key=value block per refresh
//   xdsltm-cli bits  --port DEV [--polls N]   bit table, one TONE=BITS block per refresh
// It connects exactly as the program's Connect command does and polls as the live views do.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "link/handshake.h"
#include "link/link_manager.h"
#include "link/link_messages.h"
#include "link/link_threads.h"
#include "link/stats_keys.h"
#include "platform/plain_ui_loop.h"
#include "platform/window_registry.h"

namespace {

using namespace xdsl;
using namespace std::chrono_literals;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr auto kPollPeriod = 3000ms;

struct Options {
    enum Command { Stats, Bits } command = Stats;
    std::string port;
    long polls = 1;
};

void PrintUsage(FILE* out) {
    std::fputs(
        "usage: xdsltm-cli stats --port DEV [--polls N]\n"
        "       xdsltm-cli bits  --port DEV [--polls N]\n"
        "  stats   print the 24 line values as key=value lines after each refresh\n"
        "  bits    print the bit table as TONE=BITS lines (tone counted from 1) after each refresh\n"
        "  --port DEV   serial device of the tester, e.g. /dev/ttyUSB0\n"
        "  --polls N    refreshes to print before exiting (default 1)\n",
        out);
}

// Parses the arguments; on a usage error prints what is wrong and returns false.
bool ParseOptions(int argc, char** argv, Options& options) {
    if (argc < 2) {
        std::fputs("xdsltm-cli: missing command\n", stderr);
        return false;
    }
    std::string_view command = argv[1];
    if (command == "--help" || command == "-h") {
        PrintUsage(stdout);
        std::exit(kExitOk);
    }
    if (command == "stats") {
        options.command = Options::Stats;
    } else if (command == "bits") {
        options.command = Options::Bits;
    } else {
        std::fprintf(stderr, "xdsltm-cli: unknown command '%s'\n", argv[1]);
        return false;
    }
    for (int i = 2; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--port" || arg == "--polls") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "xdsltm-cli: %s needs a value\n", argv[i]);
                return false;
            }
            const char* value = argv[++i];
            if (arg == "--port") {
                options.port = value;
            } else {
                char* end = nullptr;
                errno = 0;
                options.polls = std::strtol(value, &end, 10);
                if (errno != 0 || end == value || *end != '\0' || options.polls < 1) {
                    std::fprintf(stderr, "xdsltm-cli: --polls needs a whole number of at least 1, not '%s'\n", value);
                    return false;
                }
            }
        } else {
            std::fprintf(stderr, "xdsltm-cli: unknown option '%s'\n", argv[i]);
            return false;
        }
    }
    if (options.port.empty()) {
        std::fputs("xdsltm-cli: --port DEV is required\n", stderr);
        return false;
    }
    return true;
}

void PrintStats(CLinkManager& link) {
    for (std::string_view key : kStatsKeys) {
        std::string value = link.GetValue(std::string(key));
        std::fwrite(key.data(), 1, key.size(), stdout);
        std::fputc('=', stdout);
        std::fwrite(value.data(), 1, value.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PrintBits(CLinkManager& link) {
    size_t count = link.GetBitCount();
    for (size_t i = 0; i < count; ++i) {
        std::printf("%zu=%d\n", i + 1, link.GetBit(i));
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Connects as the Connect command does: threads, 1000 ms, open, handshake, ready.
int Connect(CPlainUiLoop& ui, CLinkManager& link, const std::string& port) {
    std::fprintf(stderr, "Connecting to %s ...\n", port.c_str());
    if (!StartLinkThreads()) {
        std::fputs("xdsltm-cli: cannot start the link threads\n", stderr);
        return kExitFailed;
    }
    ui.RunFor(1000ms);
    if (!OpenLinkPort(port)) {
        std::fputs("Bad serial port\n", stderr);
        if (int error = link.LastOpenError()) {
            std::fprintf(stderr, "%s: %s\n", port.c_str(), std::strerror(error));
        }
        return kExitFailed;
    }

    std::fputs("Initializing Modem!\n", stderr);
    CHandshake handshake(SystemClock());
    handshake.Start();
    WindowHandle window = CWindowRegistry::Instance().Register([&](const Message& msg) -> intptr_t {
        if (msg.message == WM_LINK_DATA) {
            handshake.OnFrame(reinterpret_cast<const uint8_t*>(msg.wParam), static_cast<size_t>(msg.lParam));
        }
        return 0;
    });
    link.SetHandshakeWindow(window);
    ui.RunUntil([&] { return handshake.Poll() != CHandshake::Waiting; }, CHandshake::kTimeout + 5s, 5ms);
    if (handshake.GetState() == CHandshake::Done) {
        link.SetHandshakeWindow(0);
    }
    CWindowRegistry::Instance().Unregister(window);
    if (handshake.GetState() != CHandshake::Done) {
        std::fputs("Failed, try again!\n", stderr);
        return kExitFailed;
    }

    std::fputs("Waiting for the tester ...\n", stderr);
    ui.RunUntil([&] { return link.IsReady() || !link.IsConnected(); }, 70s, 5ms);
    if (!link.IsReady()) {
        std::fputs("xdsltm-cli: the tester did not answer\n", stderr);
        return kExitFailed;
    }
    std::fputs("Ready.\n", stderr);
    return kExitOk;
}

// Polls as the live views do: the command every 3000 ms while ready, a print per refresh.
int Poll(CPlainUiLoop& ui, CLinkManager& link, const Options& options) {
    const std::string command = options.command == Options::Stats ? "adsl info --stats\r\n" : "adsl info --Bits\r\n";
    long refreshes = 0;
    link.ClearSendQueue();
    WindowHandle window = CWindowRegistry::Instance().Register([&](const Message& msg) -> intptr_t {
        if (msg.message == WM_LINK_DATA && msg.wParam == 0 && refreshes < options.polls) {
            options.command == Options::Stats ? PrintStats(link) : PrintBits(link);
            ++refreshes;
        }
        return 0;
    });
    link.SetDataWindow(window);
    while (refreshes < options.polls && link.IsConnected()) {
        ui.RunUntil([&] { return refreshes >= options.polls || !link.IsConnected(); }, kPollPeriod, 5ms);
        if (refreshes >= options.polls || !link.IsConnected()) {
            break;
        }
        if (link.IsReady()) {
            link.QueueSend(reinterpret_cast<const uint8_t*>(command.data()), static_cast<int>(command.size()));
        }
    }
    link.SetDataWindow(0);
    CWindowRegistry::Instance().Unregister(window);
    if (refreshes < options.polls) {
        std::fputs("xdsltm-cli: the link was dropped\n", stderr);
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    CLinkManager* link = CLinkManager::Instance();
    if (link == nullptr) {
        return kExitFailed;
    }
    int result;
    {
        CPlainUiLoop ui;
        StartKeepAliveThread();
        result = Connect(ui, *link, options.port);
        if (result == kExitOk) {
            result = Poll(ui, *link, options);
        }
    }
    // The UI loop has shut down, so no worker waits on it any more.
    link->StopAllThreads(std::chrono::milliseconds(2000));
    return result;
}
