// Writes a few small voice files into a directory: the seeds of SAY's fuzz target. Usage:
// say_write_seeds DIR
#include "tests/say/voice_writer.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Builds a handful of tiny WAVE and Creative Voice files in memory and writes them into the
// directory named on the command line. The Creative Voice seed strings blocks of different types
// together and ends with the 0 byte; the WAVE seeds vary depth, channels and format tag. main
// stops at the first file it cannot write.
voicew::Bytes creative_voice() {
    voicew::Bytes file = voicew::voc_header();
    // Time constant 156 gives 1000000 / (256 - 156) = 10000 Hz.
    voicew::voc_sound(file, 156, {128, 192, 64, 32, 224});
    voicew::voc_block(file, 2, {100, 150});         // continues the block
    voicew::voc_block(file, 3, {9, 0, 206});        // silence
    voicew::voc_block(file, 5, {'h', 'i', 0});      // text
    voicew::voc_block(file, 6, {1, 0});             // repeat once
    voicew::voc_block(file, 8, {0x00, 0xD3, 0, 1}); // stereo for the next block
    voicew::voc_sound(file, 0, {10, 20, 30, 40});
    voicew::voc_block(file, 7, {});                                    // end of repeat
    voicew::Bytes newer = {0x22, 0x56, 0, 0, 16, 2, 4, 0, 0, 0, 0, 0}; // 22050 Hz 16-bit stereo
    // The cast wraps a negative sample modulo 2^32, so -1000 keeps 0xFC18 in its low 16 bits.
    for (int v : {1000, -1000, 2000, -2000}) voicew::put16(newer, static_cast<std::uint32_t>(v));
    voicew::voc_block(file, 9, newer);
    file.push_back(0);
    return file;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: say_write_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    // The chunk size counts only the 3 letters; RIFF pads an odd chunk to an even length, hence
    // the final 0.
    const voicew::Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    const struct {
        const char* name;
        voicew::Bytes bytes;
    } seeds[] = {
        {"mono8.wav", voicew::wave(11025, 1, 8, {128, 0, 255, 129, 140, 90})},
        {"stereo16.wav", voicew::wave(44100, 2, 16, {5, -5, 7, -7, 32767, -32768})},
        {"extensible.wav", voicew::wave(16000, 1, 16, {300, 400}, 0xFFFE, list)},
        {"blocks.voc", creative_voice()},
    };
    for (const auto& seed : seeds) {
        std::ofstream out(dir + "/" + seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                  static_cast<std::streamsize>(seed.bytes.size()));
        // A failed open also leaves the stream in a failed state, so this one test covers a
        // missing directory too.
        if (!out) {
            std::fprintf(stderr, "say_write_seeds: cannot write %s/%s\n", dir.c_str(), seed.name);
            return 1;
        }
    }
    return 0;
}
