/*
 * Splits a listen text into host and port, checks both without a name lookup, and tries the
 * resulting address on a throwaway socket. ParseListenAddress rests on two strict helpers, one for
 * the decimal port and one for the literal address. BindFailure rebuilds a socket address from the
 * stored text, so it relies on the host form that parsing leaves, brackets included.
 */
#include "metrics/listen_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace xdsl {
namespace {

std::optional<int> Port(std::string_view text) {
    // At most five characters keep the sum within int: the largest, 99999, is then refused by the
    // range check at the end.
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

bool IsAddress(int family, std::string_view host) {
    unsigned char bytes[sizeof(in6_addr)];
    return inet_pton(family, std::string(host).c_str(), bytes) == 1;
}

}  // namespace

std::string ListenAddress::Text() const {
    return host + ":" + std::to_string(port);
}

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
    // The last colon splits, since an IPv6 host has its own: "[::1]:9745" gives "[::1]" and
    // "9745", while a bare "::1:9745" leaves "::1", which is tested as IPv4 and refused.
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        std::optional<int> port = Port(text);
        return port ? std::optional<ListenAddress>({"127.0.0.1", *port}) : std::nullopt;
    }
    std::string_view host = text.substr(0, colon);
    std::optional<int> port = Port(text.substr(colon + 1));
    if (!port) {
        return std::nullopt;
    }
    bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    if (bracketed ? !IsAddress(AF_INET6, host.substr(1, host.size() - 2)) : !IsAddress(AF_INET, host)) {
        return std::nullopt;
    }
    return ListenAddress{std::string(host), *port};
}

std::string BindFailure(const ListenAddress& address) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    const bool v6 = address.host.starts_with('[');
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<uint16_t>(address.port));
        inet_pton(AF_INET6, address.host.substr(1, address.host.size() - 2).c_str(), &in6->sin6_addr);
        length = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(static_cast<uint16_t>(address.port));
        inet_pton(AF_INET, address.host.c_str(), &in4->sin_addr);
        length = sizeof *in4;
    }
    int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::strerror(errno);
    }
    // As the HTTP server binds: a port left in TIME_WAIT by an earlier run is free.
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    std::string reason;
    if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        // Taken before close, which may change errno.
        reason = std::strerror(errno);
    }
    // Closing gives the port back, so the answer holds only for the moment of the trial.
    close(fd);
    return reason;
}

}  // namespace xdsl
