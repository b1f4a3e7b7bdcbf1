// Voices: espeak-ng speech written as RIFF WAVE, 11025 Hz, mono, 8-bit PCM (small, and what
// the PC's sound devices played), or a recording the source names, checked and copied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mklang {

constexpr int voice_rate = 11025;

// The extension of voice files: "V" for the front end's pattern, "WV" for WAVE.
constexpr const char* voice_extension = ".VWV";

struct VoiceEngine {
    bool ready = false;
    int espeak_rate = 0; // espeak-ng's own sample rate
};

// Starts espeak-ng; false with a reason when it has no data here.
bool open_voices(VoiceEngine& engine, std::string& reason);

// Selects an espeak-ng voice by name ("ja", "cmn-latn-pinyin"); false when there is none.
bool select_voice(VoiceEngine& engine, const std::string& name);

// True when espeak-ng has the voice, without loading it.
bool has_voice(const VoiceEngine& engine, const std::string& name);

// What besides the text and the voice decides a voice file's bytes: espeak-ng's version and
// mklang's speech settings.
std::string voice_identity();

// A phrase's speech is a few seconds; 16 KB of text is a quarter of an hour. Much more would
// take minutes and gigabytes to make, into a voice file too large for SAY to play.
constexpr std::size_t longest_speech = 16384;

// Speaks UTF-8 text with the selected voice into 16-bit samples at espeak_rate. With `ipa`,
// the phonemes said, as trace_phonemes gives them in IPA, come out of the same utterance.
bool synthesize(VoiceEngine& engine, const std::string& text, std::vector<std::int16_t>& samples,
                std::string& reason, std::string* ipa = nullptr);

// The phonemes the selected voice says for `text`, as espeak-ng -x prints them (or in IPA,
// one phoneme from the next separated by '|'), one line for the whole text; switches to
// another language's rules show as "(en)...(el)".
bool trace_phonemes(VoiceEngine& engine, const std::string& text, bool ipa, std::string& out,
                    std::string& reason);

// The cache key of the voice file `voice` makes of `speech`.
std::string voice_key(const std::string& voice, const std::string& speech);

// Samples at `rate` as a WAVE file at voice_rate, 8 bits.
std::string wave_bytes(const std::vector<std::int16_t>& samples, int rate);

// A recording is used as it is when SAY can play it (RIFF WAVE of 8- or 16-bit PCM, or
// Creative Voice); `reason` says why not.
bool check_recording(const std::string& bytes, std::string& reason);

bool read_file(const std::string& path, std::string& bytes, std::string& error);

} // namespace mklang
