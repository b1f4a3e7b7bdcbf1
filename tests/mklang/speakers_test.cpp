// The speakers: voices made in a small process split off before the build loads anything
// else are byte for byte those a fork of the unspoken engine makes, whichever speaker and in
// whatever order; their refusals come back as what went wrong.
#include "tools/mklang/speakers.h"

#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

using namespace mklang;
using test_support::read_file;

namespace {

// The voice as the workers made it before the speakers: in a fork of an engine that has
// spoken nothing, the voice selected, into the cache.
std::string forked_voice(VoiceEngine& engine, const std::string& voice, const std::string& text,
                         const Cache& cache, const std::string& key) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<std::int16_t> samples;
        std::string reason;
        bool ok = select_voice(engine, voice) && synthesize(engine, text, samples, reason) &&
                  put_entry(cache, key, ".wav", wave_bytes(samples, engine.espeak_rate), reason);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return read_file(entry_path(cache, key, ".wav"));
}

// The phonemes the check read before the speakers handed them back: a trace of its own, in a
// fork of the unspoken engine (so that this process's engine stays unspoken).
std::string traced_ipa(VoiceEngine& engine, const std::string& voice, const std::string& text) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string ipa, reason;
        bool ok = select_voice(engine, voice) && trace_phonemes(engine, text, true, ipa, reason);
        ok = ok && write(fds[1], ipa.data(), ipa.size()) == static_cast<ssize_t>(ipa.size());
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    std::string ipa;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        ipa.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    return ipa;
}

} // namespace

TEST(Speakers, SameBytesAsAForkOfTheEngine) {
    VoiceEngine engine;
    std::string reason;
    ASSERT_TRUE(open_voices(engine, reason)) << reason;
    test_support::ScratchDir dir;
    Cache cache;
    ASSERT_TRUE(open_cache(dir.path() + "/cache", cache, reason)) << reason;

    struct Said {
        std::string voice, text;
    } const said[] = {{"fr", "Bonjour."}, {"de", "Guten Tag."}, {"fr", "Merci beaucoup."}};
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < std::size(said); ++i)
        expected.push_back(forked_voice(engine, said[i].voice, said[i].text, cache,
                                        "reference" + std::to_string(i)));

    Speakers speakers;
    ASSERT_TRUE(start_speakers(engine, 2, speakers, reason)) << reason;
    ASSERT_EQ(speakers.list.size(), 2u);
    // Each text on both speakers, the second one in the reverse order: what a speaker spoke
    // before changes nothing.
    for (int which : {0, 1})
        for (std::size_t k = 0; k < std::size(said); ++k) {
            const std::size_t i = which == 0 ? k : std::size(said) - 1 - k;
            const std::string key = "spoken" + std::to_string(which) + "-" + std::to_string(i);
            SCOPED_TRACE(key);
            ASSERT_EQ(speak_by(speakers, which, said[i].voice, said[i].text, cache, key, reason),
                      Spoken::made)
                << reason;
            EXPECT_EQ(read_file(entry_path(cache, key, ".wav")), expected[i]);
            EXPECT_GT(expected[i].size(), 1000u);
        }

    // Asked for the phonemes too: the voice is the same bytes, and its phonemes are those a
    // trace of the text reads.
    for (std::size_t i = 0; i < std::size(said); ++i) {
        const std::string key = "traced" + std::to_string(i);
        SCOPED_TRACE(key);
        std::string ipa;
        ASSERT_EQ(speak_by(speakers, static_cast<int>(i % 2), said[i].voice, said[i].text, cache,
                           key, reason, &ipa),
                  Spoken::said)
            << reason;
        EXPECT_EQ(read_file(entry_path(cache, key, ".wav")), expected[i]);
        EXPECT_FALSE(ipa.empty());
        EXPECT_EQ(ipa, traced_ipa(engine, said[i].voice, said[i].text));
    }
    // A text the engine cannot speak is refused with or without them.
    std::string ipa = "stale";
    EXPECT_EQ(speak_by(speakers, 1, "fr", std::string(longest_speech + 1, 'a'), cache, "long",
                       reason, &ipa),
              Spoken::unsaid);
    EXPECT_NE(reason.find("bytes long"), std::string::npos) << reason;
    EXPECT_EQ(ipa, "");

    EXPECT_EQ(speak_by(speakers, 0, "no-such-voice", "x", cache, "none", reason), Spoken::no_voice);
    // After a refused voice the speaker still speaks, and the same bytes.
    ASSERT_EQ(speak_by(speakers, 0, "de", "Guten Tag.", cache, "after", reason), Spoken::made);
    EXPECT_EQ(read_file(entry_path(cache, "after", ".wav")), expected[1]);
    // A cache that cannot be written: the entry's error comes back.
    Cache gone{dir.path() + "/no/such/dir"};
    EXPECT_EQ(speak_by(speakers, 1, "fr", "Bonjour.", gone, "k", reason), Spoken::failed);
    EXPECT_NE(reason.find("no/such/dir"), std::string::npos) << reason;

    stop_speakers(speakers);
    EXPECT_TRUE(speakers.list.empty());
}
