/*
 * Fetches one page over a plain IPv4 socket and returns its status code and body. The request goes
 * out whole, the reply is gathered until the server closes the connection, and only then is it
 * split at the first blank line.
 */
#include "support/http_get.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace xdsl::test {

std::optional<HttpReply> HttpGet(const std::string& host, int port, const std::string& target,
                                 std::chrono::milliseconds timeout) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        return std::nullopt;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string reply;
    bool complete = false;
    const std::string request = "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n";
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd waiting = {fd, POLLIN, 0};
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // At least 1 ms, since the deadline may pass after the loop's check and a negative
            // timeout would block without limit.
            if (poll(&waiting, 1, static_cast<int>(std::max<long>(left.count(), 1))) <= 0) {
                continue;
            }
            char buffer[65536];
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                // Only a close by the server marks the reply complete; a read error or the
                // deadline leaves it false.
                complete = n == 0;
                break;
            }
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    size_t headers = reply.find("\r\n\r\n");
    // In "HTTP/1.1 200" the code sits at offsets 9 to 11, hence the minimum of 12 characters.
    if (!complete || !reply.starts_with("HTTP/1.") || reply.size() < 12 || headers == std::string::npos) {
        return std::nullopt;
    }
    return HttpReply{std::stoi(reply.substr(9, 3)), reply.substr(headers + 4)};
}

}  // namespace xdsl::test
