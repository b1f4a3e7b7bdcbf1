// Speakers: small processes that make the voices. Each is split off before the fonts, Pango
// and the plan are loaded, with espeak-ng started and nothing spoken yet, and speaks each
// voice in a child of its own: forking a process of a few megabytes per voice instead of a
// worker that has drawn pictures (tens of megabytes to copy on write). The bytes are those a
// child of a worker made: the same engine, unspoken, and the same voice selected.
#pragma once

#include "tools/mklang/cache.h"
#include "tools/mklang/voice.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace mklang {

struct Speaker {
    pid_t pid = -1;
    int fd = -1; // a sequenced-packet socket: one request, one answer
};

struct Speakers {
    std::vector<Speaker> list;
    Speakers() = default;
    Speakers(const Speakers&) = delete;
    Speakers& operator=(const Speakers&) = delete;
    ~Speakers();
};

// Splits off `count` speakers from this process, each with `engine` as it is now. False with
// the error when not one could start (then voices are spoken the old way, in the workers).
bool start_speakers(VoiceEngine& engine, int count, Speakers& speakers, std::string& error);

// Ends the speakers (they end when their socket closes) and waits for them.
void stop_speakers(Speakers& speakers);

enum class Spoken { made, said, no_voice, unsaid, failed, lost };

// Has speaker `which` make the voice entry KEY.wav in the cache from `speech` with `voice`:
// no_voice when espeak-ng cannot select it, unsaid with synthesis's reason, failed with the
// error of the cache or of the fork, lost when the speaker or its child stopped without a
// word. With `ipa` the phonemes the voice says come back too (said): the trace of the
// utterance that made the voice; made without them when they were too long to hand back.
Spoken speak_by(Speakers& speakers, int which, const std::string& voice, const std::string& speech,
                const Cache& cache, const std::string& key, std::string& reason,
                std::string* ipa = nullptr);

} // namespace mklang
