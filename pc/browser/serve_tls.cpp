// pcscreen serve over HTTPS. Each connection's TLS ends here, and its plain bytes go through a
// socket pair to the same HTTP and WebSocket code as a plain connection's: the secret, the
// Host and Origin checks and the limits on idle connections stay the very same code, and
// Beast's templates are not compiled a second time over a TLS stream.
#include "pc/browser/serve_tls.h"

#include "pc/browser/serve_access.h"
#include "pc/host/shown_text.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc::serve {

struct TlsServer {
    asio::ssl::context context{asio::ssl::context::tls_server};
};

namespace {

constexpr std::size_t max_pem_file = 1u << 20;

// OpenSSL's reason for a failure, never the bytes it read.
std::string openssl_reason(const boost::system::error_code& ec) {
    ERR_clear_error();
    std::string reason = ec.message();
    return reason.empty() ? "not a PEM file OpenSSL takes" : reason;
}

// The whole file, checked on the descriptor that was opened (no window between a check and
// the open). For the key, its mode and owner first.
bool read_pem(const std::string& path, const char* what, bool key, std::string& bytes,
              std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::string("cannot open the TLS ") + what + " " + shown_escaped(path) + ": " +
                std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (!ok || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(max_pem_file)) {
        error = std::string("the TLS ") + what + " " + shown_escaped(path) +
                " is no regular file of at most 1 MiB";
        close(fd);
        return false;
    }
    if (const char* why =
            key ? key_file_refusal(st.st_mode & 07777, st.st_uid, getuid()) : nullptr) {
        error = std::string("the TLS key ") + shown_escaped(path) + " " + why + ": refused";
        close(fd);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    bytes.resize(got);
    return true;
}

// The DNS names of the certificate's subjectAltName, but wildcards: the names a browser
// checks the certificate against, and so the names a request's Host may give.
std::vector<std::string> certificate_names(SSL_CTX* context) {
    std::vector<std::string> names;
    X509* cert = SSL_CTX_get0_certificate(context);
    if (!cert) return names;
    auto* alt =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    if (!alt) return names;
    for (int i = 0; i < sk_GENERAL_NAME_num(alt); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(alt, i);
        if (name->type != GEN_DNS) continue;
        const unsigned char* text = ASN1_STRING_get0_data(name->d.dNSName);
        std::string dns(reinterpret_cast<const char*>(text),
                        static_cast<std::size_t>(ASN1_STRING_length(name->d.dNSName)));
        if (!dns.empty() && dns.find_first_of(std::string_view("*\0 /", 4)) == std::string::npos)
            names.push_back(dns);
    }
    GENERAL_NAMES_free(alt);
    return names;
}

// What a client that speaks plain HTTP to the HTTPS port reads before it is closed.
constexpr std::string_view plain_refusal = "HTTP/1.1 400 Bad Request\r\n"
                                           "Content-Type: text/plain\r\n"
                                           "Content-Length: 29\r\n"
                                           "Connection: close\r\n"
                                           "\r\n"
                                           "This address is HTTPS only.\r\n";

// One connection: TLS with the client on one side, the plain HTTP session on the other end of
// a socket pair. Either side's end ends both.
struct TlsLink : std::enable_shared_from_this<TlsLink> {
    Hub& hub;
    asio::ssl::stream<Socket> tls;
    Socket near; // this end of the pair
    std::shared_ptr<bool> heard = std::make_shared<bool>(false);
    std::array<char, 16384> from_client{}, to_client{};
    std::size_t waiting_out = 0; // bytes for the client that came before the handshake ended
    bool secured = false, closed = false;

    TlsLink(Hub& h, Socket s) : hub(h), tls(std::move(s), h.tls->context), near(h.io) {}

    void close_all() {
        if (closed) return;
        closed = true;
        boost::system::error_code ignored;
        tls.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
        tls.next_layer().close(ignored);
        near.close(ignored);
    }

    // The first bytes: a TLS record starts with 22 (a handshake); anything else is plain.
    void first_bytes() {
        tls.next_layer().async_wait(tcp::socket::wait_read,
                                    [self = shared_from_this()](boost::system::error_code ec) {
                                        if (ec || self->closed) return self->close_all();
                                        *self->heard = true;
                                        unsigned char first = 0;
                                        ssize_t n = recv(self->tls.next_layer().native_handle(),
                                                         &first, 1, MSG_PEEK | MSG_DONTWAIT);
                                        if (n == 1 && first != 22) return self->refuse_plain();
                                        if (n != 1) return self->close_all();
                                        self->handshake();
                                    });
    }

    void refuse_plain() {
        log_event(hub, "refused-plain-http");
        asio::async_write(tls.next_layer(),
                          asio::buffer(plain_refusal.data(), plain_refusal.size()),
                          [self = shared_from_this()](boost::system::error_code, std::size_t) {
                              self->close_all();
                          });
    }

    void handshake() {
        tls.async_handshake(asio::ssl::stream_base::server,
                            [self = shared_from_this()](boost::system::error_code ec) {
                                if (self->closed) return; // the session ended first
                                if (ec) {
                                    log_event(self->hub, "tls-refused");
                                    return self->close_all();
                                }
                                self->secured = true;
                                self->from_peer();
                                if (self->waiting_out) self->to_peer(self->waiting_out);
                            });
    }

    // Client to session.
    void from_peer() {
        tls.async_read_some(
            asio::buffer(from_client),
            [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                if (ec) {
                    // The client is done sending: the session reads its end, then answers or ends.
                    if (ec != asio::error::eof && ec != asio::ssl::error::stream_truncated)
                        return self->close_all();
                    boost::system::error_code ignored;
                    self->near.shutdown(tcp::socket::shutdown_send, ignored);
                    return;
                }
                asio::async_write(self->near, asio::buffer(self->from_client.data(), n),
                                  [self](boost::system::error_code wec, std::size_t) {
                                      if (wec) return self->close_all();
                                      self->from_peer();
                                  });
            });
    }

    // Session to client; its end (it closed, or was closed to make room) ends the connection.
    void from_session() {
        near.async_read_some(
            asio::buffer(to_client),
            [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                if (ec) return self->close_all();
                if (!self->secured) {
                    self->waiting_out = n;
                    return;
                }
                self->to_peer(n);
            });
    }

    void to_peer(std::size_t n) {
        waiting_out = 0;
        asio::async_write(tls, asio::buffer(to_client.data(), n),
                          [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                              if (ec) return self->close_all();
                              self->from_session();
                          });
    }
};

} // namespace

std::shared_ptr<TlsServer> load_tls(const std::string& cert_file, const std::string& key_file,
                                    std::vector<std::string>& names, std::string& error) {
    auto server = std::make_shared<TlsServer>();
    SSL_CTX* context = server->context.native_handle();
    // TLS 1.2 and later, with OpenSSL's default ciphers.
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    std::string cert, key;
    if (!read_pem(cert_file, "certificate", false, cert, error)) return nullptr;
    boost::system::error_code ec;
    server->context.use_certificate_chain(asio::buffer(cert), ec);
    if (ec) {
        error = "the TLS certificate " + shown_escaped(cert_file) +
                " cannot be used: " + openssl_reason(ec);
        return nullptr;
    }
    if (!read_pem(key_file, "key", true, key, error)) return nullptr;
    server->context.use_private_key(asio::buffer(key), asio::ssl::context::pem, ec);
    // The key's bytes leave memory at once, whatever came of them.
    OPENSSL_cleanse(key.data(), key.size());
    if (ec) {
        error = "the TLS key " + shown_escaped(key_file) + " cannot be used: " + openssl_reason(ec);
        return nullptr;
    }
    if (SSL_CTX_check_private_key(context) != 1) {
        ERR_clear_error();
        error = "the TLS key " + shown_escaped(key_file) + " is not the key of the certificate " +
                shown_escaped(cert_file);
        return nullptr;
    }
    names = certificate_names(context);
    return server;
}

void start_tls(Hub& hub, Socket socket, const tcp::endpoint& peer) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) return;
    auto link = std::make_shared<TlsLink>(hub, std::move(socket));
    Socket far(hub.io);
    boost::system::error_code ec;
    link->near.assign(tcp::v4(), pair[0], ec);
    if (!ec) far.assign(tcp::v4(), pair[1], ec);
    if (ec) {
        close(pair[0]);
        close(pair[1]);
        return;
    }
    // The session counts among the connections that have not shown the secret from now on,
    // so that one that never finishes its handshake is closed to make room as a plain one is.
    start_http(hub, std::move(far), peer, link->heard);
    link->from_session();
    link->first_bytes();
}

} // namespace pc::serve
