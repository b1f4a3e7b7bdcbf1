/*
 * Sleeps by yielding the page's thread to the browser.
 */
#include "pc/host/sleep.h"

#include <emscripten/emscripten.h>

namespace pc {

void sleep_seconds(double seconds) {
    // Rounds to the nearest millisecond: 0.0016 gives 2.
    if (seconds > 0) emscripten_sleep(static_cast<unsigned>(seconds * 1000 + 0.5));
}

} // namespace pc
