/*
 * Turns a voice file's bytes into one WAVE in memory, block by block, giving up with `why` set at
 * the first obstacle.
 */
#include "pc/browser/serve_voice.h"

#include "pc/speaker/convert.h"
#include "pc/speaker/voice_file.h"
#include "pc/speaker/wave.h"

namespace pc::serve {
namespace {

// Counted over all channels together: 11,520,000 samples, or 23,040,000 bytes at 16 bits each.
constexpr std::size_t max_wave_samples = 48000u * 2 * 120;

} // namespace

std::string voice_bytes_as_wave(const std::vector<std::uint8_t>& data, std::string& why) {
    pc::speaker::Voice voice;
    // An empty text means success; assigning it also clears whatever `why` held before.
    why = pc::speaker::decode_voice(data, voice);
    if (!why.empty()) return {};
    if (voice.blocks.empty()) {
        why = "holds no sound";
        return {};
    }
    // One rate and channel count for the whole file: the first block's.
    const int rate = voice.blocks.front().rate, channels = voice.blocks.front().channels;
    std::vector<std::int16_t> samples;
    for (const pc::speaker::PcmBlock& b : voice.blocks) {
        // Tested before converting, against the room left: with 11,000,000 samples held, a block
        // may add 520,000.
        if (pc::speaker::output_frames(b, rate) * static_cast<std::uint64_t>(channels) >
            max_wave_samples - samples.size()) {
            why = "is too long";
            return {};
        }
        pc::speaker::convert_block(b, rate, channels, samples);
    }
    return pc::speaker::wave_file(rate, channels, samples);
}

} // namespace pc::serve
