#include "tools/mklang/speakers.h"

#include "pc/host/descriptor.h"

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

// A request: voice, speech, cache directory, key and "ipa" or "" (whether to hand back the
// phonemes said), each ended by a NUL. An answer: one letter (m made, p made and the phonemes
// follow, v no voice, s not said, w not written, f cannot fork, l lost) and the reason or the
// phonemes.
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

void answer(int fd, char letter, const std::string& text) {
    const std::string message = std::string(1, letter) + text;
    while (send(fd, message.data(), message.size(), MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// In a child of the speaker: the voice, into the cache; on `fd` the reason of a failure or,
// when asked, the phonemes said.
[[noreturn]] void speak_one(VoiceEngine& engine, const std::string& speech, const Cache& cache,
                            const std::string& key, bool traced, int fd) {
    std::vector<std::int16_t> samples;
    std::string reason, ipa;
    char letter = 's';
    bool ok = synthesize(engine, speech, samples, reason, traced ? &ipa : nullptr);
    if (ok) {
        letter = 'w';
        ok = put_entry(cache, key, ".wav", wave_bytes(samples, engine.espeak_rate), reason);
    }
    // Phonemes too long for an answer are left out: the asker reads them itself.
    const std::string text = !ok ? letter + reason.substr(0, 4000)
                             : traced && ipa.size() < largest_message ? "p" + ipa
                                                                      : std::string("m");
    _exit(pc::write_all(fd, text) && ok ? 0 : 1);
}

void serve(VoiceEngine& engine, int fd) {
    std::string selected;
    std::vector<char> buffer(largest_message);
    for (;;) {
        ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        std::vector<std::string> f = fields_of(buffer.data(), static_cast<std::size_t>(n));
        if (f.size() != 5) return;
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
            speak_one(engine, f[1], Cache{f[2]}, f[3], f[4] == "ipa", fds[1]);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            answer(fd, 'f', std::string("cannot start speaking: ") + std::strerror(errno));
            continue;
        }
        std::string said;
        char text[4096];
        for (;;) {
            ssize_t got = read(fds[0], text, sizeof text);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            said.append(text, static_cast<std::size_t>(got));
        }
        close(fds[0]);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const bool made = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (made && !said.empty() && said[0] == 'p')
            answer(fd, 'p', said.substr(1));
        else if (made)
            answer(fd, 'm', "");
        else if (!said.empty() && std::strchr("swf", said[0]))
            answer(fd, said[0], said.substr(1));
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
                const Cache& cache, const std::string& key, std::string& reason, std::string* ipa) {
    if (ipa) ipa->clear();
    const Speaker& s = speakers.list[static_cast<std::size_t>(which) % speakers.list.size()];
    std::string request =
        voice + '\0' + speech + '\0' + cache.dir + '\0' + key + '\0' + (ipa ? "ipa" : "") + '\0';
    if (request.size() > largest_message) {
        reason = "the text is too long to speak";
        return Spoken::unsaid;
    }
    ssize_t sent;
    while ((sent = send(s.fd, request.data(), request.size(), MSG_NOSIGNAL)) < 0 &&
           errno == EINTR) {
    }
    if (sent != static_cast<ssize_t>(request.size())) return Spoken::lost;
    std::vector<char> text(largest_message + 1);
    ssize_t n;
    while ((n = recv(s.fd, text.data(), text.size(), 0)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return Spoken::lost;
    const std::string rest(text.data() + 1, static_cast<std::size_t>(n - 1));
    reason.clear();
    switch (text[0]) {
    case 'p':
        if (ipa) *ipa = rest;
        return Spoken::said;
    case 'm': return Spoken::made;
    case 'v': reason = rest; return Spoken::no_voice;
    case 's': reason = rest; return Spoken::unsaid;
    case 'w':
    case 'f': reason = rest; return Spoken::failed;
    default: return Spoken::lost;
    }
}

} // namespace mklang
