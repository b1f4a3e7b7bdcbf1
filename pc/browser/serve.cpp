#include "pc/browser/serve.h"

#include "pc/browser/serve_access.h"
#include "pc/browser/serve_hub.h"
#include "pc/browser/serve_site.h"
#include "pc/browser/serve_tls.h"
#include "pc/browser/serve_voice.h"
#include "pc/monitor/picture_words.h"
#include "pc/monitor/presenter.h"
#include "pc/monitor/render.h"

#include "pc/bios/keyboard.h"
#include "pc/hardware/key_ring.h"
#include "pc/hardware/presenter_record.h"
#include "pc/host/descriptor.h"

#include <boost/asio/basic_signal_set.hpp>
#include <boost/asio/basic_socket_acceptor.hpp>
#include <boost/asio/posix/basic_stream_descriptor.hpp>
#include <boost/asio/post.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ifaddrs.h>
#include <netdb.h>
#include <unistd.h>

namespace pc::serve {
namespace {

// The title as the page shows it: printable ASCII of the adapter's title.
std::string adapter_title(const AdapterFile& a) {
    std::string t = title(a);
    for (char& c : t)
        if (c < 0x20 || c >= 0x7F) c = '?';
    return t;
}

std::string real_path(const std::string& path) {
    char full[PATH_MAX];
    return realpath(path.c_str(), full) ? std::string(full) : std::string();
}

// Voices come from the language set's directory: where the program that made the adapter
// runs (SAY resolves its names there), or where this server started.
std::vector<std::string> voice_roots(const Hub& hub) {
    std::vector<std::string> roots;
    if (std::int32_t owner = presenter::owner(*hub.adapter)) {
        std::string cwd = real_path("/proc/" + std::to_string(owner) + "/cwd");
        if (!cwd.empty()) roots.push_back(cwd);
    }
    if (!hub.own_directory.empty()) roots.push_back(hub.own_directory);
    return roots;
}

void take_voice(Hub& hub) {
    std::string path;
    std::uint32_t n = announced_voice(*hub.adapter, path);
    if (n == 0 || n == hub.voice) return;
    hub.voice = n;
    std::string why = "is no absolute path";
    std::string wave =
        path.empty() || path[0] != '/' ? std::string() : voice_as_wave(path, voice_roots(hub), why);
    if (wave.empty()) {
        log_event(hub, "voice-refused " + std::to_string(n) + " " + why);
        return;
    }
    hub.voices.push_back({n, std::move(wave)});
    if (hub.voices.size() > kept_voices) hub.voices.pop_front();
    log_event(hub, "voice " + std::to_string(n));
}

// The numeric form of an address as a Host header gives it.
std::string host_form(const asio::ip::address& address) {
    return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

// What a request's Host may name: the address listened on; every address of the machine for
// a listener on all of them; "localhost" where loopback is listened on; the name given.
std::vector<std::string> host_names(const asio::ip::address& listening,
                                    const ListenAddress& where) {
    std::vector<std::string> names{host_form(listening)};
    if (where.name) names.push_back(where.host);
    bool any = listening.is_unspecified();
    if (any || listening.is_loopback()) names.push_back("localhost");
    if (!any) return names;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return names;
    for (struct ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr) continue;
        char text[INET6_ADDRSTRLEN] = "";
        if (i->ifa_addr->sa_family == AF_INET && !listening.is_v6())
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text,
                      sizeof text);
        else if (i->ifa_addr->sa_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr, text,
                      sizeof text);
        else
            continue;
        boost::system::error_code ec;
        asio::ip::address a = asio::ip::make_address(text, ec);
        if (!ec) names.push_back(host_form(a));
    }
    freeifaddrs(list);
    return names;
}

// A name given to --listen: its first address.
std::string look_up(const std::string& name) {
    struct addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return {};
    char text[INET6_ADDRSTRLEN] = "";
    if (found->ai_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text,
                  sizeof text);
    else if (found->ai_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(found->ai_addr)->sin6_addr, text,
                  sizeof text);
    freeaddrinfo(found);
    return text;
}

// The screen changed: the io thread looks, one look waiting at a time.
presenter::ChangeWatch changes;

void post_look(void* context) {
    Hub* hub = static_cast<Hub*>(context);
    asio::post(hub->io, [hub] {
        presenter::change_taken(changes);
        screen_changed(*hub);
    });
}

using Acceptor = asio::basic_socket_acceptor<tcp, Executor>;

void accept_next(Hub& hub, Acceptor& acceptor) {
    acceptor.async_accept([&hub, &acceptor](boost::system::error_code ec, Socket socket) {
        if (!ec) {
            socket.set_option(tcp::no_delay(true), ec);
            tcp::endpoint peer = socket.remote_endpoint(ec);
            if (hub.tls)
                start_tls(hub, std::move(socket), peer);
            else
                start_http(hub, std::move(socket), peer);
        }
        if (ec != asio::error::operation_aborted) accept_next(hub, acceptor);
    });
}

} // namespace

void log_event(Hub& hub, const std::string& what) {
    presenter::log_line(hub.log, what);
}

const Voice* kept_voice(const Hub& hub, std::uint32_t n) {
    for (const Voice& v : hub.voices)
        if (v.number == n) return &v;
    return nullptr;
}

void screen_changed(Hub& hub) {
    hub.latest = take_picture(*hub.adapter);
    hub.title = adapter_title(*hub.adapter);
    words::Words w;
    hub.words = picture_words::shown(*hub.adapter, w) ? picture_words::joined(w) : std::string();
    hub.text = render::text(*hub.adapter);
    take_voice(hub);
    log_event(hub, "change " + std::to_string(hub.latest->changes));
    for (Page* page : hub.pages) page_poke(*page);
}

int run_serve(const ServeOptions& options) {
    std::optional<ListenAddress> where =
        options.listen.empty() ? ListenAddress{"127.0.0.1", 0} : parse_listen(options.listen);
    if (!where) {
        std::fprintf(stderr, "pcscreen serve: --listen takes ADDR:PORT with a numeric address "
                             "or a host name, for example 127.0.0.1:8080, [::1]:8080 or "
                             "pc.local:8080\n");
        return 2;
    }
    std::string numeric = where->name ? look_up(where->host) : where->host;
    if (numeric.empty()) {
        std::fprintf(stderr, "pcscreen serve: the name %s has no address\n", where->host.c_str());
        return 1;
    }
    // A certificate and key that cannot be used end the server before it takes the screen.
    std::shared_ptr<TlsServer> tls;
    std::vector<std::string> tls_names;
    if (!options.tls_cert.empty()) {
        std::string error;
        tls = load_tls(options.tls_cert, options.tls_key, tls_names, error);
        if (!tls) {
            std::fprintf(stderr, "pcscreen serve: %s\n", error.c_str());
            return 1;
        }
    }
    Hub hub;
    hub.tls = tls.get();
    hub.adapter = &adapter();
    AdapterFile& a = *hub.adapter;
    hub.token = make_token();
    hub.site_dir = find_site_dir(options.site_dir, options.exe_dir);
    if (hub.token.empty()) {
        std::fprintf(stderr, "pcscreen serve: the kernel gives no random numbers for a secret\n");
        return 1;
    }
    // The page's keys are the machine's, and the voices play where the page is. Beside
    // another presenter (a window) the page only shows the screen, types into it and plays
    // the voices too.
    claim_presenter(a, presenter_owns_keyboard | presenter_owns_speaker, 0);
    if (const char* log = std::getenv("PCSCREEN_SERVE_LOG"); log && *log)
        hub.log = std::fopen(log, "ae");

    Acceptor acceptor(hub.io);
    boost::system::error_code ec;
    tcp::endpoint endpoint(asio::ip::make_address(numeric, ec), where->port);
    if (!ec) acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(Acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        std::fprintf(stderr, "pcscreen serve: cannot listen on %s:%u: %s\n", numeric.c_str(),
                     where->port, ec.message().c_str());
        release_presenter(a);
        return 1;
    }
    hub.port = acceptor.local_endpoint().port();
    hub.host_names = host_names(endpoint.address(), *where);
    // Over HTTPS the names the certificate was made for are the machine's names too, and the
    // address printed takes the first of them when --listen gave no name: a browser checks
    // the certificate against the name in the address.
    hub.host_names.insert(hub.host_names.end(), tls_names.begin(), tls_names.end());
    hub.own_directory = real_path(".");
    std::string shown_host = !where->name && !tls_names.empty() ? tls_names.front() : where->host;
    std::string address = page_address(shown_host, hub.port, hub.token, hub.tls != nullptr);

    std::signal(SIGPIPE, SIG_IGN);
    key_ring::reopen(a.keyboard); // a new presenter brings keys
    std::uint32_t seen = a.changes.load();
    std::string old_path;
    hub.voice = announced_voice(a, old_path); // a voice from before is not played again
    screen_changed(hub);
    changes.changed = post_look;
    changes.context = &hub;
    presenter::watch_changes(changes, seen);

    // Ends with the program that made the adapter; by hand, with a signal.
    asio::posix::basic_stream_descriptor<Executor> owner(hub.io.get_executor());
    Timer farewell(hub.io);
    if (std::int32_t owner_pid = presenter::owner(a)) {
        int fd = presenter::owner_handle(owner_pid);
        if (fd >= 0) {
            owner.assign(fd);
            owner.async_wait(asio::posix::descriptor_base::wait_read,
                             [&hub, &farewell](boost::system::error_code) {
                                 // The pages get the last screen and the word that the program
                                 // ended, a moment to take them, and the server ends.
                                 hub.ended = true;
                                 screen_changed(hub);
                                 farewell.expires_after(std::chrono::milliseconds(500));
                                 farewell.async_wait(
                                     [&hub](boost::system::error_code) { hub.io.stop(); });
                             });
        }
    }
    asio::basic_signal_set<Executor> signals(hub.io.get_executor(), SIGINT, SIGTERM, SIGHUP);
    signals.async_wait([&hub](boost::system::error_code, int) { hub.io.stop(); });
    accept_next(hub, acceptor);

    log_event(hub, "ready " + std::to_string(acceptor.local_endpoint().port()));
    if (options.ready_fd >= 0) {
        presenter::say_ready(options.ready_fd, address);
        close(options.ready_fd);
    } else {
        std::fprintf(stderr, "pcscreen serve: the screen is at %s\n", address.c_str());
        if (!hub.site_dir.empty())
            std::fprintf(stderr, "pcscreen serve: the phrase aid to install is at %sapp/\n",
                         address.c_str());
    }
    hub.io.run();

    release_presenter(a);
    if (hub.log) std::fclose(hub.log);
    // The watcher thread sleeps on the adapter: end without waiting for it.
    std::fflush(nullptr);
    _exit(0);
}

} // namespace pc::serve
