// The audio device through SDL2. Opening asks for 48000 Hz in stereo and takes whatever rate
// and channels the device has; samples are made for what it gave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace say {

struct AudioOut {
    std::uint32_t device = 0;
    int rate = 0, channels = 0;
    int buffer_frames = 0;
};

// Gives an empty string, or why no device could be opened (one line).
std::string open_audio(AudioOut& out);

// Queues interleaved 16-bit samples behind what the device still holds, first waiting while
// it holds more than a quarter of a second, so that a voice goes out a slice at a time and
// one file follows another without a gap. Gives an empty string, or why it stopped (a device
// that takes nothing for seconds).
std::string play(AudioOut& out, const std::vector<std::int16_t>& samples);

// Waits until the device has taken everything queued; the same answer as play.
std::string drain(AudioOut& out);

// Waits for what the device still holds, then closes it.
void close_audio(AudioOut& out);

} // namespace say
