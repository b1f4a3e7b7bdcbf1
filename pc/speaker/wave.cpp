/*
 * Builds the whole file in memory as one string: the 16-bit overload stores its samples as
 * little-endian bytes and passes them to the other, which puts the headers before them.
 */
#include "pc/speaker/wave.h"

#include "pc/host/little_endian.h"

namespace pc::speaker {

using little_endian::put16;
using little_endian::put32;

std::string wave_file(int rate, int channels, int bits, std::string_view samples) {
    const auto size = static_cast<std::uint32_t>(samples.size());
    const auto frame_bytes = static_cast<std::uint32_t>(channels * bits / 8);
    std::string out = "RIFF";
    // Counts what follows this field: 36 bytes of headers, the data and its padding. For 5 data
    // bytes that is 42, while the data chunk's own size stays 5.
    put32(out, 36 + size + size % 2);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, static_cast<std::uint32_t>(channels));
    put32(out, static_cast<std::uint32_t>(rate));
    put32(out, static_cast<std::uint32_t>(rate) * frame_bytes); // bytes a second
    put16(out, frame_bytes);                                    // block align
    put16(out, static_cast<std::uint32_t>(bits));
    out += "data";
    put32(out, size);
    out += samples;
    if (size % 2) out += '\0';
    return out;
}

std::string wave_file(int rate, int channels, const std::vector<std::int16_t>& samples) {
    std::string data;
    data.reserve(samples.size() * 2);
    for (std::int16_t s : samples) put16(data, static_cast<std::uint16_t>(s));
    return wave_file(rate, channels, 16, data);
}

} // namespace pc::speaker
