// The phrase list: paging at both ends, the pick and its clamps, and the small catalogues
// whose page start and pick would otherwise ask for records below 1.
#include "tests/e2e/frontend_session.h"

#include <filesystem>

namespace e2e {
namespace {

const std::string list_prompt = "(M)ore questions, (L)ower numbered questions, (P)ick a question:";

// Rows 1 to 15 show phrases first to first + 14; numbers past the catalogue's end show
// their number and empty cells.
void expect_page(const Screen& s, const std::vector<std::string>& phrases, int first) {
    for (int r = 1; r <= 15; ++r) {
        int k = first + r - 1;
        std::string record = k <= static_cast<int>(phrases.size())
                                 ? phrases[static_cast<std::size_t>(k - 1)]
                                 : std::string(75, ' ');
        EXPECT_EQ(s.row(r), phrase_row(k, record)) << s.name << " row " << r;
    }
    EXPECT_EQ(s.row(21), padded(list_prompt)) << s.name;
    EXPECT_EQ(s.row(22), std::string(80, ' ')) << s.name;
}

TEST(FrontEndList, PagesAtBothEndsAndPicks) {
    FrontEndSession session(40);
    // L at the first page, M, m (a page past the end), M (back to the last full page), a key
    // of no meaning, l; the pick; then the list again, where it was left.
    Result r = session.run(startup_keys + "3" + "LMmMxlp" + "7\r" + "3" + "P" + "12\r");
    EXPECT_EQ(r.exit_code, 0);
    const auto& sc = r.journal.screens;
    const int pages[] = {1, 1, 16, 31, 26, 26, 11};
    for (std::size_t i = 0; i < std::size(pages); ++i)
        expect_page(sc[startup_screens + 1 + i], session.phrases, pages[i]);

    // After P the prompt is overwritten and the typed number stands at row 22.
    const Screen& asking = sc[startup_screens + 1 + std::size(pages)];
    EXPECT_EQ(asking.row(21), padded("Enter the number you want:" + std::string(51, ' ')));
    EXPECT_EQ(asking.at(22, 1, 2), "? ");

    // The second use opens on page 11, where the first one ended.
    const Screen* second_page = nullptr;
    for (std::size_t i = startup_screens + 1 + std::size(pages); i < sc.size(); ++i)
        if (sc[i].row(21) == padded(list_prompt)) second_page = &sc[i];
    ASSERT_NE(second_page, nullptr);
    expect_page(*second_page, session.phrases, 11);

    std::vector<std::string> expected = joined(
        startup_commands(), {picture_line(7), speech_line(7), picture_line(12), speech_line(12)});
    EXPECT_EQ(r.journal.commands, expected);
    const Screen& last = sc.back();
    EXPECT_EQ(last.row(16), phrase_row(12, session.phrases[11]));
    EXPECT_EQ(seen(last).phrase, 12);
    expect_menu(last);
}

TEST(FrontEndList, PickIsMadeWholeAndClamped) {
    struct Case {
        std::string typed;
        int shown;
    };
    const Case cases[] = {{"0", 1},   {"-3", 1},    {"", 1},     {"40", 40},
                          {"99", 40}, {"2.6", 3},   {"2.5", 2},  {"3.5", 4},
                          {"0.4", 1}, {"39.7", 40}, {"1E9", 40}, {"&H10", 16}};
    for (const Case& c : cases) {
        FrontEndSession session(40);
        Result r = session.run(startup_keys + "3P" + c.typed + "\r");
        EXPECT_EQ(r.exit_code, 0) << c.typed;
        EXPECT_EQ(r.journal.commands,
                  joined(startup_commands(), {picture_line(c.shown), speech_line(c.shown)}))
            << c.typed;
        ASSERT_FALSE(r.journal.screens.empty());
        EXPECT_EQ(r.journal.screens.back().row(16),
                  phrase_row(c.shown, session.phrases[static_cast<std::size_t>(c.shown - 1)]))
            << c.typed;
    }
}

TEST(FrontEndList, CatalogueShorterThanAPageKeepsThePageAtOne) {
    FrontEndSession session(5);
    // M on the only page would start it at 5 - 14; it stays at 1.
    Result r = session.run(startup_keys + "3MmP" + "3\r");
    EXPECT_EQ(r.exit_code, 0);
    const auto& sc = r.journal.screens;
    for (std::size_t i = 1; i <= 3; ++i) expect_page(sc[startup_screens + i], session.phrases, 1);
    EXPECT_EQ(r.journal.commands, joined(startup_commands(), {picture_line(3), speech_line(3)}));
    EXPECT_EQ(sc.back().row(16), phrase_row(3, session.phrases[2]));
}

TEST(FrontEndList, EmptyCataloguePicksNothing) {
    FrontEndSession session(5);
    std::filesystem::remove(session.scratch.work() + "/english.qry");
    Result r = session.run(startup_keys + "3MP" + "4\r" + "6");
    EXPECT_EQ(r.exit_code, 0);
    const auto& sc = r.journal.screens;
    // Every row of the page shows its number and empty cells.
    expect_page(sc[startup_screens + 2], {}, 1);

    // The pick shows nothing; the menu comes back and the program goes on: 6 shows phrase 2
    // as an empty record.
    EXPECT_EQ(r.journal.commands, joined(startup_commands(), {picture_line(2), speech_line(2)}));
    const Screen* after_pick = nullptr;
    for (const Screen& s : sc)
        if (s.row(20) == menu_line_on && &s != &sc[startup_screens]) {
            after_pick = &s;
            break;
        }
    ASSERT_NE(after_pick, nullptr);
    EXPECT_EQ(after_pick->row(16), std::string(80, ' '));
    for (int row = 1; row <= 11; ++row) EXPECT_EQ(after_pick->row(row), std::string(80, ' '));
    EXPECT_EQ(sc.back().row(16), phrase_row(2, ""));
    // The missing catalogue was made, empty.
    EXPECT_EQ(std::filesystem::file_size(session.scratch.work() + "/english.qry"), 0u);
}

} // namespace
} // namespace e2e
