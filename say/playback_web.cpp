// SAY in the browser has no audio device of its own: the page owns the speaker and plays
// what SAY announces (speakers() never picks the host here, as the page always shows the
// screen). Should it be asked anyway, it says so as any missing device would.
#include "playback.h"

namespace say {

std::string open_audio(AudioOut&) {
    return "no audio device in the browser; the page plays the voices";
}

std::string play(AudioOut&, const std::vector<std::int16_t>&) {
    return "no audio device in the browser";
}

std::string drain(AudioOut&) {
    return {};
}

void close_audio(AudioOut& out) {
    out.device = 0;
}

} // namespace say
