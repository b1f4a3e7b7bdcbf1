// The terminal presenter's key decoder over any bytes a terminal could send: what it holds
// back stays small, and no more keys come out than bytes went in.
#include "pc/bios/terminal_keys.h"

#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

std::size_t drain(pc::keyboard::TerminalDecoder& d) {
    pc::keyboard::Key key{};
    std::size_t n = 0;
    while (pc::keyboard::decoder_next(d, key)) ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pc::keyboard::TerminalDecoder d;
    std::size_t keys = 0;
    for (std::size_t i = 0; i < size; ++i) {
        pc::keyboard::decoder_feed(d, data[i]);
        check(d.pending.size() <= 16);
        // Now and then the pause after which a lone ESC counts as the key.
        if (data[i] == 0xFF) pc::keyboard::decoder_flush(d);
        if (i % 7 == 0) keys += drain(d);
    }
    pc::keyboard::decoder_flush(d);
    check(!pc::keyboard::decoder_pending(d));
    keys += drain(d);
    // An Esc that turns out to start nothing is a key of its own beside the next one.
    check(keys <= size + 1);
    return 0;
}
