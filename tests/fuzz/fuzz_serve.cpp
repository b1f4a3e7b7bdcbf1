// What a client of pcscreen serve sends, as any bytes: the first byte picks an HTTP request,
// read by the server's parser with the server's limits and judged by its access checks, or
// WebSocket frames after a good handshake, read with the server's message limit and taken
// apart as the page's keys.
#include "pc/browser/serve_access.h"
#include "pc/browser/serve_keys.h"

#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstdlib>
#include <string>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

const std::string token = "0123456789abcdef0123456789abcdef";
const std::vector<std::string> names = {"127.0.0.1", "localhost", "[::1]"};

void check(bool ok) {
    if (!ok) std::abort();
}

void http_request(std::string_view bytes) {
    boost::asio::io_context io;
    beast::test::stream client(io, boost::beast::string_view(bytes.data(), bytes.size()));
    client.close_remote();
    beast::flat_buffer buffer;
    http::request_parser<http::empty_body> parser;
    parser.header_limit(4096);
    parser.body_limit(0);
    beast::error_code ec;
    http::read(client, buffer, parser, ec);
    if (ec) return;
    const auto& req = parser.get();
    std::string_view target(req.target().data(), req.target().size());
    auto host = req[http::field::host];
    std::string_view host_text(host.data(), host.size());
    bool allowed = pc::serve::host_allowed(host_text, names, 8080);
    check(!allowed || !host_text.empty());
    auto path = pc::serve::path_under_token(target, token);
    check(!path || target.substr(0, token.size() + 2) == "/" + token + "/");
    check(!(path && pc::serve::bare_token(target, token)));
    auto key = req[http::field::sec_websocket_key];
    if (pc::serve::websocket_key_valid({key.data(), key.size()})) check(key.size() == 24);
    auto origin = req[http::field::origin];
    pc::serve::origin_allowed({origin.data(), origin.size()}, host_text, false);
    pc::serve::origin_allowed({origin.data(), origin.size()}, host_text, true);
}

void socket_frames(std::string_view frames) {
    boost::asio::io_context io;
    beast::test::stream client(io), remote(io);
    client.connect(remote);
    std::string bytes = "GET /" + token +
                        "/ws HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nUpgrade: websocket\r\n"
                        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                        "Sec-WebSocket-Version: 13\r\n\r\n";
    bytes += frames;
    websocket::stream<beast::test::stream&> ws(client);
    ws.read_message_max(256);
    beast::error_code ec;
    // The handshake and the frames in one buffer, as a client that writes them at once.
    ws.accept(boost::asio::buffer(bytes), ec);
    if (ec) return;
    remote.close(); // nothing more comes after the frames
    for (int i = 0; i < 64; ++i) {
        beast::flat_buffer in;
        ws.read(in, ec);
        if (ec) return;
        std::string message = beast::buffers_to_string(in.data());
        check(message.size() <= 256);
        auto keys = pc::serve::page_keys(message);
        check(!keys || message.size() >= 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        socket_frames(rest);
    else
        http_request(rest);
    return 0;
}
