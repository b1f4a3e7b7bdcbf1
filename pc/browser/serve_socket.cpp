// A page's WebSocket. What goes to the page: the title ("T" and the name), the voice to fetch
// ("V" and its number), the words of the picture on the screen ("W" and the translation, its
// pronunciation and the English, a line feed between them; "W" alone: none) and the screen's
// text ("S" and its rows) as text, and screen frames as binary. What comes from it: keys ("K",
// serve_keys.h) and "painted" ("P" and the frame's change counter, 32 bits). The next frame
// goes only once the page has painted the last one, against what that one showed: a page
// that reads slowly, or not at all, holds one frame and never a queue.
#include "pc/browser/serve_page.h"

#include <chrono>

namespace pc::serve {

void Page::start(const std::string& bytes) {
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
