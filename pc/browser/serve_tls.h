// pcscreen serve over HTTPS (serve_tls.cpp): the certificate and key the user gives, and the
// TLS of each connection.
#pragma once

#include "pc/browser/serve_hub.h"

#include <memory>
#include <string>
#include <vector>

namespace pc::serve {

struct TlsServer; // OpenSSL's context, loaded once

// The certificate chain and the private key from their files (PEM), or nothing and one line
// in `error` that names the file and what is wrong with it. A key file that others may read
// or write is refused (serve_access.h, key_file_refusal). `names` gets the certificate's DNS
// names, which the Host of a request may give.
std::shared_ptr<TlsServer> load_tls(const std::string& cert_file, const std::string& key_file,
                                    std::vector<std::string>& names, std::string& error);

// Takes an accepted connection: its TLS ends here, and its plain bytes go to the same HTTP
// and WebSocket code as a plain connection's, through a socket pair. A client that speaks
// plain HTTP to this port gets a short 400 and is closed.
void start_tls(Hub& hub, Socket socket, const tcp::endpoint& peer);

} // namespace pc::serve
