// The adapter of the tests of one process, with the card a test asks for.
#pragma once

#include "pc/hardware/adapter.h"
#include "tests/support/test_adapter.h"

namespace pc_test {

// The adapter of this test process (its card can be changed by a test: the field is data).
inline pc::AdapterFile& test_adapter(pc::Card card = pc::Card::vga) {
    pc::AdapterFile& a = test_support::process_adapter();
    a.card = static_cast<std::uint8_t>(card);
    return a;
}

} // namespace pc_test
