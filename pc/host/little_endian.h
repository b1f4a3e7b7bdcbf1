// Little-endian numbers in the files the system reads and writes (RIFF WAVE, Creative Voice,
// TIFF "II", PSF fonts, the browser's frames): the one place that knows their byte order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::little_endian {

// Appends the low 16, 24 or 32 bits of `value` to `out` (a std::string or a vector of bytes),
// lowest byte first.
template <typename Bytes> void put16(Bytes& out, std::uint32_t value) {
    using Byte = typename Bytes::value_type;
    out.push_back(static_cast<Byte>(value & 0xFF));
    out.push_back(static_cast<Byte>((value >> 8) & 0xFF));
}
template <typename Bytes> void put24(Bytes& out, std::uint32_t value) {
    put16(out, value);
    out.push_back(static_cast<typename Bytes::value_type>((value >> 16) & 0xFF));
}
template <typename Bytes> void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The number of 16, 24 or 32 bits at `p`, lowest byte first.
inline std::uint32_t get16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0] | p[1] << 8);
}
inline std::uint32_t get24(const std::uint8_t* p) {
    return get16(p) | static_cast<std::uint32_t>(p[2]) << 16;
}
inline std::uint32_t get32(const std::uint8_t* p) {
    return get24(p) | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace pc::little_endian
