// The HTTP side of `pcscreen serve`: the page's files, the voice SAY announced, and the way
// into the WebSocket. Every target outside "/TOKEN/" gets 403 and nothing else, but for
// "/TOKEN" itself, which is sent on to "/TOKEN/".
#include "pc/browser/serve_access.h"
#include "pc/browser/serve_hub.h"
#include "pc/browser/serve_site.h"
#include "pc/browser/serve_web.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <charconv>
#include <chrono>
#include <sstream>
#include <sys/socket.h>

namespace pc::serve {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// A connection's first request must come whole within `first_request_time` (a browser sends
// it with the connection); later ones on a connection that showed the secret within
// `request_time`.
constexpr auto first_request_time = std::chrono::seconds(3);
constexpr auto request_time = std::chrono::seconds(10);
constexpr std::uint32_t max_header = 4096;
constexpr std::size_t max_site_file = 64u << 20;
// The site compiles its programs (WebAssembly) and keeps itself for offline use (a service
// worker of its own scripts).
constexpr const char* site_policy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
    "img-src 'self' data:; style-src 'self'; frame-ancestors 'none'";

} // namespace

struct HttpSession : std::enable_shared_from_this<HttpSession> {
    Hub& hub;
    Socket socket;
    // Closes the connection when a read or write takes past its time (a timer of our own:
    // Beast's timed stream put a layer of templates under every operation).
    Timer deadline;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::empty_body>> parser;
    http::response<http::string_body> response;
    asio::ip::address peer;
    std::uint16_t peer_port = 0;
    std::shared_ptr<const bool> heard;         // over TLS: the client sent something
    std::list<HttpSession*>::iterator waiting; // in hub.unproven until it shows the secret
    bool proven = false;
    bool spoke = false; // something came since the connection was made

    HttpSession(Hub& h, Socket s, const tcp::endpoint& from, std::shared_ptr<const bool> tls_heard)
        : hub(h), socket(std::move(s)), deadline(h.io), peer(from.address()),
          peer_port(from.port()), heard(std::move(tls_heard)) {
        waiting = hub.unproven.insert(hub.unproven.end(), this);
    }
    ~HttpSession() {
        if (proven)
            --hub.connections;
        else if (waiting != hub.unproven.end())
            hub.unproven.erase(waiting);
    }

    // Bytes came, though perhaps not yet read: the kernel holds them. A connection whose
    // request waits behind a burst of new ones is not silent.
    bool has_spoken() {
        if (spoke || (heard && *heard)) return true;
        char byte;
        return recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    // Closed to make room: its read ends, and the session with it.
    void evict() {
        beast::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    // What is under way on the connection ends when `time` has passed: its socket closes.
    void expires_after(std::chrono::steady_clock::duration time) {
        deadline.expires_after(time);
        deadline.async_wait([self = weak_from_this()](beast::error_code ec) {
            if (ec) return;
            if (auto session = self.lock()) session->evict();
        });
    }

    // Counts among the connections of the owner, when there is room.
    bool prove() {
        if (proven) return true;
        if (hub.connections >= max_connections || waiting == hub.unproven.end()) return false;
        hub.unproven.erase(waiting);
        proven = true;
        ++hub.connections;
        return true;
    }

    // The first bytes, alone: until they come the connection is silent, the first to be closed
    // to make room.
    void first_read() {
        expires_after(first_request_time);
        socket.async_read_some(buffer.prepare(max_header),
                               [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                   if (ec) return;
                                   self->buffer.commit(n);
                                   self->spoke = true;
                                   self->read();
                               });
    }

    void read() {
        parser.emplace();
        parser->header_limit(max_header);
        parser->body_limit(0);
        expires_after(proven ? request_time : first_request_time);
        http::async_read(socket, buffer, *parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!ec) self->handle();
                         });
    }

    void reply(http::status status, std::string body, const char* type, bool keep_alive,
               const char* policy = nullptr, const char* location = nullptr) {
        response = {};
        response.version(11);
        response.result(status);
        if (location) response.set(http::field::location, location);
        response.set(http::field::cache_control, policy ? "no-cache" : "no-store");
        response.set("X-Content-Type-Options", "nosniff");
        response.set("Referrer-Policy", "no-referrer");
        if (type) {
            response.set(http::field::content_type, type);
            response.set("Content-Security-Policy",
                         policy ? policy
                                : "default-src 'self'; img-src 'self' data:; style-src 'self'; "
                                  "frame-ancestors 'none'");
        }
        response.body() = std::move(body);
        response.keep_alive(keep_alive);
        response.prepare_payload();
        expires_after(request_time);
        http::async_write(
            socket, response,
            [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                if (ec || !keep_alive) {
                    beast::error_code ignored;
                    self->socket.shutdown(tcp::socket::shutdown_both, ignored);
                    return;
                }
                self->read();
            });
    }

    void refuse() { reply(http::status::forbidden, {}, nullptr, false); }

    void handle() {
        http::request<http::empty_body> req = parser->release();
        std::string_view target(req.target().data(), req.target().size());
        auto host = req[http::field::host];
        if (!host_allowed({host.data(), host.size()}, hub.host_names, hub.port)) return refuse();
        if (bare_token(target, hub.token)) {
            // The address typed without its slash: the page's files are named relative to it.
            std::string_view query = target.substr(std::min(target.find('?'), target.size()));
            std::string to = "/" + hub.token + "/" + std::string(query);
            return reply(http::status::found, {}, nullptr, false, nullptr, to.c_str());
        }
        std::optional<std::string_view> path = path_under_token(target, hub.token);
        if (!path) return refuse();
        if (!prove()) return reply(http::status::service_unavailable, {}, nullptr, false);
        if (path == "ws" && beast::websocket::is_upgrade(req)) {
            auto origin = req[http::field::origin];
            if (!origin_allowed({origin.data(), origin.size()}, {host.data(), host.size()},
                                hub.tls != nullptr))
                return refuse();
            auto key = req[http::field::sec_websocket_key];
            if (!websocket_key_valid({key.data(), key.size()}))
                return reply(http::status::bad_request, {}, nullptr, false);
            if (hub.sockets >= max_sockets)
                return reply(http::status::service_unavailable, {}, nullptr, false);
            deadline.cancel();
            // The handshake as it came, and any frames the client sent with it.
            std::ostringstream head;
            head << req;
            std::string bytes = head.str() + beast::buffers_to_string(buffer.data());
            return start_page(hub, std::move(socket), std::move(bytes));
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return reply(http::status::method_not_allowed, {}, nullptr, false);
        bool keep = req.keep_alive();
        if (path->substr(0, 6) == "voice/") {
            std::string_view number = path->substr(6);
            std::uint32_t n = 0;
            auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
            const Voice* voice = ec == std::errc() && end == number.data() + number.size()
                                     ? kept_voice(hub, n)
                                     : nullptr;
            if (!voice) return reply(http::status::not_found, {}, nullptr, keep);
            log_event(hub, "voice-fetched " + std::to_string(n));
            return reply(http::status::ok,
                         req.method() == http::verb::head ? std::string() : voice->wave,
                         "audio/wav", keep);
        }
        if (SiteRequest site = site_request(*path); site.kind != SiteRequest::none) {
            if (site.kind == SiteRequest::redirect)
                return reply(http::status::moved_permanently, {}, nullptr, keep, nullptr, "app/");
            auto body = read_site_file(hub.site_dir, site.name, max_site_file);
            if (!body) return reply(http::status::not_found, {}, nullptr, keep);
            if (req.method() == http::verb::head) body->clear();
            return reply(http::status::ok, std::move(*body), site_type(site.name), keep,
                         site_policy);
        }
        const WebFile* file = web_file(*path);
        if (!file) return reply(http::status::not_found, {}, nullptr, keep);
        std::string body;
        if (req.method() == http::verb::get)
            body.assign(reinterpret_cast<const char*>(file->data), file->size);
        reply(http::status::ok, std::move(body), file->type, keep);
    }
};

void start_http(Hub& hub, Socket socket, const tcp::endpoint& from,
                std::shared_ptr<const bool> heard) {
    asio::ip::address peer = from.address();
    // Room for the newcomer: among the waiting connections of its peer, or of all, the oldest
    // silent one, else the oldest. Loopback is no one peer: the owner's browser is there too.
    std::size_t of_peer = 0;
    HttpSession *peer_silent = nullptr, *peer_oldest = nullptr, *silent = nullptr;
    for (HttpSession* s : hub.unproven) {
        bool mine = s->peer == peer && !peer.is_loopback();
        if (mine && of_peer++ == 0) peer_oldest = s;
        if ((silent && (!mine || peer_silent)) || s->has_spoken()) continue;
        if (!silent) silent = s;
        if (mine && !peer_silent) peer_silent = s;
    }
    HttpSession* evicted = nullptr;
    if (of_peer >= max_unproven_per_peer)
        evicted = peer_silent ? peer_silent : peer_oldest;
    else if (hub.unproven.size() >= max_unproven)
        evicted = silent ? silent : hub.unproven.front();
    if (evicted) {
        log_event(hub, "refused-connection " + std::to_string(evicted->peer_port));
        hub.unproven.erase(evicted->waiting);
        evicted->waiting = hub.unproven.end();
        evicted->evict();
    }
    std::make_shared<HttpSession>(hub, std::move(socket), from, std::move(heard))->first_read();
}

} // namespace pc::serve
