// The inside of `pcscreen serve`: one io_context on one thread holds the listener, the HTTP
// connections and the pages' WebSockets. The hub keeps the latest picture of the screen;
// each page keeps what it was last sent, so that a slow page gets the newest screen and never
// a queue of old ones.
#pragma once

#include "pc/browser/serve_frames.h"
#include "pc/hardware/adapter.h"

#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pc::serve {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
// Every socket and timer names the io_context's own executor: Asio's default, a polymorphic
// executor, made its templates the costliest code of the whole build.
using Executor = asio::io_context::executor_type;
using Socket = asio::basic_stream_socket<tcp, Executor>;
using Timer = asio::basic_waitable_timer<std::chrono::steady_clock,
                                         asio::wait_traits<std::chrono::steady_clock>, Executor>;

inline constexpr int max_connections = 32; // that showed the secret: HTTP and WebSocket
inline constexpr int max_sockets = 8;      // pages at once
inline constexpr std::size_t max_message = 256;
// Connections that have not shown the secret yet, in all and from one address. A new one
// past either count closes the oldest of them (that peer's first), so that idle connections
// can never keep the owner's page out: its request comes at once.
inline constexpr std::size_t max_unproven = 32;
inline constexpr std::size_t max_unproven_per_peer = 4;
// The voices a page may still fetch: SAY plays several in one call, and a page fetches each
// after the one before.
inline constexpr std::size_t kept_voices = 4;

struct Page;        // a WebSocket client (serve_socket.cpp)
struct TlsServer;   // the certificate and key of HTTPS (serve_tls.cpp)
struct HttpSession; // an HTTP connection (serve_http.cpp)

struct Voice {
    std::uint32_t number = 0;
    std::string wave;
};

struct Hub {
    asio::io_context io;
    AdapterFile* adapter = nullptr;
    std::string token;
    std::shared_ptr<const Picture> latest;
    std::string title;
    // The words of the picture on the screen (translation, pronunciation, English, a line
    // feed between them; empty: none) and the screen's text, for the page's reader and its
    // large view.
    std::string words;
    std::string text;
    std::uint32_t voice = 0;          // number of the last voice announced, 0: none
    std::deque<Voice> voices;         // the last few that could be read, oldest first
    std::set<Page*> pages;            // open, after the handshake
    int sockets = 0;                  // pages with or before their handshake
    int connections = 0;              // that showed the secret
    std::list<HttpSession*> unproven; // the others, oldest first
    // The names a request's Host may give (the listening addresses and the --listen name)
    // and the port.
    std::vector<std::string> host_names;
    std::uint16_t port = 0;
    std::string own_directory; // where the server started, for voices
    bool ended = false;        // the program ended: the pages are told, then the server ends
    std::FILE* log = nullptr;  // PCSCREEN_SERVE_LOG
    std::string site_dir;      // the phrase aid's site under /TOKEN/app/, empty: none
    TlsServer* tls = nullptr;  // HTTPS (and wss:) in place of HTTP, when given a certificate
};

// Takes the screen, the title and the voice anew and tells every page.
void screen_changed(Hub& hub);

// One line "WHAT MONOTONIC_NS" in the log, when there is one.
void log_event(Hub& hub, const std::string& what);

// Serves HTTP on an accepted connection from `peer` (serve_http.cpp). Over HTTPS the socket
// is the plain end of the connection's TLS (serve_tls.cpp), and `heard` says whether its
// client has sent anything yet.
void start_http(Hub& hub, Socket socket, const tcp::endpoint& peer,
                std::shared_ptr<const bool> heard = nullptr);

// Takes over a connection whose request asked for the WebSocket (serve_socket.cpp); `bytes`
// is that request as it came and whatever the client sent after it (its first frames).
void start_page(Hub& hub, Socket socket, std::string bytes);

// The voice numbered `n`, when a page may still fetch it.
const Voice* kept_voice(const Hub& hub, std::uint32_t n);

// Sends a page what it has not got yet, when nothing is on the way to it.
void page_poke(Page& page);

} // namespace pc::serve
