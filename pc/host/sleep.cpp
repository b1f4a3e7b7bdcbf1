/*
 * Splits the seconds into whole and nanosecond parts and, after a signal, sleeps on for the
 * remainder.
 */
#include "pc/host/sleep.h"

#include <cerrno>
#include <ctime>

namespace pc {

void sleep_seconds(double seconds) {
    if (seconds <= 0) return;
    auto whole = static_cast<time_t>(seconds);
    struct timespec left = {whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace pc
