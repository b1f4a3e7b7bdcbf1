// Little-endian numbers in the files mklang writes (TIFF "II", RIFF WAVE).
#pragma once

#include <cstdint>
#include <string>

namespace mklang {

inline void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace mklang
