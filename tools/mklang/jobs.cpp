#include "tools/mklang/jobs.h"

#include "tools/mklang/phrasebook.h"
#include "tools/mklang/png_writer.h"
#include "tools/mklang/tiff_writer.h"
#include "tools/mklang/workers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace mklang {

void close_workshop(Workshop& shop) {
    if (shop.renderer_open) close_renderer(shop.renderer);
    shop.renderer_open = false;
}

const char* entry_extension(JobKind kind) {
    switch (kind) {
    case JobKind::picture:
    case JobKind::map: return ".gtd";
    case JobKind::voice: return ".wav";
    case JobKind::phrasebook: return ".pdf";
    }
    return "";
}

namespace {

Renderer& renderer_of(Workshop& shop, const Inputs& inputs) {
    if (!shop.renderer_open) open_renderer(*inputs.fonts, shop.renderer);
    shop.renderer_open = true;
    return shop.renderer;
}

bool put_picture(const Cache& cache, const Job& job, const Bitmap& picture, std::string& error) {
    if (job.png) {
        const std::string path = entry_path(cache, job.key, ".png");
        const std::string temporary = path + ".part" + std::to_string(getpid());
        if (!write_png(picture, temporary, error)) return false;
        std::error_code ec;
        std::filesystem::rename(temporary, path, ec);
        if (ec) {
            error = "cannot write " + path + ": " + ec.message();
            return false;
        }
    }
    return put_entry(cache, job.key, ".gtd", gtd_bytes(picture), error);
}

const LanguageSource& language_of(const Inputs& inputs, const Job& job) {
    return (*inputs.languages)[static_cast<std::size_t>(job.language)];
}

// The line at fault: the phrase's own, or for a phrase the language lacks, the line of the
// words that stand for it.
int line_of(const LanguageSource& language, int phrase) {
    const Translation* t = translation_of(language, phrase);
    return t ? t->line : language.not_translated_line;
}

bool speak(Workshop& shop, const Inputs& inputs, const Cache& cache, const Job& job,
           std::string& error) {
    const LanguageSource& language = language_of(inputs, job);
    std::vector<std::int16_t> samples;
    std::string reason;
    if (!synthesize(*shop.voices, job.speech, samples, reason)) {
        error = error_text({language.file, line_of(language, job.phrase),
                            "phrase " + std::to_string(job.phrase) + ": " + reason});
        return false;
    }
    return put_entry(cache, job.key, ".wav", wave_bytes(samples, shop.voices->espeak_rate), error);
}

// espeak-ng carries something of each utterance into the next (the same text spoken twice in
// a row comes out a few samples apart), so a voice would depend on what its worker spoke
// before. Each voice is spoken in a process of its own, split off from an engine that has
// spoken nothing yet: the same text and voice make the same bytes, whatever the order. The
// speakers (speakers.h) split that process off a small one; without them, off the worker.
bool speak_apart(Workshop& shop, const Inputs& inputs, const Cache& cache, const Job& job,
                 std::string& error) {
    // A speaker serves one worker: a worker beyond those that started speaks the old way.
    if (shop.speakers && static_cast<std::size_t>(worker_number()) < shop.speakers->list.size()) {
        const LanguageSource& language = language_of(inputs, job);
        std::string reason;
        switch (speak_by(*shop.speakers, worker_number(), job.voice, job.speech, cache, job.key,
                         reason)) {
        case Spoken::made:
        case Spoken::said: return true;
        case Spoken::no_voice:
            error = error_text({language.file, language.voice_line,
                                "espeak-ng has no voice \"" + job.voice + "\""});
            return false;
        case Spoken::unsaid:
            error = error_text({language.file, line_of(language, job.phrase),
                                "phrase " + std::to_string(job.phrase) + ": " + reason});
            return false;
        case Spoken::failed: error = reason; return false;
        case Spoken::lost: break;
        }
        error = "espeak-ng stopped while speaking phrase " + std::to_string(job.phrase);
        return false;
    }
    // Choosing a voice loads it and its dictionary; the worker does it once for all the
    // phrases of a language (choosing changes nothing that speaking leaves behind).
    if (shop.selected_voice != job.voice) {
        if (!select_voice(*shop.voices, job.voice)) {
            const LanguageSource& language = language_of(inputs, job);
            error = error_text({language.file, language.voice_line,
                                "espeak-ng has no voice \"" + job.voice + "\""});
            return false;
        }
        shop.selected_voice = job.voice;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot start speaking: ") + std::strerror(errno);
        return false;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string message;
        bool ok = speak(shop, inputs, cache, job, message);
        if (!ok) {
            message = message.substr(0, 4000);
            ssize_t n = write(fds[1], message.data(), message.size());
            (void)n;
        }
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        error = std::string("cannot start speaking: ") + std::strerror(errno);
        return false;
    }
    char text[4096];
    ssize_t n = read(fds[0], text, sizeof text);
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = n > 0 ? std::string(text, static_cast<std::size_t>(n))
                  : "espeak-ng stopped while speaking phrase " + std::to_string(job.phrase);
    return false;
}

} // namespace

bool run_job(Workshop& shop, const Inputs& inputs, const Cache& cache, const Job& job,
             std::string& error) {
    std::string reason;
    switch (job.kind) {
    case JobKind::picture: {
        Bitmap picture;
        if (!render_picture(renderer_of(shop, inputs), job.picture, picture, reason)) {
            const LanguageSource& language = language_of(inputs, job);
            error = error_text({language.file, line_of(language, job.phrase),
                                "phrase " + std::to_string(job.phrase) + ": " + reason});
            return false;
        }
        return put_picture(cache, job, picture, error);
    }
    case JobKind::voice: return speak_apart(shop, inputs, cache, job, error);
    case JobKind::map: {
        Bitmap map;
        return draw_world_map(renderer_of(shop, inputs), *inputs.mask, *inputs.languages, map,
                              error) &&
               put_picture(cache, job, map, error);
    }
    case JobKind::phrasebook: {
        std::string pdf;
        if (!make_phrasebook(*inputs.fonts, *inputs.catalogue, language_of(inputs, job), pdf,
                             error))
            return false;
        return put_entry(cache, job.key, ".pdf", pdf, error);
    }
    }
    return false;
}

} // namespace mklang
