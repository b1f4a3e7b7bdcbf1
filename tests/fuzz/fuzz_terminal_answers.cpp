// What a terminal answers to the presenter's queries, as any bytes: reading them takes one
// pass, and what they say is a terminal the presenter can draw on.
#include "pc/terminal/terminal_caps.h"

#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answers(reinterpret_cast<const char*>(data), size);
    // The input's size picks the environment's word, so that mutations reach each reading.
    const char* colorterms[] = {nullptr, "truecolor", ""};
    const char* terms[] = {nullptr, "xterm-256color", "xterm"};
    pc::terminal::Caps c =
        pc::terminal::caps_from(answers, colorterms[size % 3], terms[size / 3 % 3], nullptr);
    check(c.cell_width >= 0 && c.cell_height >= 0);
    check((c.cell_width == 0) == (c.cell_height == 0));
    pc::terminal::answers_complete(answers);
    return 0;
}
