// The voice that SAY announced, made ready for the browser: decoded by SAY's own decoder and
// written as a 16-bit PCM WAVE, which every browser plays (Creative Voice they do not).
#pragma once

#include <string>

namespace pc::serve {

// The WAVE of the voice file at `path`, or an empty string with `why` set.
std::string voice_as_wave(const std::string& path, std::string& why);

} // namespace pc::serve
