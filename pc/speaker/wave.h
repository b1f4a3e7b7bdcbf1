// Writing RIFF WAVE: PCM samples (8-bit unsigned or 16-bit signed little-endian, interleaved)
// behind the format header that every player reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::speaker {

// A whole WAVE file of `samples`, the data bytes as they are to be stored (a byte of padding
// follows an odd count, as RIFF wants).
std::string wave_file(int rate, int channels, int bits, std::string_view samples);

// 16-bit samples, interleaved frames of `channels`.
std::string wave_file(int rate, int channels, const std::vector<std::int16_t>& samples);

} // namespace pc::speaker
