// The menu keys that present phrases: next, repeat and prior at both ends of the catalogue,
// with sound on and off; the language question of phrase 1; the no-language code "???".
#include "tests/e2e/frontend_session.h"

namespace e2e {
namespace {

// 75 characters that tell every column of record 1 apart.
const std::string record_1 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#%&()*+-/<=>";
const std::string suffix_long = " ?     ( yes  /   no)" + std::string(26, ' ');
const std::string suffix_short = " ?     ( yes  /   no)" + std::string(22, ' ');

TEST(FrontEndMenu, NextRepeatPriorAtBothEndsWithSoundOnAndOff) {
    FrontEndSession session(5);
    // prior at 1, repeat at 1, next five times (the fifth at the last phrase), sound off,
    // next at the end, repeat, prior, sound on, prior, a key without an action.
    Result r = session.run(startup_keys + "45" + "66666" + "8n" + "654" + "8y" + "4" + "7");
    EXPECT_EQ(r.exit_code, 0);

    std::vector<std::string> expected = startup_commands();
    auto shown = [&](int n, bool spoken) {
        expected.push_back(picture_line(n));
        if (spoken) expected.push_back(speech_line(n));
    };
    shown(1, true);                               // 4 at phrase 1: phrase 1 again
    shown(1, true);                               // 5
    for (int n : {2, 3, 4, 5, 5}) shown(n, true); // 6, the last one at the end
    shown(5, false);                              // sound off: 6 at the end, no speech
    shown(5, true);                               // 5 speaks whatever the sound says
    shown(4, false);                              // 4
    shown(3, true);                               // sound on again: 4
    EXPECT_EQ(r.journal.commands, expected);

    // One screen at every key: the menus after each action and the two sound questions.
    const auto& sc = r.journal.screens;
    ASSERT_EQ(sc.size(), startup_screens + 17);
    auto menu_after = [&](std::size_t keys_done) -> const Screen& {
        return sc[startup_screens + keys_done];
    };
    const int next_shown[] = {2, 3, 4, 5, 5};
    for (int i = 0; i < 5; ++i) {
        const Screen& s = menu_after(3 + static_cast<std::size_t>(i));
        int n = next_shown[i];
        EXPECT_EQ(s.row(16), phrase_row(n, session.phrases[static_cast<std::size_t>(n - 1)]));
        EXPECT_EQ(seen(s).phrase, n) << s.name;
        expect_menu(s);
    }
    // The sound question inside the frame, then OFF in the menu line.
    EXPECT_EQ(menu_after(8).at(22, 23, 34), "Do you want SOUND,  <Y>es OR <N>o ");
    expect_menu(menu_after(9), "JAPANESE", menu_line_off);
    EXPECT_EQ(menu_after(12).row(16), phrase_row(4, session.phrases[3]));
    expect_menu(menu_after(12), "JAPANESE", menu_line_off);
    expect_menu(menu_after(14), "JAPANESE", menu_line_on);
    EXPECT_EQ(menu_after(15).row(16), phrase_row(3, session.phrases[2]));
    // Key 7 has no action: the menu alone, no phrase and no picture.
    const Screen& empty = menu_after(16);
    expect_menu(empty);
    EXPECT_EQ(empty.row(16), std::string(80, ' '));
    PictureSeen none = seen(empty);
    EXPECT_EQ(none.mark, 0);
    EXPECT_EQ(none.phrase, 0);
}

TEST(FrontEndMenu, WorldMapFromTheMenu) {
    FrontEndSession session(5);
    Result r = session.run(startup_keys + "1" + " " + "5");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.journal.commands,
              joined(startup_commands(), {"ridireri WORLD1.gtd", picture_line(1), speech_line(1)}));
    const auto& sc = r.journal.screens;
    ASSERT_EQ(sc.size(), startup_screens + 4);
    // The map on a cleared screen with its prompt; then the menu alone (the map was cleared).
    const Screen& map = sc[startup_screens + 1];
    EXPECT_TRUE(seen(map).world_map);
    EXPECT_EQ(map.row(23), padded("                           press any key to continue"));
    EXPECT_EQ(map.row(16), std::string(80, ' '));
    const Screen& menu = sc[startup_screens + 2];
    expect_menu(menu);
    EXPECT_FALSE(seen(menu).world_map);
    EXPECT_EQ(menu.row(16), std::string(80, ' '));
}

TEST(FrontEndMenu, LanguageQuestionOfPhraseOne) {
    struct Case {
        const char* what;
        std::string keys;
        std::string name, code;
        std::string question_suffix; // empty: record 1 as stored
    };
    const Case cases[] = {
        {"repeat", "5", "JAPANESE", "JAP", suffix_long},
        {"prior", "4", "JAPANESE", "JAP", suffix_short},
        {"prior from 2", "64", "JAPANESE", "JAP", suffix_short},
        {"change of language", "2french\r", "FRENCH", "FRE", suffix_long},
        {"pick", "3P1\r", "JAPANESE", "JAP", ""},
    };
    for (const Case& c : cases) {
        FrontEndSession session(5);
        session.scratch.file("english.qry", catalogue_bytes({record_1, "two", "three", "four"}));
        Result r = session.run(startup_keys + c.keys);
        ASSERT_FALSE(r.journal.screens.empty()) << c.what;
        const Screen& s = r.journal.screens.back();

        std::string row = phrase_row(1, record_1);
        if (!c.question_suffix.empty()) {
            std::string q = c.name + c.question_suffix;
            row.replace(16, q.size(), q); // from column 17
        }
        EXPECT_EQ(s.row(16), row) << c.what;
        expect_menu(s, c.name);
        EXPECT_EQ(r.journal.commands.back(), speech_line(1, c.code)) << c.what;
        EXPECT_EQ(r.journal.commands[r.journal.commands.size() - 2], picture_line(1, c.code))
            << c.what;
        EXPECT_EQ(seen(s).mark, c.code == "FRE" ? 2 : 1) << c.what;
    }
}

TEST(FrontEndMenu, NoLanguageCodeShowsNothingButStillMovesAtTheEnds) {
    FrontEndSession session(5);
    // "???", then 6, 5 and 4 show nothing; 4 at phrase 1 still makes the number 2, which the
    // next language then shows. A pick does not test the code.
    Result r =
        session.run(startup_keys + "2???\r" + "654" + "2japanese\r" + "3P3\r" + "2???\r" + "3P4\r");
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> expected = startup_commands();
    for (const std::string& c : {picture_line(2), speech_line(2), picture_line(3), speech_line(3),
                                 picture_line(4, "???"), speech_line(4, "???")})
        expected.push_back(c);
    EXPECT_EQ(r.journal.commands, expected);

    // The menu after "???": the name at row 12, no phrase.
    const auto& sc = r.journal.screens;
    const Screen* after_choice = nullptr;
    for (const Screen& s : sc)
        if (s.at(12, 37, 3) == "???" && s.row(20) == menu_line_on) {
            after_choice = &s;
            break;
        }
    ASSERT_NE(after_choice, nullptr);
    EXPECT_EQ(after_choice->row(16), std::string(80, ' '));
    expect_menu(*after_choice, "???");
}

} // namespace
} // namespace e2e
