/*
 * Turns a page's key message into BIOS keys. page_keys checks the message's shape and walks its
 * pairs, and page_key judges each pair by itself. Nothing is kept between calls.
 */
#include "pc/browser/serve_keys.h"

namespace pc::serve {

std::optional<keyboard::Key> page_key(std::uint8_t ascii, std::uint8_t scan) {
    namespace s = keyboard::scan;
    if (ascii != 0) {
        // A character comes with scan 0, so the page cannot pair it with a scan code of its own
        // choosing.
        if (scan != 0) return std::nullopt;
        bool printable = ascii >= 0x20 && ascii < 0x7F;
        if (!printable && ascii != 8 && ascii != 9 && ascii != 13 && ascii != 27)
            return std::nullopt;
        return keyboard::Key{ascii, keyboard::scan_for_ascii(ascii)};
    }
    bool f_key = (scan >= s::f1 && scan <= s::f10) || scan == s::f11 || scan == s::f12;
    switch (scan) {
    case s::home:
    case s::up:
    case s::page_up:
    case s::left:
    case s::right:
    case s::end:
    case s::down:
    case s::page_down:
    case s::insert:
    case s::del: return keyboard::Key{0, scan};
    default: break;
    }
    if (f_key) return keyboard::Key{0, scan};
    return std::nullopt;
}

std::optional<std::vector<keyboard::Key>> page_keys(std::string_view message) {
    if (message.empty() || message[0] != message_keys) return std::nullopt;
    std::string_view pairs = message.substr(1);
    // 'K' alone and 'K' with three bytes are refused; 64 bytes after the 'K' are the most.
    if (pairs.empty() || pairs.size() % 2 != 0 || pairs.size() / 2 > max_keys_a_message)
        return std::nullopt;
    std::vector<keyboard::Key> keys;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        auto key =
            page_key(static_cast<std::uint8_t>(pairs[i]), static_cast<std::uint8_t>(pairs[i + 1]));
        // Keys already collected are discarded too, so the caller never acts on half a message.
        if (!key) return std::nullopt;
        keys.push_back(*key);
    }
    return keys;
}

} // namespace pc::serve
