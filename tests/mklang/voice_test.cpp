// Voices: the WAVE files mklang writes, the recordings it accepts, and espeak-ng's speech.
#include "tools/mklang/voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace mklang;

namespace {

// Checks the bytes wave_bytes produces, which recordings check_recording accepts, and the speech
// that comes from espeak-ng. The Wave tests read header fields at fixed offsets through u16 and
// u32, both little-endian, and find the sound from byte 44 on. For the recording test, wave builds
// small files whose format and sample width can be chosen. The speech test opens one engine and
// selects a voice on it before each synthesis.
unsigned u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}

std::uint32_t u32(const std::string& b, std::size_t at) {
    return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

// A mono 11025 Hz WAVE of one frame of silence.
std::string wave(unsigned format, unsigned bits) {
    // The literal contains zero bytes, so its length comes from sizeof, less the terminator. 0x26
    // is 38: the finished file of 46 bytes without its first 8.
    const char head[] = "RIFF\x26\0\0\0WAVEfmt \x10\0\0\0";
    // The 16 zero bytes are the body of the format chunk, at offsets 20 to 35; the lines below
    // fill in some of its fields, low byte first.
    std::string b = std::string(head, sizeof head - 1) + std::string(16, '\0') + "data";
    b[20] = static_cast<char>(format);
    b[22] = 1;                                                        // channels
    b[24] = static_cast<char>(0x11), b[25] = static_cast<char>(0x2B); // 11025 Hz
    b[32] = static_cast<char>(bits / 8);                              // block align
    b[34] = static_cast<char>(bits);
    return b + std::string("\2\0\0\0", 4) + std::string(2, '\0');
}

} // namespace

TEST(Wave, HeaderAndHalvedRate) {
    // 22050 Hz in, 11025 Hz out: each output byte is the mean of two samples, 8-bit unsigned.
    std::vector<std::int16_t> samples{0, 0, 32767, 32767, -32768, -32768, 256, 768, 5};
    // Nine samples make four pairs, and the last sample, 5, has no partner and is dropped.
    std::string w = wave_bytes(samples, 22050);
    ASSERT_EQ(w.size(), 44u + 4 + 0) << "four whole pairs: four bytes, even, no pad";
    EXPECT_EQ(w.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(w, 4), w.size() - 8);
    EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(w, 20), 1u) << "PCM";
    EXPECT_EQ(u16(w, 22), 1u) << "mono";
    EXPECT_EQ(u32(w, 24), 11025u);
    EXPECT_EQ(u32(w, 28), 11025u);
    EXPECT_EQ(u16(w, 34), 8u);
    EXPECT_EQ(w.substr(36, 4), "data");
    EXPECT_EQ(u32(w, 40), 4u);
    EXPECT_EQ(static_cast<std::uint8_t>(w[44]), 128);
    // The mean 32767 rounds to 128 steps of 256, and 128 + 128 = 256 is held at 255.
    EXPECT_EQ(static_cast<std::uint8_t>(w[45]), 255);
    EXPECT_EQ(static_cast<std::uint8_t>(w[46]), 0);
    // (256 + 768) / 2 = 512, which is 2 steps above the middle value 128.
    EXPECT_EQ(static_cast<std::uint8_t>(w[47]), 130);
    std::string reason;
    EXPECT_TRUE(check_recording(w, reason)) << "mklang accepts its own files";
}

// Every pair at espeak-ng's rate gives the byte the mean over 256 rounds to (half away from
// zero, as lround does): the voices' bytes stay those of the voices made before.
TEST(Wave, EachPairRoundsHalfAwayFromZero) {
    std::vector<std::int16_t> samples;
    // The sums lie on and beside the rounding limits. A sum of 255 is just under half a step and
    // gives 128, 256 is exactly half and gives 129, and -256 gives 127.
    for (int sum : {0, 1, 255, 256, 257, 511, 512, 767, 768, 769, 32512, 32767, 65534})
        for (int sign : {1, -1}) {
            // The division drops the fraction and the second sample takes the rest, so the pair
            // has exactly the wanted sum: -257 becomes -128 and -129.
            const int first = sign * sum / 2;
            samples.push_back(static_cast<std::int16_t>(first));
            samples.push_back(static_cast<std::int16_t>(sign * sum - first));
        }
    // The lowest possible pair, which the loop above does not reach: its lowest sum is -65534.
    samples.push_back(-32768);
    samples.push_back(-32768);
    for (int k = 0; k < 2000; ++k) samples.push_back(static_cast<std::int16_t>(k * 7919 % 65536));
    const std::string w = wave_bytes(samples, 22050);
    // There are 1027 pairs, an odd number, so one pad byte is expected at the end.
    ASSERT_EQ(w.size(), 44 + samples.size() / 2 + samples.size() / 2 % 2);
    for (std::size_t k = 0; k < samples.size() / 2; ++k) {
        const double mean = (samples[2 * k] + samples[2 * k + 1]) / 2.0;
        const long expected = std::clamp(std::lround(mean / 256.0) + 128, 0L, 255L);
        ASSERT_EQ(static_cast<std::uint8_t>(w[44 + k]), expected)
            << samples[2 * k] << " + " << samples[2 * k + 1];
    }
}

TEST(Wave, OddDataIsPadded) {
    std::string w = wave_bytes({0, 0, 0, 0, 0, 0}, 22050);
    // The data size leaves out the pad byte, while the RIFF size below counts it.
    EXPECT_EQ(u32(w, 40), 3u);
    EXPECT_EQ(w.size(), 44u + 4);
    EXPECT_EQ(u32(w, 4), w.size() - 8);
}

TEST(Recording, WhatSayPlays) {
    struct Case {
        std::string bytes;
        bool ok;
        const char* reason;
    } cases[] = {
        {wave(1, 16), true, ""},
        {wave(1, 8), true, ""},
        {wave(3, 32), false, "not PCM"},
        {wave(1, 24), false, "24-bit samples"},
        {"Creative Voice File\x1a", false, "Creative Voice"},
        {std::string("RIFF\4\0\0\0WAVE", 12), false, "no format chunk"},
        {"plain text", false, "not a voice file"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(check_recording(c.bytes, reason), c.ok) << c.reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

TEST(Espeak, VoicesByLanguageAndSpeech) {
    VoiceEngine engine;
    std::string reason;
    ASSERT_TRUE(open_voices(engine, reason)) << reason;
    EXPECT_FALSE(select_voice(engine, "xx-no-such-voice"));
    for (const char* voice : {"ja", "fr-fr", "cmn-latn-pinyin", "ar", "hi"}) {
        ASSERT_TRUE(select_voice(engine, voice)) << voice;
        std::vector<std::int16_t> samples;
        // Every voice but the Japanese one gets the same pinyin text; the checks ask only for
        // audible sound, not for the right words.
        ASSERT_TRUE(
            synthesize(engine, voice == std::string("ja") ? "はい" : "ni3 hao3", samples, reason))
            << reason;
        double energy = 0;
        for (std::int16_t s : samples) energy += std::abs(static_cast<double>(s));
        // At least a tenth of a second of sound.
        EXPECT_GT(samples.size(), static_cast<std::size_t>(engine.espeak_rate / 10)) << voice;
        EXPECT_GT(energy / static_cast<double>(samples.size()), 100) << "not silence: " << voice;
    }

    // A megabyte to speak is refused before espeak-ng spends minutes on it.
    ASSERT_TRUE(select_voice(engine, "fr-fr"));
    // "bonjour " is 8 bytes, so the loop ends at exactly 1048576, the length the message must
    // name.
    std::string words;
    while (words.size() < (1u << 20)) words += "bonjour ";
    std::vector<std::int16_t> samples;
    EXPECT_FALSE(synthesize(engine, words, samples, reason));
    EXPECT_EQ(reason, "what to speak is 1048576 bytes long, 16384 at most");
    EXPECT_TRUE(samples.empty());
}
