// Voice files as SAY plays them, told apart by their content: RIFF WAVE (PCM, 8 or 16 bits,
// any rate and number of channels) and Creative Voice (8-bit blocks, silences, and the 8 or
// 16-bit blocks of the newer format).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc::speaker {

// Samples at one rate: interleaved frames of `channels` signed 16-bit samples, or (samples
// empty) `silence` frames of silence, kept as a count: a few bytes of a Creative Voice file
// stand for seconds of it.
struct PcmBlock {
    int rate = 0;
    int channels = 1;
    std::vector<std::int16_t> samples;
    std::size_t silence = 0;
};

// The rates a voice may have: below the lowest no speech is left, and a file that claims one
// is damaged.
inline constexpr int min_rate = 1000;
inline constexpr int max_rate = 384000;

// The frames of a block at its own rate.
std::size_t block_frames(const PcmBlock& block);

struct Voice {
    std::vector<PcmBlock> blocks;
};

// Decodes a voice file; gives an empty string, or why it cannot be played (a short phrase
// that follows the file's name in a message).
std::string decode_voice(const std::vector<std::uint8_t>& data, Voice& voice);

} // namespace pc::speaker
