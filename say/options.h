// SAY's command line: voice-file patterns and the switches "/Q" (no messages but errors),
// "/Pdevice" (the PC speaker for "/PISP", else a plain digital output), "/T" and any other
// switch (accepted, no effect here).
#pragma once

#include <string>
#include <vector>

namespace say {

enum class Device { plain, pc_speaker };

struct SayOptions {
    std::vector<std::string> patterns;
    bool quiet = false;
    Device device = Device::plain;
};

SayOptions parse_options(const std::vector<std::string>& words);

} // namespace say
