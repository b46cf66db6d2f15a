// A plain HTTP/1.0 GET for the tests that scrape the exporter or ask a test Prometheus: one
// request on a fresh connection to a loopback address, read to the end.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace xdsl::test {

struct HttpReply {
    int status = 0;    // 200, 404, ...
    std::string body;  // after the headers
};

// None when the server cannot be reached or does not answer in time.
std::optional<HttpReply> HttpGet(const std::string& host, int port, const std::string& target,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace xdsl::test
