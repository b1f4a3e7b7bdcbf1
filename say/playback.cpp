#include "say/playback.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace say {
namespace {

constexpr int stall_limit_ms = 3000;

void no_log(void*, int, SDL_LogPriority, const char*) {}

// Audio libraries and SDL's log write their complaints to standard error, which under the
// interpreter is the PC screen (the stream, and the descriptor the interpreter draws): they
// are kept off it while SDL talks to the device. SAY's own message follows.
struct QuietErrors {
    int saved = -1;
    std::FILE* saved_stream = nullptr;
    QuietErrors() {
        SDL_LogSetOutputFunction(no_log, nullptr);
        if (std::FILE* null_stream = std::fopen("/dev/null", "we")) {
            std::fflush(stderr);
            saved_stream = stderr;
            stderr = null_stream;
        }
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
        dup2(null, 2);
        close(null);
    }
    ~QuietErrors() {
        if (saved_stream) {
            std::fclose(stderr);
            stderr = saved_stream;
        }
        if (saved < 0) return;
        dup2(saved, 2);
        close(saved);
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
};

std::string one_line(const char* text) {
    std::string s = text && *text ? text : "unknown reason";
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

// Sleeps until the device holds fewer than `bytes`, a tenth of a second at most at a time.
std::string wait_below(AudioOut& out, Uint32 bytes) {
    const Uint32 bytes_per_ms =
        std::max<Uint32>(1, static_cast<Uint32>(out.rate * out.channels * 2 / 1000));
    Uint32 last = SDL_GetQueuedAudioSize(out.device);
    int stalled = 0;
    for (Uint32 queued = last; queued >= bytes; queued = SDL_GetQueuedAudioSize(out.device)) {
        Uint32 ms = std::clamp<Uint32>((queued - bytes) / bytes_per_ms, 5, 100);
        SDL_Delay(ms);
        Uint32 now = SDL_GetQueuedAudioSize(out.device);
        stalled = now == last ? stalled + static_cast<int>(ms) : 0;
        last = now;
        if (stalled > stall_limit_ms) {
            SDL_ClearQueuedAudio(out.device);
            return "the audio device stopped playing";
        }
    }
    return {};
}

} // namespace

std::string open_audio(AudioOut& out) {
    QuietErrors quiet;
    // SDL would turn Ctrl-C and SIGTERM into events nobody reads here: SAY would play on.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return one_line(SDL_GetError());
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 2048;
    out.device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (out.device == 0) {
        std::string why = one_line(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return why;
    }
    out.rate = have.freq;
    out.channels = have.channels;
    out.buffer_frames = have.samples;
    SDL_PauseAudioDevice(out.device, 0);
    return {};
}

std::string play(AudioOut& out, const std::vector<std::int16_t>& samples) {
    if (samples.empty()) return {};
    const auto ahead = static_cast<Uint32>(out.rate / 4 * out.channels * 2);
    if (std::string stopped = wait_below(out, ahead); !stopped.empty()) return stopped;
    if (SDL_QueueAudio(out.device, samples.data(),
                       static_cast<Uint32>(samples.size() * sizeof(std::int16_t))) != 0)
        return one_line(SDL_GetError());
    return {};
}

std::string drain(AudioOut& out) {
    return wait_below(out, 1);
}

void close_audio(AudioOut& out) {
    if (!out.device) return;
    // The last buffer the device took is still playing.
    SDL_Delay(static_cast<Uint32>(out.buffer_frames * 1000 / std::max(1, out.rate) + 20));
    QuietErrors quiet;
    SDL_CloseAudioDevice(out.device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    out.device = 0;
}

} // namespace say
