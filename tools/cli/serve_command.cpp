// xdsltm-cli serve: polls the tester as stats --polls 0 --reconnect does (with --tones also the bit
// table once a minute) and serves the latest values at GET /metrics in the Prometheus text format
// until SIGINT or SIGTERM, so that one Prometheus server can watch many lines.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <prometheus/exposer.h>
#include <string>

#include "exit_codes.h"
#include "history_options.h"
#include "link/link_manager.h"
#include "link_session.h"
#include "metrics/listen_address.h"
#include "metrics/metrics_holder.h"
#include "options.h"
#include "subcommand.h"

namespace xdsl::cli {
namespace {

using namespace std::chrono_literals;

struct ServeOptions {
    std::string port;
    std::string listen = "127.0.0.1:" + std::to_string(kDefaultListenPort);
    long timeout = 15;  // seconds without a refresh before the tester counts as not ready
    bool tones = false;
    bool history = false;
    std::string database;
    long reconnectPause = 10;
};

int RunServe(const ServeOptions& options) {
    const ListenAddress address = *ParseListenAddress(options.listen);  // checked on the command line
    // First: it blocks the stop signals before the HTTP server's threads start.
    CLinkSession session;
    auto holder = std::make_shared<CMetricsHolder>(options.port, std::chrono::seconds(options.timeout));
    std::unique_ptr<prometheus::Exposer> exposer;
    try {
        exposer = std::make_unique<prometheus::Exposer>(address.Text(), 2);
    } catch (const std::exception&) {
        std::string reason = BindFailure(address);
        std::fprintf(stderr, "xdsltm-cli: cannot listen on %s: %s\n", address.Text().c_str(),
                     reason.empty() ? "the HTTP server did not start" : reason.c_str());
        return kExitFailed;
    }
    exposer->RegisterCollectable(holder);
    const std::vector<int> ports = exposer->GetListeningPorts();
    std::fprintf(stderr, "Serving the metrics at http://%s:%d/metrics\n", address.host.c_str(),
                 ports.empty() ? address.port : ports.front());

    std::optional<CRunHistory> history;
    if (options.history) {
        history.emplace(options.database);
    }
    CLinkManager& link = *CLinkManager::Instance();
    CLinkSession::PollRun run;
    run.port = options.port;
    run.commands = {{"adsl info --stats\r\n"}};
    if (options.tones) {
        // Between two statistics polls, once a minute.
        run.commands.push_back({"adsl info --Bits\r\n", 60s, 4500ms});
    }
    run.polls = 0;
    run.timeout = std::chrono::seconds(options.timeout);
    run.reconnectPause = std::chrono::seconds(options.reconnectPause);
    // The value map's change number at the last refresh: a refresh that leaves it (a line in
    // training, or the values a previous connection left) carries no values of its own.
    uint64_t lastGeneration = 0;
    run.connected = [&] {
        lastGeneration = link.ValuesGeneration();
        holder->Connected();
        if (history) {
            history->Recorder().BeginConnection(options.port, lastGeneration);
        }
    };
    run.ended = [&] {
        holder->Disconnected();
        if (history) {
            history->Recorder().EndConnection();
        }
    };
    run.onRefresh = [&](size_t command) {
        if (command == 1) {
            std::vector<uint16_t> bits = link.GetBits();
            if (history) {
                history->Recorder().RecordBits(bits);
            }
            holder->Bits(std::move(bits));
            return true;
        }
        // One snapshot: the values and their change number from the same set.
        const LinkValues snapshot = link.GetValues();
        LineValues values = LineValuesOf(snapshot.map);
        if (history) {
            history->Recorder().RecordStats(values, snapshot.generation);
        }
        const bool own = snapshot.generation != lastGeneration;
        lastGeneration = snapshot.generation;
        holder->Stats(own ? std::optional<LineValues>(std::move(values)) : std::nullopt);
        return true;
    };
    // Ends only on a signal, which is success.
    session.Run(run);
    holder->Disconnected();
    exposer.reset();
    return history && !history->Finish() ? kExitFailed : kExitOk;
}

}  // namespace

CSubcommand AddServeCommand(CLI::App& cli) {
    auto options = std::make_shared<ServeOptions>();
    CLI::App* command = cli.add_subcommand(
        "serve", "poll the tester until SIGINT or SIGTERM and serve its values at GET /metrics for Prometheus");
    AddPortOption(*command, options->port);
    command
        ->add_option("--listen", options->listen,
                     "where to serve: HOST:PORT (HOST an IPv4 address, or an IPv6 address in brackets) or PORT "
                     "alone on 127.0.0.1; PORT 0 takes a free port, named on standard error. The metrics have no "
                     "authentication and no encryption: any other address than a loopback one serves them to "
                     "everyone who can reach it")
        ->type_name("ADDRESS")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](std::string& text) {
                return ParseListenAddress(text) ? std::string()
                                                : "'" + text +
                                                      "' is not HOST:PORT or PORT (an IP address, a port "
                                                      "from 0 to 65535)";
            },
            "", "ADDRESS"));
    AddNumberOption(*command, "--timeout", options->timeout, 1, 3600,
                    "seconds without a refresh after which the tester counts as not ready, the line values are "
                    "no longer served and the connection is made again");
    command->add_flag("--tones", options->tones,
                      "also poll the bit table once a minute and serve it as xdsl_tone_bits");
    command->add_flag("--history", options->history,
                      "also store each refresh in the line history, as stats --history does");
    AddDatabaseOption(*command, options->database)->needs(command->get_option("--history"));
    AddNumberOption(*command, "--reconnect-pause", options->reconnectPause, 1, 3600,
                    "seconds between two connection attempts after a failed connection or a drop");
    return {command, [options] { return RunServe(*options); }};
}

}  // namespace xdsl::cli
