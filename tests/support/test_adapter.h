// One adapter for a test process: made on first use, named in PCSCREEN for the programs the
// test starts, and removed when the process that made it ends (not by its forked children).
#pragma once

#include "pc/hardware/adapter.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace test_support {

inline pc::AdapterFile& process_adapter() {
    static pid_t owner = getpid();
    static std::string path;
    if (path.empty()) {
        path = pc::create_adapter_file("");
        setenv("PCSCREEN", path.c_str(), 1);
        std::atexit([] {
            if (getpid() == owner) unlink(path.c_str());
        });
    }
    return pc::adapter();
}

} // namespace test_support
