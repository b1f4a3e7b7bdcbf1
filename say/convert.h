// Samples made ready for the audio device: channels mapped, rate changed by linear
// interpolation (unchanged samples when the rates agree), and the PC speaker's sound.
#pragma once

#include "voice_file.h"

#include <cstdint>
#include <vector>

namespace say {

// A block at the device's rate and channels, appended to `out` (interleaved). Mono goes to
// every channel; to one channel, all are averaged; otherwise the first channels are kept.
void convert_block(const PcmBlock& in, int rate, int channels, std::vector<std::int16_t>& out);

// A PC speaker driven as a digital output: no bass and little treble from its small cone, and
// only 64 levels of pulse width. Works on interleaved frames of `channels` at `rate`.
void speaker_timbre(std::vector<std::int16_t>& samples, int rate, int channels);

// The number of levels the speaker's pulse width gives, and their step in 16-bit samples.
inline constexpr int speaker_levels = 64;
inline constexpr int speaker_step = 65536 / speaker_levels;

} // namespace say
