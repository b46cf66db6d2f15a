// Where the exporter listens: "HOST:PORT" or "PORT", HOST an IPv4 address or an IPv6 address in
// brackets ("[::1]:9745"); PORT alone means the loopback address 127.0.0.1. Names are not looked
// up. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace xdsl {

struct ListenAddress {
    std::string host;  // as written, brackets included for IPv6
    int port = 0;      // 0: any free port, chosen when the socket is bound

    // "127.0.0.1:9745", "[::1]:9745": the form the HTTP server takes.
    std::string Text() const;
    bool operator==(const ListenAddress&) const = default;
};

inline constexpr int kDefaultListenPort = 9745;

// The address, or none when `text` is not of that form (a port is 0 to 65535, decimal digits).
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

// Why a socket cannot be bound to `address` now ("Address already in use", "Cannot assign
// requested address"), found by trying; empty when it can.
std::string BindFailure(const ListenAddress& address);

}  // namespace xdsl
