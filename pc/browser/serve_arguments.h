// The arguments of `pcscreen serve`, read by pcscreen, which checks them before it hands the
// serving over to pcserve, and by pcserve, which serves: one reading for both.
#pragma once

#include "pc/browser/serve.h"

namespace pc::serve {

enum class ServeArguments { ok, usage, tls_alone };

// argv[first] onwards: --listen ADDR:PORT (or --listen=ADDR:PORT), --site DIR,
// --tls-cert FILE, --tls-key FILE, --ready-fd=N.
ServeArguments read_serve_arguments(int argc, char** argv, int first, ServeOptions& options);

} // namespace pc::serve
