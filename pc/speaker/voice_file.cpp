/*
 * Recognises a file held in memory by its leading bytes, then walks its chunks or blocks and fills
 * a voice with signed 16-bit samples and silences. Both walkers clamp a claimed size to the bytes
 * that are there, check rate and channels before storing a block, and share one sample converter.
 * The voice is emptied first, but blocks decoded before an error stay in it, so callers must go by
 * the returned string.
 */
#include "pc/speaker/voice_file.h"

#include "pc/host/little_endian.h"

#include <algorithm>
#include <cstring>

namespace pc::speaker {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int max_channels = 8;
constexpr char voc_signature[] = "Creative Voice File\x1A";
constexpr std::size_t voc_signature_size = 20;

// Takes the values unsigned, so that a rate beyond the range of int is refused before a cast could
// turn it negative.
bool playable(std::uint32_t rate, std::uint32_t channels) {
    return channels >= 1 && channels <= max_channels && rate >= min_rate && rate <= max_rate;
}

// These three readers check no range: the caller must have made sure that the bytes from `at` on
// lie inside `d`.
std::uint32_t le16(const Bytes& d, std::size_t at) {
    return pc::little_endian::get16(&d[at]);
}
std::uint32_t le24(const Bytes& d, std::size_t at) {
    return pc::little_endian::get24(&d[at]);
}
std::uint32_t le32(const Bytes& d, std::size_t at) {
    return pc::little_endian::get32(&d[at]);
}

// Appends whole frames of unsigned 8-bit or signed little-endian 16-bit samples.
void append_samples(PcmBlock& b, const Bytes& d, std::size_t from, std::size_t size, int bits) {
    std::size_t width = bits == 8 ? 1 : 2;
    std::size_t frame = width * static_cast<std::size_t>(b.channels);
    // Dividing first drops a frame cut short: 7 bytes of 16-bit stereo give 7 / 4 = 1 frame, so 2
    // samples, and the channels stay in step when a later block is appended.
    std::size_t n = size / frame * static_cast<std::size_t>(b.channels);
    b.samples.reserve(b.samples.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t at = from + i * width;
        // Unsigned samples have their middle at 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        if (bits == 8)
            b.samples.push_back(static_cast<std::int16_t>((d[at] - 128) * 256));
        else
            b.samples.push_back(static_cast<std::int16_t>(le16(d, at)));
    }
}

std::string decode_wave(const Bytes& d, Voice& v) {
    std::size_t pos = 12;
    bool have_format = false;
    std::uint32_t tag = 0, channels = 0, rate = 0, bits = 0;
    std::size_t data_at = 0, data_size = 0;
    bool have_data = false;
    while (pos + 8 <= d.size()) {
        std::size_t size = le32(d, pos + 4);
        std::size_t body = pos + 8;
        std::size_t avail = std::min(size, d.size() - body);
        // The format must come before the data, since the walk ends at the data chunk.
        if (std::memcmp(&d[pos], "fmt ", 4) == 0 && avail >= 16) {
            tag = le16(d, body);
            channels = le16(d, body + 2);
            rate = le32(d, body + 4);
            bits = le16(d, body + 14);
            // WAVE_FORMAT_EXTENSIBLE: the real format is the start of the sub-format GUID.
            if (tag == 0xFFFE && avail >= 26) tag = le16(d, body + 24);
            have_format = true;
        } else if (std::memcmp(&d[pos], "data", 4) == 0) {
            data_at = body;
            data_size = avail; // a size past the end of the file: what is there
            have_data = true;
            break;
        }
        // Chunks start at even offsets: a body of 5 bytes has a padding byte that its size does
        // not count, so the next chunk begins 6 bytes after the body's start.
        pos = body + size + (size & 1);
        if (pos < body) break; // a size that wraps
    }
    if (!have_format) return "has no format chunk (a damaged WAVE file)";
    if (tag != 1) return "is a WAVE file of format " + std::to_string(tag) + ", not PCM";
    if (bits != 8 && bits != 16)
        return "is a WAVE file of " + std::to_string(bits) + "-bit samples (SAY plays 8 or 16)";
    if (!playable(rate, channels))
        return "is a damaged WAVE file (" + std::to_string(channels) + " channels at " +
               std::to_string(rate) + " Hz)";
    if (!have_data) return "has no data chunk (a damaged WAVE file)";
    PcmBlock b;
    b.rate = static_cast<int>(rate);
    b.channels = static_cast<int>(channels);
    append_samples(b, d, data_at, data_size, static_cast<int>(bits));
    v.blocks.push_back(std::move(b));
    return {};
}

// 131 gives 1000000 / 125 = 8000 Hz; 255 gives 1000000 Hz, which playable() then refuses.
int rate_of_time_constant(std::uint32_t tc) {
    return static_cast<int>(1000000 / (256 - std::min<std::uint32_t>(tc, 255)));
}

std::string decode_voc(const Bytes& d, Voice& v) {
    const std::string damaged = "is a damaged Creative Voice file";
    if (d.size() < 26) return damaged;
    std::size_t pos = le16(d, 20);
    // Block 8 gives the rate and channels of the block 1 after it.
    bool extended = false;
    int ext_rate = 0, ext_channels = 1;
    // Block 2 continues the last sound block in its format.
    int last_bits = 0;
    while (pos < d.size() && d[pos] != 0) {
        if (pos + 4 > d.size()) break;
        std::uint8_t type = d[pos];
        std::size_t size = le24(d, pos + 1);
        std::size_t body = pos + 4;
        std::size_t avail = std::min(size, d.size() - body);
        // Moved on before the block is decoded, so that `continue` and skipped types still
        // advance; a size past the end finishes the loop after this block.
        pos = body + size;
        if (type == 1 && avail >= 2) {
            // After a block 8, this block's own rate and packing bytes are ignored, as block 8 has
            // already settled both.
            if (d[body + 1] != 0 && !extended) return "holds compressed Creative Voice data";
            PcmBlock b;
            b.rate = extended ? ext_rate : rate_of_time_constant(d[body]);
            b.channels = extended ? ext_channels : 1;
            extended = false;
            if (!playable(static_cast<std::uint32_t>(b.rate),
                          static_cast<std::uint32_t>(b.channels)))
                return damaged;
            append_samples(b, d, body + 2, avail - 2, 8);
            v.blocks.push_back(std::move(b));
            last_bits = 8;
        } else if (type == 2) {
            // Before any sound, or after a silence, there is no sample format to continue. Samples
            // added to a silence would also replace it, as block_frames() counts silence only
            // while there are no samples.
            if (last_bits == 0 || v.blocks.empty()) continue;
            append_samples(v.blocks.back(), d, body, avail, last_bits);
        } else if (type == 3 && avail >= 3) {
            PcmBlock b;
            b.rate = rate_of_time_constant(d[body + 2]);
            // The file stores one less than the length: 0 means 1 frame, 65535 means 65536.
            b.silence = le16(d, body) + 1;
            if (!playable(static_cast<std::uint32_t>(b.rate), 1)) return damaged;
            v.blocks.push_back(std::move(b));
            last_bits = 0;
        } else if (type == 8 && avail >= 4) {
            if (d[body + 2] != 0) return "holds compressed Creative Voice data";
            ext_channels = d[body + 3] + 1;
            std::uint32_t tc = le16(d, body);
            // The divisor covers all channels: a time constant of 52736 gives 256000000 / 12800 =
            // 20000 Hz in mono and 10000 Hz in stereo. The result is checked when block 1 uses it.
            ext_rate =
                static_cast<int>(256000000 / (ext_channels * (65536 - std::min(tc, 65535u))));
            extended = true;
        } else if (type == 9 && avail >= 12) {
            std::uint32_t rate = le32(d, body), bits = d[body + 4], channels = d[body + 5];
            std::uint32_t codec = le16(d, body + 6);
            bool pcm = (codec == 0 && bits == 8) || (codec == 4 && bits == 16);
            if (!pcm) return "holds Creative Voice data of codec " + std::to_string(codec);
            if (!playable(rate, channels)) return damaged;
            PcmBlock b;
            b.rate = static_cast<int>(rate);
            b.channels = static_cast<int>(channels);
            append_samples(b, d, body + 12, avail - 12, static_cast<int>(bits));
            v.blocks.push_back(std::move(b));
            last_bits = static_cast<int>(bits);
        }
        // Markers, texts and repeats (4 to 7) play nothing; they are passed over.
    }
    // Tests for blocks, not samples: a sound block with no sample bytes still makes a valid voice.
    if (v.blocks.empty()) return "is a Creative Voice file without sound";
    return {};
}

} // namespace

// Samples take precedence over the silence count; 6 samples in 2 channels are 3 frames.
std::size_t block_frames(const PcmBlock& block) {
    if (block.samples.empty()) return block.silence;
    return block.channels > 0 ? block.samples.size() / static_cast<std::size_t>(block.channels) : 0;
}

std::string decode_voice(const std::vector<std::uint8_t>& data, Voice& voice) {
    voice = {};
    if (data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 &&
        std::memcmp(data.data() + 8, "WAVE", 4) == 0)
        return decode_wave(data, voice);
    if (data.size() >= voc_signature_size &&
        std::memcmp(data.data(), voc_signature, voc_signature_size) == 0)
        return decode_voc(data, voice);
    return "is not a voice file (SAY plays RIFF WAVE and Creative Voice)";
}

} // namespace pc::speaker
