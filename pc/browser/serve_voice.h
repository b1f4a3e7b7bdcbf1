// The voice that SAY announced, made ready for the browser: decoded by SAY's own decoder and
// written as a 16-bit PCM WAVE, which every browser plays (Creative Voice they do not).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc::serve {

// The WAVE of the voice file at the absolute `path`, or an empty string with `why` set. The
// file is read only when it lies below one of the directories `roots` (absolute, without
// symbolic links), reached without a symbolic link on the way: whatever names it in the
// adapter, nothing else of the machine's files goes to a page.
std::string voice_as_wave(const std::string& path, const std::vector<std::string>& roots,
                          std::string& why);

// The WAVE of a voice file's bytes, or an empty string with `why` set.
std::string voice_bytes_as_wave(const std::vector<std::uint8_t>& data, std::string& why);

} // namespace pc::serve
