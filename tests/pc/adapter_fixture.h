// A fresh adapter for the tests of one process: made once, named in PCSCREEN, attached.
#pragma once

#include "pc/adapter.h"

#include <cstdlib>
#include <string>

namespace pc_test {

// The adapter of this test process (its card can be changed by a test: the field is data).
inline pc::AdapterFile& test_adapter(pc::Card card = pc::Card::vga) {
    static const std::string path = [] {
        std::string p = pc::create_adapter_file("");
        setenv("PCSCREEN", p.c_str(), 1);
        return p;
    }();
    pc::AdapterFile& a = pc::adapter();
    a.card = static_cast<std::uint8_t>(card);
    return a;
}

} // namespace pc_test
