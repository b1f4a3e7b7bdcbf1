// A page's WebSocket after its handshake: what comes from the page and what goes to it
// (serve_page.h).
#include "pc/browser/serve_page.h"

#include <boost/beast/core/buffers_to_string.hpp>

#include <chrono>

namespace pc::serve {

// Each completed read starts the next, and the handler's shared pointer keeps the page alive in
// between.
void Page::read() {
    ws.async_read(in, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            // Other handlers may still hold the page, so it leaves the hub now instead of waiting
            // for its destructor.
            self->open = false;
            self->hub.pages.erase(self.get());
            self->key_timer.cancel();
            return;
        }
        std::string message = beast::buffers_to_string(self->in.data());
        // Without this the next message would be appended to this one.
        self->in.consume(self->in.size());
        self->received(message);
        self->read();
    });
}

void Page::received(const std::string& m) {
    if (m.size() == 5 && m[0] == 'P') {
        std::uint32_t seq = 0;
        // Low byte first: 01 02 00 00 gives 513. The number is only logged.
        for (int i = 4; i >= 1; --i) seq = seq << 8 | static_cast<std::uint8_t>(m[i]);
        log_event(hub, "painted " + std::to_string(seq));
        // Cleared before the poke, which sends no frame while it is set.
        painting = false;
        page_poke(*this);
        return;
    }
    auto got = page_keys(m);
    if (!got) {
        log_event(hub, "refused-message " + std::to_string(m.size()));
        return;
    }
    // Keys the ring has no room for wait here, a few at most: more are dropped.
    for (keyboard::Key k : *got)
        if (keys.size() < 2 * max_keys_a_message) keys.push_back(k);
    push_keys();
}

// A key leaves the queue only once the ring has taken it, which keeps the order. Setting the timer
// again cancels an earlier wait, so retries do not pile up.
void Page::push_keys() {
    while (!keys.empty() && keyboard::push_key(keys.front())) {
        log_event(hub, "key " + std::to_string(keys.front().ascii) + " " +
                           std::to_string(keys.front().scan));
        keys.pop_front();
    }
    if (keys.empty()) return;
    key_timer.expires_after(std::chrono::milliseconds(10));
    key_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->push_keys();
    });
}

// The write reads from `out` until it completes, so no second send may start before then;
// page_poke checks `writing` for this.
void Page::send(std::string message, bool binary) {
    out = std::move(message);
    writing = true;
    ws.binary(binary);
    ws.async_write(asio::buffer(out),
                   [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       self->writing = false;
                       if (ec) return;
                       page_poke(*self);
                   });
}

} // namespace pc::serve
