// The front end on a machine without sound: no audio device, a voice file missing, one
// damaged. SAY keeps quiet on the screen (the front end runs it with /Q), so every screen
// from start-up to phrase 3 is the screen of a run with sound; the journal names the failures.
#include "tests/e2e/frontend_session.h"

namespace e2e {
namespace {

// Start-up, then next twice: phrases 1, 2 and 3 spoken.
const std::string keys = startup_keys + "66";

// Every screen's text against the screen of the same key wait in `heard`.
void expect_same_screens(const Result& r, const Result& heard, const char* what) {
    ASSERT_EQ(r.journal.screens.size(), heard.journal.screens.size()) << what;
    for (std::size_t i = 0; i < heard.journal.screens.size(); ++i) {
        const Screen& s = r.journal.screens[i];
        const Screen& h = heard.journal.screens[i];
        ASSERT_EQ(s.rows.size(), h.rows.size()) << what << ", screen " << s.name;
        for (std::size_t row = 0; row < h.rows.size(); ++row)
            EXPECT_EQ(s.rows[row], h.rows[row])
                << what << ", screen " << s.name << ", row " << row + 1;
    }
}

std::vector<std::string> play_errors(const Result& r) {
    std::vector<std::string> errors;
    for (const std::string& line : r.journal.lines)
        if (line.starts_with("play-error ")) errors.push_back(line.substr(11));
    return errors;
}

TEST(FrontEndSound, WithoutSoundEveryScreenIsTheScreenWithSound) {
    FrontEndSession with_sound(5);
    Result heard = with_sound.run(keys);
    ASSERT_EQ(heard.exit_code, 0);
    ASSERT_EQ(heard.journal.screens.size(), startup_screens + 3);
    EXPECT_EQ(
        heard.journal.plays,
        (std::vector<std::string>{".\\JAPZ\\1JAP.VOC", ".\\JAPZ\\2JAP.VOC", ".\\JAPZ\\3JAP.VOC"}));
    EXPECT_TRUE(play_errors(heard).empty());

    struct Case {
        const char* what;
        const char* driver;
        bool break_files;
        std::vector<std::string> errors; // each a prefix of a play-error line
    };
    const Case cases[] = {
        {"no audio device",
         "none-such",
         false,
         {".\\JAPZ\\1JAP.VOC no audio device (", ".\\JAPZ\\2JAP.VOC no audio device (",
          ".\\JAPZ\\3JAP.VOC no audio device ("}},
        {"a voice missing and one damaged",
         "dummy",
         true,
         {".\\JAPZ\\2JAP.V* no voice file matches", ".\\JAPZ\\3JAP.VOC is not a voice file"}},
    };
    for (const Case& c : cases) {
        FrontEndSession session(5);
        if (c.break_files) {
            std::remove((session.scratch.work() + "/JAPZ/2JAP.VOC").c_str());
            session.scratch.file("JAPZ/3JAP.VOC", "RIFF, but nothing after it");
        }
        Options options;
        options.env = {{"SDL_AUDIODRIVER", c.driver}};
        Result r = session.run(keys, options);
        EXPECT_EQ(r.exit_code, 0) << c.what;
        EXPECT_EQ(r.journal.commands, heard.journal.commands) << c.what;
        expect_same_screens(r, heard, c.what);
        std::vector<std::string> errors = play_errors(r);
        ASSERT_EQ(errors.size(), c.errors.size()) << c.what;
        for (std::size_t i = 0; i < errors.size(); ++i)
            EXPECT_EQ(errors[i].rfind(c.errors[i], 0), 0u) << c.what << ": " << errors[i];
    }
}

} // namespace
} // namespace e2e
