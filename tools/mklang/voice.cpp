#include "tools/mklang/voice.h"

#include "tools/mklang/cache.h"

#include "pc/speaker/voice_file.h"
#include "pc/speaker/wave.h"

#include <espeak-ng/speak_lib.h>
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace mklang {

namespace {

int collect(short* wav, int count, espeak_EVENT* events) {
    auto* samples = static_cast<std::vector<std::int16_t>*>(events->user_data);
    if (wav && samples) samples->insert(samples->end(), wav, wav + count);
    return 0;
}

} // namespace

bool open_voices(VoiceEngine& engine, std::string& reason) {
    int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        reason = "espeak-ng could not start (is the package espeak-ng-data installed?)";
        return false;
    }
    espeak_SetSynthCallback(collect);
    engine.ready = true;
    engine.espeak_rate = rate;
    return true;
}

namespace {

// A voice is named as espeak-ng --voices lists it: by a language it speaks ("fr-fr"), its
// name or its file.
const espeak_VOICE* find_voice(const std::string& name) {
    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
        if (g_ascii_strcasecmp((*v)->name, name.c_str()) == 0 ||
            g_ascii_strcasecmp((*v)->identifier, name.c_str()) == 0)
            return *v;
        // languages: a priority byte, then the language, then a 0, until an empty language.
        for (const char* l = (*v)->languages; l && *l; l += std::strlen(l + 1) + 2)
            if (g_ascii_strcasecmp(l + 1, name.c_str()) == 0) return *v;
    }
    return nullptr;
}

// A little slower than espeak-ng's default: the listener is learning the phrase.
constexpr int speech_rate = 150;

} // namespace

bool has_voice(const VoiceEngine& engine, const std::string& name) {
    return engine.ready && find_voice(name) != nullptr;
}

bool select_voice(VoiceEngine& engine, const std::string& name) {
    if (!engine.ready) return false;
    const espeak_VOICE* chosen = find_voice(name);
    if (!chosen || espeak_SetVoiceByName(chosen->name) != EE_OK) return false;
    espeak_SetParameter(espeakRATE, speech_rate, 0);
    return true;
}

std::string voice_identity() {
    const char* data = nullptr;
    const char* version = espeak_Info(&data);
    return std::string("mklang voices 1, espeak-ng ") + (version ? version : "?") + ", rate " +
           std::to_string(speech_rate) + ", " + std::to_string(voice_rate) + " Hz";
}

std::string voice_key(const std::string& voice, const std::string& speech) {
    return cache_key({"voice", voice_identity(), voice, speech});
}

namespace {

// Voices and phoneme traces go through this one call, so that the phonemes read back are
// those the voice is made from. Text in [[ ]] is espeak-ng's own phoneme notation: the way
// to say a syllable its rules get wrong.
bool speak_text(const std::string& text, std::vector<std::int16_t>* samples) {
    return espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                        espeakCHARS_UTF8 | espeakPHONEMES, nullptr, samples) == EE_OK &&
           espeak_Synchronize() == EE_OK;
}

} // namespace

namespace {

// Speaks `text` with the phoneme trace on (IPA, or the ASCII names as espeak-ng -x prints
// them) and the samples into `samples` when given; the trace as one line in `out`.
bool speak_traced(const std::string& text, bool ipa, std::vector<std::int16_t>* samples,
                  std::string& out, std::string& reason) {
    out.clear();
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    if (!stream) {
        reason = std::string("cannot trace phonemes: ") + std::strerror(errno);
        return false;
    }
    // IPA phonemes are separated by '|' (the separator field starts at bit 8), so that a
    // reader can tell one from the next; the ASCII names come as espeak-ng -x prints them.
    espeak_SetPhonemeTrace(ipa ? espeakPHONEMES_IPA | ('|' << 8) : espeakPHONEMES_SHOW, stream);
    const bool spoken = speak_text(text, samples);
    espeak_SetPhonemeTrace(0, nullptr);
    std::fclose(stream);
    // A clause a line; one utterance is read back as one line.
    for (std::size_t i = 0; i < size; ++i) {
        const char c = buffer[i];
        if (c == '\n') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    std::free(buffer);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    while (!out.empty() && out.front() == ' ') out.erase(out.begin());
    return spoken;
}

} // namespace

bool synthesize(VoiceEngine& engine, const std::string& text, std::vector<std::int16_t>& samples,
                std::string& reason, std::string* ipa) {
    samples.clear();
    if (ipa) ipa->clear();
    if (text.size() > longest_speech) {
        reason = "what to speak is " + std::to_string(text.size()) + " bytes long, " +
                 std::to_string(longest_speech) + " at most";
        return false;
    }
    std::string unused;
    if (!(ipa ? speak_traced(text, true, &samples, *ipa, unused) : speak_text(text, &samples))) {
        reason = "espeak-ng could not speak \"" + text + "\"";
        return false;
    }
    if (samples.empty()) {
        reason = "espeak-ng gave no sound for \"" + text + "\"";
        return false;
    }
    (void)engine;
    return true;
}

bool trace_phonemes(VoiceEngine& engine, const std::string& text, bool ipa, std::string& out,
                    std::string& reason) {
    out.clear();
    if (!engine.ready) {
        reason = "espeak-ng is not running";
        return false;
    }
    std::string untraced;
    if (text.size() <= longest_speech && speak_traced(text, ipa, nullptr, out, untraced))
        return true;
    reason = !untraced.empty() ? untraced : "espeak-ng could not read \"" + text + "\"";
    return false;
}

std::string wave_bytes(const std::vector<std::int16_t>& samples, int rate) {
    // Each output sample is the mean of the input samples it covers: enough of a low-pass for
    // speech going from 22050 Hz to 11025 Hz.
    std::string data;
    if (rate == 2 * voice_rate) {
        // espeak-ng's own rate: the mean of each pair over 256, rounded half away from zero as
        // lround does, in integers (the same bytes as below, a few times faster).
        data.resize(samples.size() / 2);
        for (std::size_t k = 0; k < data.size(); ++k) {
            const long sum = long{samples[2 * k]} + samples[2 * k + 1];
            const long rounded = sum < 0 ? -((256 - sum) / 512) : (sum + 256) / 512;
            data[k] = static_cast<char>(std::clamp(rounded + 128, 0L, 255L));
        }
        return pc::speaker::wave_file(voice_rate, 1, 8, data);
    }
    const double step = static_cast<double>(rate) / voice_rate;
    for (double start = 0; start + step <= static_cast<double>(samples.size()) + 1e-9;
         start += step) {
        std::size_t from = static_cast<std::size_t>(start);
        std::size_t to = std::max(from + 1, static_cast<std::size_t>(start + step));
        to = std::min(to, samples.size());
        long sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += samples[i];
        double mean = static_cast<double>(sum) / static_cast<double>(to - from);
        long value = std::lround(mean / 256.0) + 128;
        data += static_cast<char>(std::clamp(value, 0L, 255L));
    }
    return pc::speaker::wave_file(voice_rate, 1, 8, data);
}

bool check_recording(const std::string& bytes, std::string& reason) {
    // Whatever SAY can play is a good recording; SAY's own decoder says so.
    pc::speaker::Voice voice;
    reason =
        pc::speaker::decode_voice(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), voice);
    return reason.empty();
}

bool read_file(const std::string& path, std::string& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
    return true;
}

} // namespace mklang
