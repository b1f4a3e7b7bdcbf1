// The HTTP side of `pcscreen serve`: the page's files, the voice SAY announced, and the way
// into the WebSocket. Every target outside "/TOKEN/" gets 403 and nothing else.
#include "pc/browser/serve_access.h"
#include "pc/browser/serve_hub.h"
#include "pc/browser/serve_site.h"
#include "pc/browser/serve_web.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <charconv>
#include <chrono>

namespace pc::serve {
namespace {

namespace beast = boost::beast;

// A request must come whole within this time (a connection that sends nothing is closed).
constexpr auto request_time = std::chrono::seconds(10);
constexpr std::uint32_t max_header = 4096;
constexpr std::size_t max_site_file = 64u << 20;
// The site compiles its programs (WebAssembly) and keeps itself for offline use (a service
// worker of its own scripts).
constexpr const char* site_policy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
    "img-src 'self' data:; style-src 'self'; frame-ancestors 'none'";

struct HttpSession : std::enable_shared_from_this<HttpSession> {
    Hub& hub;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::empty_body>> parser;
    http::response<http::string_body> response;
    bool counted = true;

    HttpSession(Hub& h, tcp::socket s) : hub(h), stream(std::move(s)) {}
    ~HttpSession() {
        if (counted) --hub.connections;
    }

    void read() {
        parser.emplace();
        parser->header_limit(max_header);
        parser->body_limit(0);
        stream.expires_after(request_time);
        http::async_read(stream, buffer, *parser,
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
        stream.expires_after(request_time);
        http::async_write(
            stream, response,
            [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                if (ec || !keep_alive) {
                    beast::error_code ignored;
                    self->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
                    return;
                }
                self->read();
            });
    }

    void refuse() { reply(http::status::forbidden, {}, nullptr, false); }

    void handle() {
        http::request<http::empty_body> req = parser->release();
        std::string_view target(req.target().data(), req.target().size());
        std::optional<std::string_view> path = path_under_token(target, hub.token);
        if (!path) return refuse();
        if (path == "ws" && beast::websocket::is_upgrade(req)) {
            auto origin = req[http::field::origin];
            auto host = req[http::field::host];
            if (!origin_allowed({origin.data(), origin.size()}, {host.data(), host.size()}))
                return refuse();
            if (hub.sockets >= max_sockets)
                return reply(http::status::service_unavailable, {}, nullptr, false);
            counted = false; // the page's connection counts from now on
            stream.expires_never();
            return start_page(hub, stream.release_socket(), std::move(req));
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return reply(http::status::method_not_allowed, {}, nullptr, false);
        bool keep = req.keep_alive();
        if (path->substr(0, 6) == "voice/") {
            std::string_view number = path->substr(6);
            std::uint32_t n = 0;
            auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
            bool current = ec == std::errc() && end == number.data() + number.size() && n != 0 &&
                           n == hub.voice && !hub.voice_wave.empty();
            if (!current) return reply(http::status::not_found, {}, nullptr, keep);
            log_event(hub, "voice-fetched " + std::to_string(n));
            return reply(http::status::ok,
                         req.method() == http::verb::head ? std::string() : hub.voice_wave,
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

} // namespace

void start_http(Hub& hub, tcp::socket socket) {
    ++hub.connections;
    std::make_shared<HttpSession>(hub, std::move(socket))->read();
}

} // namespace pc::serve
