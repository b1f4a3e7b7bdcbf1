// Sleeping for a while without holding the machine up: on Linux the process sleeps, in the
// browser the page gets its turn meanwhile.
#pragma once

namespace pc {

void sleep_seconds(double seconds);

} // namespace pc
