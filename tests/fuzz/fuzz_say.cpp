// SAY's decoders over any bytes: the WAVE and Creative Voice readers, then the conversion to
// the device and the PC speaker's timbre, under AddressSanitizer. Every decoded block must
// be one SAY can play: a rate and channels in range, whole frames. The input's size picks
// the device's rate and channels, so that mutations reach every conversion.
#include "pc/speaker/convert.h"
#include "pc/speaker/voice_file.h"

#include <cstdlib>

namespace {

// A voice can be hours long; the first and last slices take every path a middle one does.
constexpr std::uint64_t slice_frames = 1024;

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    pc::speaker::Voice voice;
    const std::string why = pc::speaker::decode_voice(bytes, voice);
    check(why.find('\n') == std::string::npos);
    if (!why.empty()) return 0;
    check(!voice.blocks.empty());

    constexpr int rates[] = {8000, 44100, 48000};
    const int rate = rates[size % 3];
    const int channels = 1 + static_cast<int>(size / 3 % 2);
    pc::speaker::SpeakerState speaker;
    std::vector<std::int16_t> out;
    for (const pc::speaker::PcmBlock& b : voice.blocks) {
        check(b.rate >= pc::speaker::min_rate && b.rate <= pc::speaker::max_rate);
        check(b.channels >= 1 && b.channels <= 8);
        check(b.samples.size() % static_cast<std::size_t>(b.channels) == 0);
        check(b.samples.empty() || b.silence == 0);
        const std::uint64_t frames = pc::speaker::output_frames(b, rate);
        for (std::uint64_t first :
             {std::uint64_t{0}, frames > slice_frames ? frames - slice_frames : frames}) {
            out.clear();
            pc::speaker::convert_frames(b, rate, channels, first, slice_frames, out);
            check(out.size() == std::min(slice_frames, frames - std::min(first, frames)) *
                                    static_cast<std::size_t>(channels));
            pc::speaker::speaker_timbre(out, rate, channels, speaker);
        }
    }
    return 0;
}
