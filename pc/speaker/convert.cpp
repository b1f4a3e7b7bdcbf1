/*
 * Converts blocks of samples to another rate and channel count, and gives samples the sound of a
 * small speaker. convert_block asks convert_frames for the whole range; a caller may also ask for
 * it piece by piece, since each output position is computed from the frame's own number and not
 * from the piece before. speaker_timbre works in place on interleaved samples and carries its
 * filters from call to call in a SpeakerState.
 */
#include "pc/speaker/convert.h"

#include <algorithm>
#include <cmath>

namespace pc::speaker {
namespace {

// One frame of the input mapped to `channels`.
void map_frame(const std::int16_t* in, int in_channels, int channels, int* out) {
    if (channels == 1) {
        long sum = 0;
        for (int c = 0; c < in_channels; ++c) sum += in[c];
        // Integer division drops the fraction towards zero: 3 and 4 give 3.
        out[0] = static_cast<int>(sum / in_channels);
        return;
    }
    // A mono input is copied to every output channel; otherwise surplus inputs are dropped and
    // surplus outputs are silent.
    for (int c = 0; c < channels; ++c)
        out[c] = in_channels == 1 ? in[0] : c < in_channels ? in[c] : 0;
}

} // namespace

std::uint64_t output_frames(const PcmBlock& in, int rate) {
    if (in.rate <= 0 || rate <= 0) return 0;
    const auto in_rate = static_cast<std::uint64_t>(in.rate);
    // Half the input rate is added to round to nearest: 5 frames from 8000 to 11025 Hz are 59125 /
    // 8000, so 7.
    return (block_frames(in) * static_cast<std::uint64_t>(rate) + in_rate / 2) / in_rate;
}

void convert_frames(const PcmBlock& in, int rate, int channels, std::uint64_t first,
                    std::uint64_t count, std::vector<std::int16_t>& out) {
    const std::size_t frames = block_frames(in);
    const std::uint64_t total = output_frames(in, rate);
    // A rate of zero or less makes total 0 and ends here too, before any division by it. `out` is
    // left as it was.
    if (frames == 0 || channels <= 0 || first >= total) return;
    // `first` is below total here, so the subtraction cannot wrap.
    count = std::min(count, total - first);
    if (in.samples.empty()) { // silence
        out.resize(out.size() + count * static_cast<std::size_t>(channels), 0);
        return;
    }
    std::vector<int> a(static_cast<std::size_t>(channels)), b(a.size());
    const auto frame = [&](std::size_t i) { return &in.samples[i * in.channels]; };
    // Output frame j lies at input position j * in.rate / rate; whole numbers keep equal
    // rates exact.
    const auto in_rate = static_cast<std::uint64_t>(in.rate),
               out_rate = static_cast<std::uint64_t>(rate);
    out.reserve(out.size() + count * static_cast<std::size_t>(channels));
    for (std::uint64_t j = first; j < first + count; ++j) {
        // From 22050 to 44100 Hz, j = 3 gives 66150: frame 1 and a rest of 22050, halfway to frame
        // 2.
        std::uint64_t at = j * in_rate;
        std::size_t i = static_cast<std::size_t>(at / out_rate);
        std::int64_t rest = static_cast<std::int64_t>(at % out_rate);
        i = std::min(i, frames - 1);
        // The last frame is its own neighbour, so the end holds its value instead of reading past
        // the samples.
        std::size_t next = std::min(i + 1, frames - 1);
        map_frame(frame(i), in.channels, channels, a.data());
        map_frame(frame(next), in.channels, channels, b.data());
        for (int c = 0; c < channels; ++c) {
            std::int64_t num = a[c] * (static_cast<std::int64_t>(out_rate) - rest) + b[c] * rest;
            // Rounded to nearest, halves away from zero.
            std::int64_t half = static_cast<std::int64_t>(out_rate / 2);
            std::int64_t v = num >= 0 ? (num + half) / static_cast<std::int64_t>(out_rate)
                                      : -((-num + half) / static_cast<std::int64_t>(out_rate));
            out.push_back(static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767)));
        }
    }
}

void convert_block(const PcmBlock& in, int rate, int channels, std::vector<std::int16_t>& out) {
    convert_frames(in, rate, channels, 0, output_frames(in, rate), out);
}

void speaker_timbre(std::vector<std::int16_t>& samples, int rate, int channels) {
    // Each call starts from a new state; sound handed over in pieces needs the overload that keeps
    // it.
    SpeakerState state;
    speaker_timbre(samples, rate, channels, state);
}

void speaker_timbre(std::vector<std::int16_t>& samples, int rate, int channels,
                    SpeakerState& state) {
    if (rate <= 0 || channels <= 0) return;
    const double dt = 1.0 / rate;
    const double pi = 3.14159265358979323846;
    // First-order filters: the cone passes little below 500 Hz and above 4 kHz.
    const double rc_high = 1.0 / (2 * pi * 500), rc_low = 1.0 / (2 * pi * 4000);
    // At 44100 Hz a_high is about 0.934 and a_low about 0.363.
    const double a_high = rc_high / (rc_high + dt), a_low = dt / (rc_low + dt);
    double prev_in = state.prev_in, high = state.high, low1 = state.low1, low2 = state.low2;
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    for (std::size_t f = 0; f < frames; ++f) {
        double x = 0;
        for (int c = 0; c < channels; ++c) x += samples[f * channels + c];
        // One division both averages the channels and scales to -1..1.
        x /= channels * 32768.0;
        // Needs the previous input, so prev_in is replaced only afterwards.
        high = a_high * (high + x - prev_in);
        prev_in = x;
        low1 += a_low * (high - low1);
        // A second low pass fed by the first, for a steeper cut.
        low2 += a_low * (low1 - low2);
        // Driven a little harder than the recording, as the speaker programs did, then cut to
        // the levels of the pulse width.
        double y = std::clamp(low2 * 1.8, -1.0, 1.0);
        // The top level is one below half, so a y of 1.0 is cut by one level.
        int level = std::clamp(static_cast<int>(std::lround(y * (speaker_levels / 2))),
                               -speaker_levels / 2, speaker_levels / 2 - 1);
        auto v = static_cast<std::int16_t>(level * speaker_step);
        for (int c = 0; c < channels; ++c) samples[f * channels + c] = v;
    }
    // Handed back so that the next piece continues without a jump.
    state = {prev_in, high, low1, low2};
}

} // namespace pc::speaker
