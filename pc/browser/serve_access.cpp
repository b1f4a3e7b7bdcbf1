#include "pc/browser/serve_access.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <sys/random.h>

namespace pc::serve {

std::string make_token() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

std::optional<ListenAddress> parse_listen(std::string_view text) {
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view host = text.substr(0, colon), port = text.substr(colon + 1);
    bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (bracketed) host = host.substr(1, host.size() - 2);
    ListenAddress out;
    out.host = std::string(host);
    unsigned char buf[16];
    bool v4 = !bracketed && inet_pton(AF_INET, out.host.c_str(), buf) == 1;
    bool v6 = bracketed && inet_pton(AF_INET6, out.host.c_str(), buf) == 1;
    if (!v4 && !v6) return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535)
        return std::nullopt;
    out.port = static_cast<std::uint16_t>(value);
    return out;
}

std::optional<std::string_view> path_under_token(std::string_view target, std::string_view token) {
    if (token.empty() || target.size() < token.size() + 2 || target[0] != '/') return std::nullopt;
    // The same work whatever the bytes: no early end at the first difference.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        diff |= static_cast<unsigned char>(target[1 + i] ^ token[i]);
    if (diff != 0 || target[1 + token.size()] != '/') return std::nullopt;
    std::string_view rest = target.substr(token.size() + 2);
    return rest.substr(0, rest.find_first_of("?#"));
}

bool origin_allowed(std::string_view origin, std::string_view host) {
    if (host.empty()) return false;
    return origin.size() == host.size() + 7 && origin.substr(0, 7) == "http://" &&
           origin.substr(7) == host;
}

std::string page_address(const std::string& host, std::uint16_t port, const std::string& token) {
    bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/" + token +
           "/";
}

} // namespace pc::serve
