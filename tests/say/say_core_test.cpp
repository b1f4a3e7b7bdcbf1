// SAY's rules without a device: its command line, the voice formats, and the samples it makes
// for the device.
#include "pc/speaker/convert.h"
#include "pc/speaker/voice_file.h"
#include "pc/speaker/wave.h"
#include "say/options.h"
#include "tests/say/voice_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using voicew::Bytes;

// Checks, with no audio device, each stage a voice passes through in SAY: options are parsed, a
// file's bytes are decoded into blocks, blocks are converted to the device's rate and channels,
// and the speaker's timbre is applied to the result in place. A decoded block carries its own rate
// and channels and holds either samples or a count of silent ones. Conversion can be done whole or
// in slices, and the timbre filter then needs one state carried from slice to slice. Input files
// are built in memory, some of them damaged by hand at known offsets.
TEST(SayOptions, SwitchesAndPatterns) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> patterns;
        bool quiet;
        say::Device device;
    };
    // A leading slash does not by itself make a switch: /tmp/voice.wav stays a pattern. One word
    // may hold several switches, as /T/Q/X9 does, where the unknown X9 is passed over. Case does
    // not matter, and /Plpt1 selects the same plain device as no /P at all.
    const Case cases[] = {
        {{".\\JAPZ\\12JAP.V*", "/Plpt1", "/T", "/Q"},
         {".\\JAPZ\\12JAP.V*"},
         true,
         say::Device::plain},
        {{".\\FRZ\\3FR.V*", "/T", "/Q"}, {".\\FRZ\\3FR.V*"}, true, say::Device::plain},
        {{".\\JAPZ\\100JAP.V*", "/PISP", "/T", "/Q"},
         {".\\JAPZ\\100JAP.V*"},
         true,
         say::Device::pc_speaker},
        {{"a.wav", "/pisp"}, {"a.wav"}, false, say::Device::pc_speaker},
        {{"a.wav", "/T/Q/X9"}, {"a.wav"}, true, say::Device::plain},
        {{"/tmp/voice.wav", "b.voc"}, {"/tmp/voice.wav", "b.voc"}, false, say::Device::plain},
        {{"/Q"}, {}, true, say::Device::plain},
    };
    for (const Case& c : cases) {
        say::SayOptions o = say::parse_options(c.words);
        // The first word labels a failure, so each entry needs at least one word.
        EXPECT_EQ(o.patterns, c.patterns) << c.words[0];
        EXPECT_EQ(o.quiet, c.quiet) << c.words[0];
        EXPECT_EQ(o.device, c.device) << c.words[0];
    }
}

TEST(VoiceFile, WaveFilesDecodeToTheirSamples) {
    struct Case {
        const char* what;
        Bytes file;
        int rate, channels;
        std::vector<std::int16_t> samples;
    };
    // The size says 3 but the chunk takes 4 bytes of body, so a reader must step over 12 bytes in
    // all; stepping over 11 would miss the fmt chunk that follows.
    Bytes list_chunk = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0}; // odd size, padded
    // Eight-bit samples are unsigned around 128 and become (v - 128) * 256: 0 gives -32768, 255
    // gives 127 * 256 = 32512. In the last entry three 16-bit values make one stereo frame and a
    // half, and the half is dropped.
    const Case cases[] = {
        {"16-bit mono",
         voicew::wave(22050, 1, 16, {1, -2, 32767, -32768}),
         22050,
         1,
         {1, -2, 32767, -32768}},
        {"8-bit mono",
         voicew::wave(8000, 1, 8, {128, 0, 255, 129}),
         8000,
         1,
         {0, -32768, 32512, 256}},
        {"16-bit stereo", voicew::wave(44100, 2, 16, {5, -5, 7, -7}), 44100, 2, {5, -5, 7, -7}},
        {"extensible", voicew::wave(16000, 1, 16, {300, 400}, 0xFFFE), 16000, 1, {300, 400}},
        {"a chunk before fmt", voicew::wave(11025, 1, 16, {9}, 1, list_chunk), 11025, 1, {9}},
        {"half a frame at the end", voicew::wave(8000, 2, 16, {1, 2, 3}), 8000, 2, {1, 2}},
    };
    for (const Case& c : cases) {
        pc::speaker::Voice v;
        // An empty string means success; otherwise the string is the reason.
        ASSERT_EQ(pc::speaker::decode_voice(c.file, v), "") << c.what;
        ASSERT_EQ(v.blocks.size(), 1u) << c.what;
        EXPECT_EQ(v.blocks[0].rate, c.rate) << c.what;
        EXPECT_EQ(v.blocks[0].channels, c.channels) << c.what;
        EXPECT_EQ(v.blocks[0].samples, c.samples) << c.what;
    }
}

// The speaker's own WAVE writer (the browser's voices, mklang's): what it writes, the decoder
// reads back unchanged, and an odd count of bytes is padded to keep the RIFF chunk whole.
TEST(VoiceFile, WavesTheSpeakerWritesDecodeToTheirSamples) {
    struct Case {
        const char* what;
        std::string file;
        int rate, channels;
        std::vector<std::int16_t> samples;
    };
    // The 8-bit data is given an explicit length because it contains a zero byte, at which a plain
    // C string would end. Its three bytes need a pad byte in the file, and the pad must not come
    // back as a fourth sample.
    const Case cases[] = {
        {"16-bit stereo",
         pc::speaker::wave_file(44100, 2, {5, -5, 32767, -32768}),
         44100,
         2,
         {5, -5, 32767, -32768}},
        {"8-bit mono, odd",
         pc::speaker::wave_file(11025, 1, 8, std::string("\x80\x00\xff", 3)),
         11025,
         1,
         {0, -32768, 32512}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.file.size() % 2, 0u) << c.what;
        const Bytes bytes(c.file.begin(), c.file.end());
        // Bytes 4 to 7 hold the RIFF size, low byte first. It counts everything after the first
        // eight bytes, the pad included.
        EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24,
                  static_cast<int>(bytes.size() - 8))
            << c.what;
        pc::speaker::Voice v;
        ASSERT_EQ(pc::speaker::decode_voice(bytes, v), "") << c.what;
        ASSERT_EQ(v.blocks.size(), 1u) << c.what;
        EXPECT_EQ(v.blocks[0].rate, c.rate) << c.what;
        EXPECT_EQ(v.blocks[0].channels, c.channels) << c.what;
        EXPECT_EQ(v.blocks[0].samples, c.samples) << c.what;
    }
}

TEST(VoiceFile, CreativeVoiceBlocks) {
    Bytes file = voicew::voc_header();
    voicew::voc_sound(file, 156, {128, 192, 64}); // 1000000 / 100 = 10000 Hz
    // Type 2 has no rate of its own, so its sample joins the block before: 255 becomes 32512 at
    // 10000 Hz.
    voicew::voc_block(file, 2, {255});            // continues the block before
    voicew::voc_block(file, 5, {'h', 'i', 0});    // a text: plays nothing
    // The length is stored less one, so 4 means five samples; the rate is 1000000 / (256 - 206) =
    // 20000 Hz.
    voicew::voc_block(file, 3, {4, 0, 206});      // five samples of silence at 20000 Hz
    // Laid out as a four-byte rate (0x5622 = 22050), bits, channels, a two-byte format of 4 for
    // 16-bit PCM, and four reserved bytes.
    Bytes newer = {0x22, 0x56, 0, 0, 16, 1, 4, 0, 0, 0, 0, 0}; // 22050 Hz, 16 bits, mono
    voicew::put16(newer, 1000);
    voicew::put16(newer, static_cast<std::uint32_t>(-1000));
    voicew::voc_block(file, 9, newer);
    // A block type of 0 ends the file.
    file.push_back(0);

    pc::speaker::Voice v;
    ASSERT_EQ(pc::speaker::decode_voice(file, v), "");
    // Five blocks in the file give three here: the continuation is merged into the first and the
    // text adds none.
    ASSERT_EQ(v.blocks.size(), 3u);
    EXPECT_EQ(v.blocks[0].rate, 10000);
    EXPECT_EQ(v.blocks[0].samples, (std::vector<std::int16_t>{0, 16384, -16384, 32512}));
    EXPECT_EQ(v.blocks[1].rate, 20000);
    EXPECT_TRUE(v.blocks[1].samples.empty()) << "silence is kept as a count";
    EXPECT_EQ(v.blocks[1].silence, 5u);
    EXPECT_EQ(v.blocks[2].rate, 22050);
    EXPECT_EQ(v.blocks[2].samples, (std::vector<std::int16_t>{1000, -1000}));
}

TEST(VoiceFile, WhatCannotBePlayedIsNamed) {
    Bytes adpcm = voicew::voc_header();
    // The last argument is the codec; anything but plain PCM samples is refused as compressed.
    voicew::voc_sound(adpcm, 156, {1, 2, 3}, 1);
    adpcm.push_back(0);
    Bytes empty_voc = voicew::voc_header();
    empty_voc.push_back(0);
    // Twelve bytes, as long as a RIFF header, so it is refused for its content and not for being
    // short.
    Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'};
    Bytes no_data = voicew::wave(8000, 1, 16, {});
    // With no samples the data chunk is only its eight-byte header, so this removes the chunk
    // entirely.
    no_data.resize(no_data.size() - 8); // the data chunk's header cut off
    struct Case {
        const char* what;
        Bytes file;
        const char* says;
    };
    const Case cases[] = {
        {"text", text, "is not a voice file"},
        {"empty", {}, "is not a voice file"},
        {"ADPCM", voicew::wave(8000, 1, 4, {}, 2), "format 2, not PCM"},
        {"24-bit", voicew::wave(8000, 1, 24, {}), "24-bit samples"},
        {"no channels", voicew::wave(8000, 0, 16, {}), "damaged WAVE"},
        {"no data", no_data, "no data chunk"},
        {"compressed VOC", adpcm, "compressed"},
        {"VOC without sound", empty_voc, "without sound"},
    };
    for (const Case& c : cases) {
        pc::speaker::Voice v;
        std::string why = pc::speaker::decode_voice(c.file, v);
        // Only a part of the reason is looked for, so the rest of its wording may change.
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.what;
    }
}

// Files made to hurt: each is a one-line reason, or plays what of it is sound.
TEST(VoiceFile, HostileFilesEndInAReasonOrTheirSound) {
    // Puts one block under test between the header and the end mark. With `sound` set, a plain
    // 8-bit block of that many samples follows, to show whether decoding goes on past the tested
    // block.
    auto voc = [](std::uint8_t type, const Bytes& body, std::size_t sound = 0) {
        Bytes file = voicew::voc_header();
        voicew::voc_block(file, type, body);
        if (sound) voicew::voc_sound(file, 156, Bytes(sound, 200));
        file.push_back(0);
        return file;
    };
    // Body of a type 9 block with 16-bit samples 1 and 2, leaving the rate and channels to be
    // chosen badly.
    auto newer = [](std::uint32_t rate, std::uint8_t channels) {
        Bytes body;
        voicew::put32(body, rate);
        body.insert(body.end(), {16, channels, 4, 0, 0, 0, 0, 0, 1, 0, 2, 0});
        return body;
    };
    Bytes huge_data = voicew::wave(8000, 1, 8, std::vector<int>(50, 1));
    // After the usual 44-byte WAVE header the samples begin, so bytes 40 to 43 are the data size.
    // It now claims 4294967295 bytes where 50 exist, and those 50 are still expected to play.
    huge_data[40] = huge_data[41] = huge_data[42] = huge_data[43] = 0xFF; // data size
    Bytes huge_fmt = voicew::wave(8000, 1, 8, std::vector<int>(50, 1));
    // Skipping a format chunk of this claimed size leads past the end of the file, so the data
    // chunk is never found.
    huge_fmt[16] = huge_fmt[17] = huge_fmt[18] = huge_fmt[19] = 0xFF; // fmt size
    Bytes cut = voicew::wave(8000, 1, 16, std::vector<int>(50, 1));
    // The RIFF header and the chunk's own header take 20 bytes, which leaves 10 of the 16 format
    // bytes.
    cut.resize(30); // inside the format chunk
    Bytes endless = voicew::voc_header();
    // A count of 0xFFFF means repeat without end. The seven samples inside are expected once, so
    // decoding must not follow the loop.
    voicew::voc_block(endless, 6, {0xFF, 0xFF}); // repeat for ever
    voicew::voc_sound(endless, 156, Bytes(7, 200));
    voicew::voc_block(endless, 7, {});
    endless.push_back(0);
    Bytes cut_voc = voc(1, {156, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    // The header is 26 bytes and the block's type is at 26, so its size starts at 27 and becomes
    // 65535. The block then takes in all that is left: its eight samples and the end mark read as
    // a ninth, hence 9 frames.
    cut_voc[27] = cut_voc[28] = 0xFF; // block size far past the end
    struct Case {
        const char* what;
        Bytes file;
        const char* says; // empty: it plays `frames` frames
        std::size_t frames;
    };
    // The rates are refused from both sides: 999 Hz is still too low, and 4000000000 does not fit
    // the signed int that holds a block's rate. In block 1 the rate byte 255 gives 1000000 / 1 Hz.
    const Case cases[] = {
        {"a rate of 1 Hz", voicew::wave(1, 1, 8, {1, 2, 3}), "damaged WAVE", 0},
        {"a rate of 999 Hz", voicew::wave(999, 1, 8, {1, 2, 3}), "damaged WAVE", 0},
        {"a rate of 4 GHz", voicew::wave(4000000000u, 1, 16, {1}), "damaged WAVE", 0},
        {"block 9 at 1 Hz", voc(9, newer(1, 1)), "damaged Creative Voice", 0},
        {"block 9 of no channels", voc(9, newer(22050, 0)), "damaged Creative Voice", 0},
        {"block 1 at 1 MHz", voc(1, {255, 0, 9, 9}), "damaged Creative Voice", 0},
        // 256000000 / (256 * 65536): 15 Hz in 256 channels.
        {"block 8 of 256 channels", voc(8, {0, 0, 0, 255}, 512), "damaged Creative Voice", 0},
        {"a cut format chunk", cut, "no format chunk", 0},
        {"a format size of 4 GB", huge_fmt, "no data chunk", 0},
        {"a data size of 4 GB", huge_data, "", 50},
        {"a block past the end", cut_voc, "", 9},
        {"an unknown block", voc(0x42, {1, 2, 3}, 9), "", 9},
        {"a repeat for ever", endless, "", 7},
    };
    for (const Case& c : cases) {
        pc::speaker::Voice v;
        std::string why = pc::speaker::decode_voice(c.file, v);
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.what;
        if (*c.says) {
            EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
            continue;
        }
        EXPECT_EQ(why, "") << c.what;
        std::size_t frames = 0;
        // Frames and not samples, so silence kept as a count is included.
        for (const pc::speaker::PcmBlock& b : v.blocks) frames += pc::speaker::block_frames(b);
        EXPECT_EQ(frames, c.frames) << c.what;
    }
}

// A voice goes to the device in slices: together they are exactly the whole conversion, the
// speaker's filters included.
TEST(Convert, SlicesMakeTheWhole) {
    pc::speaker::PcmBlock stereo{11025, 2, {}};
    for (int i = 0; i < 2000; ++i) {
        // Scattered but repeatable values, different in each channel, so a slice that starts one
        // frame off or swaps channels shows. The products stay within int: 1999 * 104729 is about
        // 209 million.
        stereo.samples.push_back(static_cast<std::int16_t>((i * 7919) % 30000 - 15000));
        stereo.samples.push_back(static_cast<std::int16_t>((i * 104729) % 20000 - 10000));
    }
    // The five-sample block is far shorter than one slice, and the last has no samples, only a
    // count of 777 silent ones.
    const pc::speaker::PcmBlock cases[] = {
        stereo,
        {22050, 1, std::vector<std::int16_t>(1001, 1234)},
        {48000, 1, {1, 2, 3, 4, 5}},
        {8000, 1, {}, 777}, // silence
    };
    for (const pc::speaker::PcmBlock& b : cases) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << b.rate << " Hz to " << channels << " channels");
            std::vector<std::int16_t> whole, sliced;
            pc::speaker::convert_block(b, 48000, channels, whole);
            EXPECT_EQ(whole.size(), pc::speaker::output_frames(b, 48000) * std::size_t(channels));
            // Lives outside the loop on purpose: a fresh state for each slice would restart the
            // filters every 333 frames and the result would differ from the whole.
            pc::speaker::SpeakerState state;
            for (std::uint64_t first = 0; first < pc::speaker::output_frames(b, 48000);
                 first += 333) {
                std::vector<std::int16_t> slice;
                // The last slice may ask for more frames than remain, and must then yield only
                // those that do.
                pc::speaker::convert_frames(b, 48000, channels, first, 333, slice);
                pc::speaker::speaker_timbre(slice, 48000, channels, state);
                sliced.insert(sliced.end(), slice.begin(), slice.end());
            }
            // Filtered in one call, after its unfiltered length has been checked, to be the
            // reference for the slices.
            pc::speaker::speaker_timbre(whole, 48000, channels);
            EXPECT_EQ(sliced, whole);
        }
    }
    std::vector<std::int16_t> silence;
    pc::speaker::convert_block({8000, 1, {}, 80}, 48000, 2, silence);
    // 80 samples at 8000 Hz last 10 ms, which is 480 frames at 48000 Hz, or 960 zeros for two
    // channels.
    EXPECT_EQ(silence, std::vector<std::int16_t>(2 * 480, 0));
}

TEST(Convert, EqualRatesKeepTheSamples) {
    pc::speaker::PcmBlock mono{48000, 1, {1, -7, 32767, -32768}};
    std::vector<std::int16_t> out;
    pc::speaker::convert_block(mono, 48000, 2, out);
    EXPECT_EQ(out, (std::vector<std::int16_t>{1, 1, -7, -7, 32767, 32767, -32768, -32768}));

    pc::speaker::PcmBlock stereo{44100, 2, {100, -100, 300, -300}};
    out.clear();
    pc::speaker::convert_block(stereo, 44100, 1, out);
    // Left and right are opposite, so mixing them gives 0; taking one channel alone would give 100
    // and 300.
    EXPECT_EQ(out, (std::vector<std::int16_t>{0, 0}));
    out.clear();
    pc::speaker::convert_block(stereo, 44100, 2, out);
    EXPECT_EQ(out, stereo.samples);
}

TEST(Convert, OtherRatesFollowTheWave) {
    // 200 Hz sampled at 8000 Hz, played at 48000 Hz: the same sine at six times the samples.
    const double pi = 3.14159265358979323846;
    pc::speaker::PcmBlock in{8000, 1, {}};
    for (int i = 0; i < 800; ++i)
        in.samples.push_back(
            static_cast<std::int16_t>(std::lround(10000 * std::sin(2 * pi * 200 * i / 8000.0))));
    std::vector<std::int16_t> out;
    pc::speaker::convert_block(in, 48000, 1, out);
    ASSERT_EQ(out.size(), 4800u);
    double worst = 0;
    // Stops before output 4794, where the last input sample (799 * 6) falls; after it there is no
    // next sample to lead the curve.
    for (std::size_t j = 0; j + 6 < out.size(); ++j)
        worst = std::max(worst,
                         std::abs(out[j] - 10000 * std::sin(2 * pi * 200 * double(j) / 48000.0)));
    // Straight lines between the input samples would stray by about 31 here: the step is 0.157
    // radians, and 0.157 * 0.157 / 8 * 10000 is 31.
    EXPECT_LT(worst, 60);
    // Every sixth output falls exactly on an input sample and must equal it, with no rounding or
    // smoothing.
    for (std::size_t i = 0; i < in.samples.size(); ++i) EXPECT_EQ(out[6 * i], in.samples[i]);

    // 11025 Hz to 44100 Hz and down again to 8000 Hz: the lengths follow the rates.
    pc::speaker::PcmBlock odd{11025, 1, std::vector<std::int16_t>(1103, 5)};
    out.clear();
    pc::speaker::convert_block(odd, 44100, 1, out);
    EXPECT_EQ(out.size(), 4412u);
    out.clear();
    pc::speaker::convert_block(odd, 8000, 1, out);
    // 1103 * 8000 / 11025 is 800.36, and the part of a frame is dropped.
    EXPECT_EQ(out.size(), 800u);
    // A constant input must stay constant up to both ends, without fading towards 0.
    EXPECT_EQ(out.front(), 5);
    EXPECT_EQ(out.back(), 5);
}

// Mean square of the second half only, so the filters' settling at the start does not count. Needs
// at least two samples, or it divides by zero.
double power(const std::vector<std::int16_t>& s) {
    double sum = 0;
    for (std::size_t i = s.size() / 2; i < s.size(); ++i) sum += double(s[i]) * s[i];
    return sum / double(s.size() / 2);
}

std::vector<std::int16_t> sine(double hz, int rate, int n) {
    std::vector<std::int16_t> s;
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<std::int16_t>(
            std::lround(12000 * std::sin(2 * 3.14159265358979 * hz * i / rate))));
    return s;
}

TEST(SpeakerTimbre, FewLevelsNoBass) {
    const int rate = 48000;
    // Half a second of each; power() then measures a quarter second, which is 25 whole cycles of
    // the 100 Hz tone.
    std::vector<std::int16_t> low = sine(100, rate, rate / 2), mid = sine(2000, rate, rate / 2);
    // Measured first, because speaker_timbre overwrites its input.
    double low_before = power(low), mid_before = power(mid);
    pc::speaker::speaker_timbre(low, rate, 1);
    pc::speaker::speaker_timbre(mid, rate, 1);
    // 100 Hz loses far more than the speaker's own band does.
    EXPECT_LT(power(low) / low_before, 0.1 * power(mid) / mid_before);
    // A set keeps each distinct output value once, so its size is the number of levels in use.
    std::set<std::int16_t> levels(mid.begin(), mid.end());
    EXPECT_LE(levels.size(), static_cast<std::size_t>(pc::speaker::speaker_levels));
    // The lower bound catches a result flattened to a few values, which the upper bound alone
    // would let through.
    EXPECT_GT(levels.size(), 8u);
    for (std::int16_t v : levels) EXPECT_EQ(v % pc::speaker::speaker_step, 0);

    // Both channels of a stereo device get the one speaker's sound.
    std::vector<std::int16_t> stereo;
    for (std::int16_t v : sine(1000, rate, 2000)) {
        stereo.push_back(v);
        // Unlike the left channel in sign and size, so equal channels afterwards can only come
        // from the filter making them one.
        stereo.push_back(static_cast<std::int16_t>(-v / 2));
    }
    pc::speaker::speaker_timbre(stereo, rate, 2);
    for (std::size_t i = 0; i < stereo.size(); i += 2) ASSERT_EQ(stereo[i], stereo[i + 1]);
}

} // namespace
