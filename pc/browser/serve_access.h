// Who may reach the browser page: the listening address, the secret in every address the
// page uses, and the Origin a WebSocket comes from. Pure functions, tested on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc::serve {

// A fresh secret of 128 bits from the kernel's random source, as 32 hexadecimal digits.
// Empty when the kernel gives none.
std::string make_token();

struct ListenAddress {
    std::string host; // numeric IPv4 or IPv6 address, or a host name
    std::uint16_t port = 0;
    bool name = false; // `host` is a name, to be looked up
};

// "ADDR:PORT", with IPv6 in brackets ("[::1]:8080"), or "NAME:PORT" with a host name of
// letters, digits, '-' and '.'; PORT 0 takes a free port.
std::optional<ListenAddress> parse_listen(std::string_view text);

// A Host header names one of `names` (numeric addresses as a URL writes them, IPv6 in
// brackets, or host names; any case) with `port`, or without a port when that is 80. A page
// reached under another name was reached by DNS rebinding, whatever its secret.
bool host_allowed(std::string_view host, const std::vector<std::string>& names, std::uint16_t port);

// The address without its trailing slash, "/TOKEN" (with a query or not), holding the right
// secret (compared in constant time).
bool bare_token(std::string_view target, std::string_view token);

// A Sec-WebSocket-Key as a client must make it: 16 bytes in base64, 24 characters.
bool websocket_key_valid(std::string_view key);

// The part of a request target after "/TOKEN/", without its query, when the target carries
// the right secret (compared in constant time); nothing otherwise.
std::optional<std::string_view> path_under_token(std::string_view target, std::string_view token);

// A WebSocket may come only from the page itself: its Origin names the scheme (https when
// `secure`) and the Host the request was sent to. A request without an Origin comes from no
// browser page.
bool origin_allowed(std::string_view origin, std::string_view host, bool secure);

// The page's address for a host and port as printed (IPv6 in brackets), https when `secure`.
std::string page_address(const std::string& host, std::uint16_t port, const std::string& token,
                         bool secure);

// Why a private key file of this mode and owner is not to be used, or nullptr. As OpenSSH
// does with private keys: the user's own key is read and written by the user alone. A key
// another user owns (an administrator's, which a group may read) is taken, but not one that
// anyone may read, nor one that others than its owner may write.
const char* key_file_refusal(std::uint32_t mode, std::uint32_t owner, std::uint32_t user);

} // namespace pc::serve
