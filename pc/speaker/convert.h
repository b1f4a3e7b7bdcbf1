// Samples made ready for the audio device: channels mapped, rate changed by linear
// interpolation (unchanged samples when the rates agree), and the PC speaker's sound.
#pragma once

#include "pc/speaker/voice_file.h"

#include <cstdint>
#include <vector>

namespace pc::speaker {

// A block at the device's rate and channels, appended to `out` (interleaved). Mono goes to
// every channel; to one channel, all are averaged; otherwise the first channels are kept.
void convert_block(const PcmBlock& in, int rate, int channels, std::vector<std::int16_t>& out);

// The frames a block gives at the device's rate.
std::uint64_t output_frames(const PcmBlock& in, int rate);

// Frames [first, first + count) of what convert_block gives, appended to `out`: a long voice
// is played a slice at a time, so that memory does not grow with its length.
void convert_frames(const PcmBlock& in, int rate, int channels, std::uint64_t first,
                    std::uint64_t count, std::vector<std::int16_t>& out);

// A PC speaker driven as a digital output: no bass and little treble from its small cone, and
// only 64 levels of pulse width. Works on interleaved frames of `channels` at `rate`; the
// filters' state carries from one slice of a voice to the next.
struct SpeakerState {
    double prev_in = 0, high = 0, low1 = 0, low2 = 0;
};
void speaker_timbre(std::vector<std::int16_t>& samples, int rate, int channels,
                    SpeakerState& state);
void speaker_timbre(std::vector<std::int16_t>& samples, int rate, int channels);

// The number of levels the speaker's pulse width gives, and their step in 16-bit samples.
inline constexpr int speaker_levels = 64;
inline constexpr int speaker_step = 65536 / speaker_levels;

} // namespace pc::speaker
