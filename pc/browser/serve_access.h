// Who may reach the browser page: the listening address, the secret in every address the
// page uses, and the Origin a WebSocket comes from. Pure functions, tested on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc::serve {

// A fresh secret of 128 bits from the kernel's random source, as 32 hexadecimal digits.
// Empty when the kernel gives none.
std::string make_token();

struct ListenAddress {
    std::string host; // numeric IPv4 or IPv6 address
    std::uint16_t port = 0;
};

// "ADDR:PORT", with IPv6 in brackets ("[::1]:8080"); PORT 0 takes a free port.
std::optional<ListenAddress> parse_listen(std::string_view text);

// The part of a request target after "/TOKEN/", without its query, when the target carries
// the right secret (compared in constant time); nothing otherwise.
std::optional<std::string_view> path_under_token(std::string_view target, std::string_view token);

// A WebSocket may come only from the page itself: its Origin names the scheme and the Host
// the request was sent to. A request without an Origin comes from no browser page.
bool origin_allowed(std::string_view origin, std::string_view host);

// The page's address for a host and port as printed (IPv6 in brackets).
std::string page_address(const std::string& host, std::uint16_t port, const std::string& token);

} // namespace pc::serve
