// `pcscreen serve`: the screen of the adapter in PCSCREEN on a web page, with its keys and
// its voices. Listens on 127.0.0.1 at a free port unless told an address; every address of
// the page carries a fresh secret.
#pragma once

#include <string>

namespace pc::serve {

struct ServeOptions {
    std::string listen;   // "ADDR:PORT"; empty: 127.0.0.1 at a free port
    int ready_fd = -1;    // gets "R" and the page's address on a line once it listens
    std::string site_dir; // --site DIR: the phrase aid's site, offered under /TOKEN/app/
    std::string exe_dir;  // where pcscreen lies, to find build-web/site beside its build
    // --tls-cert FILE, --tls-key FILE: HTTPS with this certificate chain and private key
    // (PEM), in place of HTTP. Both or neither.
    std::string tls_cert, tls_key;
};

int run_serve(const ServeOptions& options);

} // namespace pc::serve
