/*
 * Decides from text alone whether a listening address, a Host, an Origin, a WebSocket key or a
 * request target is acceptable, and makes the secret and the page's address. Only make_token
 * reaches outside its arguments, to the kernel. The HTTP side asks host_allowed first, then
 * bare_token and path_under_token. Both token checks go through same_secret, which matches nothing
 * when the token is empty, so a make_token that failed opens no path.
 */
#include "pc/browser/serve_access.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <sys/random.h>

namespace pc::serve {
namespace {

// A DNS name: labels of letters, digits and '-' (not at a label's ends), at least one letter,
// so that no mistyped address ("300.1.1.1") passes for a name.
bool host_name_valid(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    bool letter = false;
    std::size_t label = 0;
    // Runs one step past the end and takes a '.' there, so the last label meets the same checks as
    // the others. A leading, doubled or trailing dot fails: "a..b" stops at the second dot with
    // label 0.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        char c = i < name.size() ? name[i] : '.';
        if (c == '.') {
            if (label == 0 || name[i - 1] == '-' || label > 63) return false;
            label = 0;
            continue;
        }
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alpha && !(c >= '0' && c <= '9') && !(c == '-' && label > 0)) return false;
        letter = letter || alpha;
        ++label;
    }
    return letter;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Compares `text` with the secret in constant time; false at once only on the length, which
// is no secret.
bool same_secret(std::string_view text, std::string_view token) {
    if (token.empty() || text.size() != token.size()) return false;
    // Differing bits gather in diff, so the loop covers the whole length wherever the first
    // difference lies.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        diff |= static_cast<unsigned char>(text[i] ^ token[i]);
    return diff == 0;
}

} // namespace

std::string make_token() {
    unsigned char bytes[16];
    std::size_t got = 0;
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so this goes on
    // until all 16 are filled; any other failure gives the empty string.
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
    // The last colon splits, so those inside the brackets stay with the host: "[::1]:8080" gives
    // "[::1]" and "8080". A bare "::1" leaves the host ":", neither address nor name, and is
    // refused.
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
    out.name = !bracketed && !v4 && host_name_valid(host);
    if (!v4 && !v6 && !out.name) return std::nullopt;
    unsigned value = 0;
    // The number must use up the whole text, so "80x" fails; one too large for unsigned is
    // reported in ec.
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535)
        return std::nullopt;
    out.port = static_cast<std::uint16_t>(value);
    return out;
}

std::optional<std::string_view> path_under_token(std::string_view target, std::string_view token) {
    // The 2 counts both slashes, which keeps the index 1 + token.size() below in range. "/TOKEN/"
    // alone passes and gives an empty path, not nullopt.
    if (token.empty() || target.size() < token.size() + 2 || target[0] != '/') return std::nullopt;
    // The same work whatever the bytes: no early end at the first difference.
    if (!same_secret(target.substr(1, token.size()), token) || target[1 + token.size()] != '/')
        return std::nullopt;
    std::string_view rest = target.substr(token.size() + 2);
    // The result is a view into target and must not outlive it.
    return rest.substr(0, rest.find_first_of("?#"));
}

bool bare_token(std::string_view target, std::string_view token) {
    if (target.empty() || target[0] != '/') return false;
    // The view starts after the slash, hence the - 1: in "/ab?x" the '?' is at 3 and 2 characters
    // are taken.
    std::string_view path =
        target.substr(1, target.find('?') == std::string_view::npos ? std::string_view::npos
                                                                    : target.find('?') - 1);
    return same_secret(path, token);
}

bool host_allowed(std::string_view host, const std::vector<std::string>& names,
                  std::uint16_t port) {
    std::string_view name = host, port_text;
    std::size_t colon = host.rfind(':');
    // An IPv6 address has colons of its own, so the port is sought only after the ']'. The name
    // keeps its brackets and must stand so in names.
    if (!host.empty() && host[0] == '[') {
        std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        name = host.substr(0, close + 1);
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && (rest[0] != ':' || rest.size() == 1)) return false;
        if (!rest.empty()) port_text = rest.substr(1);
    } else if (colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port_text = host.substr(colon + 1);
        if (port_text.empty()) return false;
    }
    if (port_text.empty()) {
        if (port != 80) return false;
    } else {
        unsigned value = 0;
        auto [end, ec] =
            std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
        if (ec != std::errc() || end != port_text.data() + port_text.size() || value != port)
            return false;
    }
    for (const std::string& allowed : names)
        if (same_ignoring_case(name, allowed)) return true;
    return false;
}

bool websocket_key_valid(std::string_view key) {
    // 16 bytes are 22 characters and "==": the last character holds 2 bits of data, the
    // other 4 of its 6 are zero.
    static const std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (key.size() != 24 || key.substr(22) != "==") return false;
    for (std::size_t i = 0; i < 22; ++i)
        if (alphabet.find(key[i]) == std::string_view::npos) return false;
    // A character's place in the alphabet is its 6-bit value, so only A, Q, g and w (0, 16, 32,
    // 48) pass here.
    return (alphabet.find(key[21]) & 15) == 0;
}

bool origin_allowed(std::string_view origin, std::string_view host, bool secure) {
    // Otherwise an Origin of just the scheme would match an empty Host.
    if (host.empty()) return false;
    std::string_view scheme = secure ? "https://" : "http://";
    return origin.size() == host.size() + scheme.size() &&
           origin.substr(0, scheme.size()) == scheme && origin.substr(scheme.size()) == host;
}

std::string page_address(const std::string& host, std::uint16_t port, const std::string& token,
                         bool secure) {
    bool v6 = host.find(':') != std::string::npos;
    return (secure ? "https://" : "http://") + (v6 ? "[" + host + "]" : host) + ":" +
           std::to_string(port) + "/" + token + "/";
}

const char* key_file_refusal(std::uint32_t mode, std::uint32_t owner, std::uint32_t user) {
    // The first reason that applies is given. Mode 0640 passes the first two tests and is refused
    // only when the user owns the file; under another owner it is taken.
    if (mode & 022) return "may be written by others than its owner";
    if (mode & 004) return "may be read by anyone";
    if (owner == user && (mode & 070)) return "may be read by its group (chmod 600 it)";
    return nullptr;
}

} // namespace pc::serve
