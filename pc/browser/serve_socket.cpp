// A page's WebSocket. What goes to the page: the title ("T" and the name), the voice to fetch
// ("V" and its number), the words of the picture on the screen ("W" and the translation, its
// pronunciation and the English, a line feed between them; "W" alone: none) and the screen's
// text ("S" and its rows) as text, and screen frames as binary. What comes from it: keys ("K",
// serve_keys.h) and "painted" ("P" and the frame's change counter, 32 bits). The next frame
// goes only once the page has painted the last one, against what that one showed: a page
// that reads slowly, or not at all, holds one frame and never a queue.
#include "pc/browser/serve_hub.h"
#include "pc/browser/serve_keys.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <deque>

namespace pc::serve {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

struct Page : std::enable_shared_from_this<Page> {
    Hub& hub;
    // On the socket itself, with the WebSocket's own timeouts; no compression is offered, so
    // its code is left out.
    websocket::stream<Socket, false> ws;
    beast::flat_buffer in;
    std::string out; // the message on its way
    bool writing = false, painting = false, open = false;
    std::shared_ptr<const Picture> shown; // what the page has, once it has painted
    std::string title_sent;
    std::uint32_t voice_sent = 0;
    bool end_sent = false;
    std::string words_sent, text_sent;
    bool words_known = false;       // the page has been told the words (none is news too)
    std::deque<keyboard::Key> keys; // keys the full ring did not take yet
    Timer key_timer;

    Page(Hub& h, Socket s) : hub(h), ws(std::move(s)), key_timer(h.io) {
        // A page that comes now hears the voice of the moment, not the ones before it.
        if (hub.voices.size() >= 2) voice_sent = hub.voices[hub.voices.size() - 2].number;
        ++hub.connections;
        ++hub.sockets;
    }
    ~Page() {
        hub.pages.erase(this);
        --hub.connections;
        --hub.sockets;
    }

    void start(const std::string& bytes) {
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::seconds(10);
        // A page that went away without a word: a ping after 30 quiet seconds, closed when
        // nothing answers within 60.
        t.idle_timeout = std::chrono::seconds(60);
        t.keep_alive_pings = true;
        ws.set_option(t);
        ws.read_message_max(max_message);
        ws.binary(true);
        // The request read again from its bytes: frames that came with it stay for the reads.
        ws.async_accept(asio::buffer(bytes), [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->open = true;
            self->hub.pages.insert(self.get());
            log_event(self->hub, "page-open");
            self->read();
            page_poke(*self);
        });
    }

    void read() {
        ws.async_read(in, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->open = false;
                self->hub.pages.erase(self.get());
                self->key_timer.cancel();
                return;
            }
            std::string message = beast::buffers_to_string(self->in.data());
            self->in.consume(self->in.size());
            self->received(message);
            self->read();
        });
    }

    void received(const std::string& m) {
        if (m.size() == 5 && m[0] == 'P') {
            std::uint32_t seq = 0;
            for (int i = 4; i >= 1; --i) seq = seq << 8 | static_cast<std::uint8_t>(m[i]);
            log_event(hub, "painted " + std::to_string(seq));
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

    void push_keys() {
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

    void send(std::string message, bool binary) {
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
};

void page_poke(Page& page) {
    if (!page.open || page.writing) return;
    Hub& hub = page.hub;
    if (page.title_sent != hub.title) {
        page.title_sent = hub.title;
        return page.send("T" + hub.title, false);
    }
    // Every voice the page has not been told of yet, in the order SAY played them.
    for (const Voice& v : hub.voices) {
        if (v.number <= page.voice_sent) continue;
        page.voice_sent = v.number;
        return page.send("V" + std::to_string(v.number), false);
    }
    if (!page.words_known || page.words_sent != hub.words) {
        page.words_known = true;
        page.words_sent = hub.words;
        return page.send("W" + hub.words, false);
    }
    if (page.text_sent != hub.text) {
        page.text_sent = hub.text;
        return page.send("S" + hub.text, false);
    }
    if (page.painting) return;
    if (hub.latest && page.shown != hub.latest) {
        std::string frame = encode_frame(page.shown.get(), *hub.latest);
        page.shown = hub.latest;
        if (!frame.empty()) {
            page.painting = true;
            log_event(hub, "frame " + std::to_string(hub.latest->changes) + " " +
                               std::to_string(frame.size()));
            return page.send(std::move(frame), true);
        }
    }
    // Everything shown: a program that has ended says so last ("E").
    if (hub.ended && !page.end_sent) {
        page.end_sent = true;
        page.send("E", false);
    }
}

void start_page(Hub& hub, Socket socket, std::string bytes) {
    std::make_shared<Page>(hub, std::move(socket))->start(bytes);
}

} // namespace pc::serve
