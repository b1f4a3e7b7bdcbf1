// A page's WebSocket (serve_socket.cpp): its state, for the files that hold its operations.
// The opening handshake (serve_socket.cpp) and the reads and writes (serve_socket_io.cpp)
// are instantiated in files of their own, so that Beast's WebSocket templates, the longest
// compilation of the build, compile side by side.
#pragma once

#include "pc/browser/serve_hub.h"
#include "pc/browser/serve_keys.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <deque>
#include <memory>
#include <string>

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

    void start(const std::string& bytes); // the handshake, then the first read
    void read();
    void received(const std::string& message);
    void push_keys();
    void send(std::string message, bool binary);
};

} // namespace pc::serve
