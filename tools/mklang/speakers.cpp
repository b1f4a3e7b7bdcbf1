#include "tools/mklang/speakers.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mklang {
namespace {

// A request: voice, speech, cache directory and key, each ended by a NUL. An answer: one
// letter (m made, v no voice, s not said, w not written, f cannot fork, l lost) and the
// reason.
constexpr std::size_t largest_message = 1 << 16;

std::vector<std::string> fields_of(const char* data, std::size_t size) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] == '\0') {
            out.emplace_back(data + from, i - from);
            from = i + 1;
        }
    return out;
}

void answer(int fd, char letter, const std::string& reason) {
    std::string text = std::string(1, letter) + reason.substr(0, 4000);
    while (send(fd, text.data(), text.size(), MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// In a child of the speaker: the voice, into the cache; the reason of a failure on `fd`.
[[noreturn]] void speak_one(VoiceEngine& engine, const std::string& speech, const Cache& cache,
                            const std::string& key, int fd) {
    std::vector<std::int16_t> samples;
    std::string reason;
    char letter = 's';
    bool ok = synthesize(engine, speech, samples, reason);
    if (ok) {
        letter = 'w';
        ok = put_entry(cache, key, ".wav", wave_bytes(samples, engine.espeak_rate), reason);
    }
    if (!ok) {
        reason = letter + reason.substr(0, 4000);
        ssize_t n = write(fd, reason.data(), reason.size());
        (void)n;
    }
    _exit(ok ? 0 : 1);
}

void serve(VoiceEngine& engine, int fd) {
    std::string selected;
    std::vector<char> buffer(largest_message);
    for (;;) {
        ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        std::vector<std::string> f = fields_of(buffer.data(), static_cast<std::size_t>(n));
        if (f.size() != 4) return;
        // Choosing a voice loads it and its dictionary: once for all the phrases of a
        // language, as a worker did (choosing changes nothing that speaking leaves behind).
        if (selected != f[0]) {
            if (!select_voice(engine, f[0])) {
                selected.clear();
                answer(fd, 'v', "");
                continue;
            }
            selected = f[0];
        }
        // espeak-ng carries something of each utterance into the next: each voice is spoken
        // in a child split off from an engine that has spoken nothing yet.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            answer(fd, 'f', std::string("cannot start speaking: ") + std::strerror(errno));
            continue;
        }
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            speak_one(engine, f[1], Cache{f[2]}, f[3], fds[1]);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            answer(fd, 'f', std::string("cannot start speaking: ") + std::strerror(errno));
            continue;
        }
        char text[4096];
        ssize_t got = read(fds[0], text, sizeof text);
        close(fds[0]);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            answer(fd, 'm', "");
        else if (got >= 1)
            answer(fd, text[0], std::string(text + 1, static_cast<std::size_t>(got - 1)));
        else
            answer(fd, 'l', "");
    }
}

} // namespace

Speakers::~Speakers() {
    stop_speakers(*this);
}

bool start_speakers(VoiceEngine& engine, int count, Speakers& speakers, std::string& error) {
    std::fflush(nullptr);
    const pid_t parent = getpid();
    for (int k = 0; k < count; ++k) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
            error = std::string("cannot start a speaker: ") + std::strerror(errno);
            break;
        }
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            close(fds[0]);
            // The others' sockets stay open only in the build, so that each speaker sees
            // the end of its own.
            for (const Speaker& other : speakers.list) close(other.fd);
            serve(engine, fds[1]);
            _exit(0);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            error = std::string("cannot start a speaker: ") + std::strerror(errno);
            break;
        }
        speakers.list.push_back({pid, fds[0]});
    }
    return !speakers.list.empty();
}

void stop_speakers(Speakers& speakers) {
    for (Speaker& s : speakers.list) {
        if (s.fd >= 0) close(s.fd);
        s.fd = -1;
    }
    for (Speaker& s : speakers.list) {
        int status = 0;
        while (s.pid > 0 && waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    speakers.list.clear();
}

Spoken speak_by(Speakers& speakers, int which, const std::string& voice, const std::string& speech,
                const Cache& cache, const std::string& key, std::string& reason) {
    const Speaker& s = speakers.list[static_cast<std::size_t>(which) % speakers.list.size()];
    std::string request = voice + '\0' + speech + '\0' + cache.dir + '\0' + key + '\0';
    if (request.size() > largest_message) {
        reason = "the text is too long to speak";
        return Spoken::unsaid;
    }
    ssize_t sent;
    while ((sent = send(s.fd, request.data(), request.size(), MSG_NOSIGNAL)) < 0 &&
           errno == EINTR) {
    }
    if (sent != static_cast<ssize_t>(request.size())) return Spoken::lost;
    char text[4096 + 1];
    ssize_t n;
    while ((n = recv(s.fd, text, sizeof text, 0)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return Spoken::lost;
    reason.assign(text + 1, static_cast<std::size_t>(n - 1));
    switch (text[0]) {
    case 'm': return Spoken::made;
    case 'v': return Spoken::no_voice;
    case 's': return Spoken::unsaid;
    case 'w':
    case 'f': return Spoken::failed;
    default: return Spoken::lost;
    }
}

} // namespace mklang
