// xdsltm-cli serve as a process against the simulated tester: the line's values appear at
// /metrics, vanish while the tester is gone and while its line is down, and come back after the
// reconnect; the stop signals end it with exit 0; an address it cannot bind ends it with exit 1
// and the reason, also for a user without special rights.
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/child_process.h"
#include "support/http_get.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;
using test::CTempFolder;

// The samples of a scrape, "name{labels}" to the value's text; the library's own exposer_*
// series left out.
using Scrape = std::map<std::string, std::string>;

std::optional<Scrape> ScrapeMetrics(int port) {
    std::optional<test::HttpReply> reply = test::HttpGet("127.0.0.1", port, "/metrics");
    if (!reply || reply->status != 200) {
        return std::nullopt;
    }
    Scrape samples;
    for (const std::string& line : test::Lines(reply->body)) {
        if (line.empty() || line[0] == '#' || line.starts_with("exposer_")) {
            continue;
        }
        size_t space = line.rfind(' ');
        samples[line.substr(0, space)] = line.substr(space + 1);
    }
    return samples;
}

// The port the run named on standard error ("Serving the metrics at http://127.0.0.1:N/metrics").
int ServedPort(test::CChildProcess& serve) {
    if (!serve.ReadUntil(1, "/metrics\n", 20s)) {
        return 0;
    }
    const std::string& err = serve.Err();
    size_t end = err.find("/metrics\n");
    size_t colon = err.rfind(':', end);
    return std::stoi(err.substr(colon + 1, end - colon - 1));
}

// Scrapes every 200 ms until `wanted` holds of a scrape; the last scrape, or none after `timeout`.
std::optional<Scrape> ScrapeUntil(int port, const std::function<bool(const Scrape&)>& wanted,
                                  std::chrono::seconds timeout) {
    for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(200ms)) {
        if (std::optional<Scrape> scrape = ScrapeMetrics(port); scrape && wanted(*scrape)) {
            return scrape;
        }
    }
    return std::nullopt;
}

// The series that speak of the line itself rather than of the tester or the exporter.
size_t LineSeries(const Scrape& scrape) {
    size_t count = 0;
    for (const auto& [name, value] : scrape) {
        count += name.starts_with("xdsl_") && !name.starts_with("xdsl_tester_ready") &&
                 !name.starts_with("xdsl_line_up") && !name.starts_with("xdsl_last_refresh") &&
                 !name.starts_with("xdsl_refreshes") && !name.starts_with("xdsl_connects");
    }
    return count;
}

TEST(CliServe, ValuesAppearVanishWhileTheLineIsDownAndComeBackAfterTheReconnect) {
    CTempFolder folder;
    const std::string device = folder.File("tester");
    const std::string label = "{port=\"" + device + "\"}";
    auto first = std::make_unique<test::CSimProcess>(std::vector<std::string>{"--link", device, "--hangup-after", "7"});
    ASSERT_TRUE(first->Ok());
    test::CChildProcess serve(XDSLTM_CLI_PATH,
                              {"serve", "--port", device, "--listen", "0", "--tones", "--reconnect-pause", "1"});
    const int port = ServedPort(serve);
    ASSERT_GT(port, 0) << serve.Err();
    EXPECT_NE(serve.Err().find("Serving the metrics at http://127.0.0.1:"), std::string::npos);

    auto up = [&](const Scrape& s) { return s.count("xdsl_line_up" + label) && s.at("xdsl_line_up" + label) == "1"; };
    std::optional<Scrape> showtime = ScrapeUntil(port, up, 20s);
    ASSERT_TRUE(showtime) << serve.Err();
    EXPECT_EQ(showtime->at("xdsl_tester_ready" + label), "1");
    EXPECT_EQ(showtime->at("xdsl_connects_total" + label), "1");
    EXPECT_EQ(showtime->count("xdsl_snr_margin_db{port=\"" + device + "\",direction=\"down\"}"), 1u);
    EXPECT_EQ(showtime->count("xdsl_line_info{port=\"" + device + "\",status=\"Connected\",mode=\"ADSL2+\"}"), 1u);

    // The tester hangs up: not ready, and nothing of the line is left.
    std::optional<Scrape> gone = ScrapeUntil(
        port,
        [&](const Scrape& s) {
            return s.count("xdsl_tester_ready" + label) && s.at("xdsl_tester_ready" + label) == "0";
        },
        20s);
    ASSERT_TRUE(gone) << serve.Err();
    EXPECT_EQ(gone->at("xdsl_line_up" + label), "0");
    EXPECT_EQ(LineSeries(*gone), 0u);
    EXPECT_GE(std::stoi(gone->at("xdsl_refreshes_total" + label)), 1);

    // A tester back at the same path whose line trains first: ready, the line down, no values (nor
    // those the first connection left).
    first.reset();
    test::CSimProcess second({"--link", device, "--line", "cycle"});
    ASSERT_TRUE(second.Ok());
    std::optional<Scrape> training = ScrapeUntil(
        port,
        [&](const Scrape& s) {
            return s.count("xdsl_connects_total" + label) && s.at("xdsl_connects_total" + label) == "2";
        },
        30s);
    ASSERT_TRUE(training);
    EXPECT_EQ(training->at("xdsl_tester_ready" + label), "1");
    EXPECT_EQ(training->at("xdsl_line_up" + label), "0");
    EXPECT_EQ(LineSeries(*training), 0u);

    std::optional<Scrape> back = ScrapeUntil(port, up, 30s);
    ASSERT_TRUE(back) << serve.Err();
    EXPECT_EQ(
        back->count("xdsl_rate_bits_per_second{port=\"" + device + "\",direction=\"down\",path=\"interleaved\"}") +
            back->count("xdsl_rate_bits_per_second{port=\"" + device + "\",direction=\"down\",path=\"fast\"}"),
        2u);

    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(10s), 0) << serve.Err();
}

TEST(CliServe, TheStopSignalsEndTheRunWithExitZero) {
    CTempFolder folder;
    for (int signal : {SIGINT, SIGTERM}) {
        // No tester at all: the run waits for one, and says so.
        test::CChildProcess serve(XDSLTM_CLI_PATH,
                                  {"serve", "--port", folder.File("none"), "--listen", "0", "--reconnect-pause", "1"});
        const int port = ServedPort(serve);
        ASSERT_GT(port, 0) << serve.Err();
        const std::string label = "{port=\"" + folder.File("none") + "\"}";
        std::optional<Scrape> scrape = ScrapeMetrics(port);
        ASSERT_TRUE(scrape);
        EXPECT_EQ(scrape->at("xdsl_tester_ready" + label), "0");
        EXPECT_EQ(scrape->at("xdsl_connects_total" + label), "0");
        EXPECT_EQ(test::HttpGet("127.0.0.1", port, "/other")->status, 404);
        ASSERT_TRUE(serve.ReadUntil(1, "Connecting again in 1 s", 20s)) << serve.Err();
        serve.Signal(signal);
        EXPECT_EQ(serve.Wait(10s), 0) << signal << ": " << serve.Err();
    }
}

// A socket listening on a free loopback port, closed with the object.
class CTakenPort {
  public:
    CTakenPort() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(m_fd, 1) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~CTakenPort() { close(m_fd); }
    int Port() const { return m_port; }

  private:
    int m_fd = -1;
    int m_port = 0;
};

TEST(CliServe, AnAddressThatCannotBeBoundEndsTheRunWithTheReason) {
    CTakenPort taken;
    ASSERT_GT(taken.Port(), 0);
    const std::string takenPort = std::to_string(taken.Port());
    struct Case {
        std::string listen;
        std::string says;
    } cases[] = {
        {takenPort, "xdsltm-cli: cannot listen on 127.0.0.1:" + takenPort + ": Address already in use"},
        {"127.0.0.1:" + takenPort, "xdsltm-cli: cannot listen on 127.0.0.1:" + takenPort + ": Address already in use"},
        // An address of no interface of this machine (a documentation network).
        {"192.0.2.1:9745", "xdsltm-cli: cannot listen on 192.0.2.1:9745: Cannot assign requested address"},
    };
    for (const Case& c : cases) {
        auto result = test::RunProcess(XDSLTM_CLI_PATH, {"serve", "--port", "/dev/null", "--listen", c.listen}, 20);
        EXPECT_EQ(result.status, 1) << c.listen;
        EXPECT_EQ(test::Lines(result.err), std::vector<std::string>{c.says}) << result.err;
    }
    // A port below 1024 is refused to a user without special rights.
    std::string refused = test::RunUnprivileged([] {
        auto result = test::RunProcess(XDSLTM_CLI_PATH, {"serve", "--port", "/dev/null", "--listen", "80"}, 20);
        return std::to_string(result.status) + " " + result.err;
    });
    EXPECT_EQ(refused, "1 xdsltm-cli: cannot listen on 127.0.0.1:80: Permission denied\n");
}

}  // namespace
}  // namespace xdsl
