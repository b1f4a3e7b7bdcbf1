/*
 * Fills ServeOptions from the command line and stops at the first argument it does not know; what
 * was read before that stays in options.
 */
#include "pc/browser/serve_arguments.h"

#include <cstdio>
#include <string>

namespace pc::serve {

ServeArguments read_serve_arguments(int argc, char** argv, int first, ServeOptions& options) {
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        // An option that comes last without its value fails the i + 1 test, falls through to the
        // sscanf at the end and gives usage.
        if (arg == "--listen" && i + 1 < argc)
            options.listen = argv[++i];
        else if (arg.rfind("--listen=", 0) == 0)
            options.listen = arg.substr(9);
        else if (arg == "--site" && i + 1 < argc)
            options.site_dir = argv[++i];
        else if (arg == "--tls-cert" && i + 1 < argc)
            options.tls_cert = argv[++i];
        else if (arg == "--tls-key" && i + 1 < argc)
            options.tls_key = argv[++i];
        else if (std::sscanf(arg.c_str(), "--ready-fd=%d", &options.ready_fd) != 1)
            return ServeArguments::usage;
    }
    if (options.tls_cert.empty() != options.tls_key.empty()) return ServeArguments::tls_alone;
    return ServeArguments::ok;
}

} // namespace pc::serve
