// Small writers of voice files for SAY's tests: RIFF WAVE and Creative Voice.
#pragma once

#include "pc/host/little_endian.h"

#include <cstdint>
#include <string>
#include <vector>

namespace voicew {

using Bytes = std::vector<std::uint8_t>;

using pc::little_endian::put16;
using pc::little_endian::put24;
using pc::little_endian::put32;
inline void put_text(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
}

// A WAVE file: interleaved samples, 8-bit ones given as their unsigned bytes. `tag` 0xFFFE
// writes the extensible format with PCM as its sub-format; `extra` chunks come before "fmt ".
inline Bytes wave(int rate, int channels, int bits, const std::vector<int>& samples,
                  std::uint16_t tag = 1, const Bytes& extra = {}) {
    Bytes data;
    for (int s : samples) {
        if (bits == 8)
            data.push_back(static_cast<std::uint8_t>(s));
        else
            put16(data, static_cast<std::uint32_t>(s));
    }
    Bytes fmt;
    put16(fmt, tag);
    put16(fmt, static_cast<std::uint32_t>(channels));
    put32(fmt, static_cast<std::uint32_t>(rate));
    put32(fmt, static_cast<std::uint32_t>(rate * channels * bits / 8));
    put16(fmt, static_cast<std::uint32_t>(channels * bits / 8));
    put16(fmt, static_cast<std::uint32_t>(bits));
    if (tag == 0xFFFE) {
        put16(fmt, 22);
        put16(fmt, static_cast<std::uint32_t>(bits));
        put32(fmt, channels == 1 ? 4 : 3);
        put16(fmt, 1); // PCM, then the rest of the GUID
        for (int i = 0; i < 14; ++i) fmt.push_back(0);
    }
    Bytes body;
    put_text(body, "WAVE");
    body.insert(body.end(), extra.begin(), extra.end());
    put_text(body, "fmt ");
    put32(body, static_cast<std::uint32_t>(fmt.size()));
    body.insert(body.end(), fmt.begin(), fmt.end());
    put_text(body, "data");
    put32(body, static_cast<std::uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    Bytes file;
    put_text(file, "RIFF");
    put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The Creative Voice header; blocks follow, then a 0 byte ends the file.
inline Bytes voc_header() {
    Bytes b;
    put_text(b, "Creative Voice File");
    b.push_back(0x1A);
    put16(b, 26);
    put16(b, 0x010A);
    put16(b, 0x1129); // ~version + 1234h
    return b;
}

inline void voc_block(Bytes& b, std::uint8_t type, const Bytes& body) {
    b.push_back(type);
    put24(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
}

// Block 1: 8-bit unsigned samples at the rate of `time_constant` (1000000 / (256 - tc)).
inline void voc_sound(Bytes& b, std::uint8_t time_constant, const Bytes& samples,
                      std::uint8_t pack = 0) {
    Bytes body = {time_constant, pack};
    body.insert(body.end(), samples.begin(), samples.end());
    voc_block(b, 1, body);
}

} // namespace voicew
