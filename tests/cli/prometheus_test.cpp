// xdsltm-cli serve feeding a real Prometheus: the simulated tester on a steady line, the exporter
// and a private Prometheus server (its own configuration and data folder, scraping every second),
// all on 127.0.0.1. The server's view of the margin and the line state must be the exporter's and
// the simulator's; promtool reads a scrape. Without prometheus or promtool the test is skipped and
// says why; with XDSLTM_REQUIRE_PROMETHEUS set (as in CI) it fails instead.
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "support/child_process.h"
#include "support/http_get.h"
#include "support/promtool.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;
using test::CTempFolder;

// A free loopback port: bound to port 0, named and closed (the server binds it a moment later).
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// The local addresses ("7F000001:1F91" as the kernel writes them, IPv4 or IPv6) of the sockets
// that `pid` listens on.
std::set<std::string> ListeningAddresses(pid_t pid) {
    std::set<std::string> inodes;
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* dir = opendir(fdDir.c_str())) {
        while (dirent* entry = readdir(dir)) {
            char target[256];
            ssize_t n = readlink((fdDir + "/" + entry->d_name).c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, static_cast<size_t>(n)).starts_with("socket:[")) {
                inodes.insert(std::string(target + 8, static_cast<size_t>(n) - 9));
            }
        }
        closedir(dir);
    }
    std::set<std::string> addresses;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state == "0A" && inodes.count(inode)) {
                addresses.insert(local);
            }
        }
    }
    return addresses;
}

bool OnLoopbackOnly(const std::set<std::string>& addresses) {
    for (const std::string& address : addresses) {
        // 127.0.0.1, or ::1 in the kernel's IPv6 form.
        if (!address.starts_with("0100007F:") && !address.starts_with("00000000000000000000000001000000:")) {
            return false;
        }
    }
    return !addresses.empty();
}

// The value of the first sample of an instant query, as Prometheus wrote it; none when there is
// no sample or no server.
std::optional<std::string> QueryValue(int port, const std::string& encodedQuery) {
    auto reply = test::HttpGet("127.0.0.1", port, "/api/v1/query?query=" + encodedQuery);
    static const std::regex kValue(R"re("value":\[[0-9.e+]+,"([^"]*)"\])re");
    std::smatch match;
    if (!reply || reply->status != 200 || !std::regex_search(reply->body, match, kValue)) {
        return std::nullopt;
    }
    return match[1].str();
}

// The value of one series in a scrape of the exporter.
std::optional<std::string> ScrapedValue(int port, const std::string& series) {
    auto reply = test::HttpGet("127.0.0.1", port, "/metrics");
    if (!reply || reply->status != 200) {
        return std::nullopt;
    }
    for (const std::string& line : test::Lines(reply->body)) {
        if (line.starts_with(series + " ")) {
            return line.substr(series.size() + 1);
        }
    }
    return std::nullopt;
}

// One key's value in the blocks `stats` printed.
std::string StatsValue(const std::string& out, const std::string& key) {
    for (const std::string& line : test::Lines(out)) {
        if (line.starts_with(key + "=")) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

TEST(Prometheus, ARealServerScrapesTheExporterAndSeesTheSimulatorsLine) {
#if !defined(XDSLTM_PROMETHEUS) || !defined(XDSLTM_PROMTOOL)
    if (std::getenv("XDSLTM_REQUIRE_PROMETHEUS") != nullptr) {
        FAIL() << "prometheus or promtool was not found when the tests were configured";
    }
    GTEST_SKIP() << "prometheus or promtool is not installed (Debian package prometheus)";
#else
    CTempFolder folder;
    test::CSimProcess sim({"--line", "showtime-interleaved", "--seed", "4"});
    ASSERT_TRUE(sim.Ok());
    // The line's figures as the tester gives them: the rates stay while the line stays trained,
    // the margin wanders less than a dB either way of where it trained.
    auto stats = test::RunProcess(XDSLTM_CLI_PATH, {"stats", "--port", sim.Device(), "--polls", "1"}, 60);
    ASSERT_EQ(stats.status, 0) << stats.err;
    const double rateDown = std::stod(StatsValue(stats.out, "jiaozhi_dn")) * 1000;
    const double marginDown = std::stod(StatsValue(stats.out, "zaosheng_dn"));

    test::CChildProcess serve(XDSLTM_CLI_PATH, {"serve", "--port", sim.Device(), "--listen", "0"});
    ASSERT_TRUE(serve.ReadUntil(1, "/metrics\n", 20s)) << serve.Err();
    const std::string& served = serve.Err();
    const size_t end = served.find("/metrics\n");
    const int exporterPort = std::stoi(served.substr(served.rfind(':', end) + 1));

    const int serverPort = FreePort();
    ASSERT_GT(serverPort, 0);
    const std::string config = folder.File("prometheus.yml");
    CTempFolder::Write(config,
                       "global:\n"
                       "  scrape_interval: 1s\n"
                       "  scrape_timeout: 1s\n"
                       "scrape_configs:\n"
                       "  - job_name: xdsl\n"
                       "    static_configs:\n"
                       "      - targets: ['127.0.0.1:" +
                           std::to_string(exporterPort) + "']\n");
    test::CChildProcess server(XDSLTM_PROMETHEUS,
                               {"--config.file=" + config, "--storage.tsdb.path=" + folder.File("data"),
                                "--web.listen-address=127.0.0.1:" + std::to_string(serverPort), "--log.level=warn"});
    ASSERT_TRUE(server.Started());

    // The target is up and the line's first refresh has been scraped.
    const std::string port = "port%3D%22" + sim.Device() + "%22";
    std::optional<std::string> up, lineUp;
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < deadline && !(up == "1" && lineUp == "1");
         std::this_thread::sleep_for(250ms)) {
        up = QueryValue(serverPort, "up%7Bjob%3D%22xdsl%22%7D");
        lineUp = QueryValue(serverPort, "xdsl_line_up%7B" + port + "%7D");
    }
    ASSERT_EQ(up, "1") << server.Err();
    ASSERT_EQ(lineUp, "1") << serve.Err();

    // The server holds what the exporter serves: the same margin, unless a refresh came between the
    // two readings (then again, after the next scrape).
    const std::string margin = "xdsl_snr_margin_db{port=\"" + sim.Device() + "\",direction=\"down\"}";
    std::optional<std::string> queried, scraped;
    for (int attempt = 0; attempt < 10 && (!queried || queried != scraped); ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(1100ms);
        }
        scraped = ScrapedValue(exporterPort, margin);
        queried = QueryValue(serverPort, "xdsl_snr_margin_db%7B" + port + "%2Cdirection%3D%22down%22%7D");
    }
    ASSERT_TRUE(scraped);
    EXPECT_EQ(queried, scraped);
    EXPECT_NEAR(std::stod(*queried), marginDown, 1.6);
    // The rate, fixed while the line stays trained, as the simulator gave it before.
    const std::string rate =
        "xdsl_rate_bits_per_second{port=\"" + sim.Device() + "\",direction=\"down\",path=\"interleaved\"}";
    std::optional<std::string> scrapedRate = ScrapedValue(exporterPort, rate);
    ASSERT_TRUE(scrapedRate);
    EXPECT_EQ(std::stod(*scrapedRate), rateDown);
    EXPECT_EQ(QueryValue(serverPort, "xdsl_rate_bits_per_second%7B" + port +
                                         "%2Cdirection%3D%22down%22%2Cpath%3D%22interleaved%22%7D"),
              scrapedRate);

    auto scrape = test::HttpGet("127.0.0.1", exporterPort, "/metrics");
    ASSERT_TRUE(scrape);
    EXPECT_EQ(test::PromtoolMetricsProblems(XDSLTM_PROMTOOL, scrape->body), "");

    // Nothing of the run listens beyond the loopback address.
    EXPECT_TRUE(OnLoopbackOnly(ListeningAddresses(serve.Pid())));
    EXPECT_TRUE(OnLoopbackOnly(ListeningAddresses(server.Pid())));

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(20s), 0) << server.Err();
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(10s), 0) << serve.Err();
#endif
}

}  // namespace
}  // namespace xdsl
