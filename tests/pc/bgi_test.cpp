// The BGI start-up calls: detection for every card, the driver files (found
// case-insensitively, missing, damaged) and the modes they switch the adapter into.
#include "pc/bgi/bgi.h"
#include "pc/bios/video.h"
#include "pc/hardware/modes.h"
#include "tests/pc/adapter_fixture.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

using pc_test::test_adapter;
using test_support::ScratchDir;

TEST(Bgi, DetectgraphNamesEveryCard) {
    struct Case {
        pc::Card card;
        int driver, mode;
    };
    // The same driver and mode pairs are requested by number in the initgraph tests below, for
    // example 3 and 1 for the EGA.
    const Case cases[] = {
        {pc::Card::vga, 9, 2},     {pc::Card::mcga, 2, 5},    {pc::Card::ega, 3, 1},
        {pc::Card::ega64, 4, 1},   {pc::Card::egamono, 5, 3}, {pc::Card::cga, 1, 4},
        {pc::Card::herc, 7, 0},    {pc::Card::ibm8514, 6, 1}, {pc::Card::att400, 8, 5},
        {pc::Card::pc3270, 10, 0},
    };
    // The card is changed in the one adapter this process shares, and it stays changed afterwards.
    // That is why each test here sets its own card first.
    for (const Case& c : cases) {
        test_adapter(c.card);
        // Neither -99 is an expected answer, so a value that detectgraph fails to store is
        // noticed.
        int driver = -99, mode = -99;
        pc::bgi::detectgraph(&driver, &mode);
        EXPECT_EQ(driver, c.driver) << pc::card_name(c.card);
        EXPECT_EQ(mode, c.mode) << pc::card_name(c.card);
    }
    test_adapter(pc::Card::none);
    int driver = 0, mode = 0;
    pc::bgi::detectgraph(&driver, &mode);
    EXPECT_LT(driver, 0);
}

TEST(Bgi, InitgraphSetsTheModeOfEachLayout) {
    ScratchDir dir;
    std::string error;
    // The files must exist before the first initgraph, which otherwise ends with -3 as in the test
    // of missing files below.
    ASSERT_TRUE(pc::bgi::write_driver_files(dir.path(), error)) << error;
    struct Case {
        pc::Card card;
        int driver, mode;
        std::uint8_t bios_mode;
        bool hercules;
    };
    // The VGA is given the MCGA's pair, 2 and 5, and must reach the same mode 0x11. The Hercules
    // keeps BIOS mode 0x07, which is also the monochrome text mode, so only its separate flag
    // shows that graphics are on.
    const Case cases[] = {
        {pc::Card::vga, 2, 5, 0x11, false}, {pc::Card::mcga, 2, 5, 0x11, false},
        {pc::Card::ega, 3, 1, 0x10, false}, {pc::Card::cga, 1, 4, 0x06, false},
        {pc::Card::herc, 7, 0, 0x07, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pc::card_name(c.card));
        pc::AdapterFile& a = test_adapter(c.card);
        pc::video::set_mode(pc::card_start_mode(c.card));
        // Something on the screen, which the mode set must clear.
        std::uint8_t* mem = pc::video_pointer(0xA000, 0, 0x20000);
        // The 0x20000 bytes run from segment A000 to the end of BFFF, so the memory is dirty
        // whichever segment the new mode displays.
        std::memset(mem, 0x5A, 0x20000);
        int driver = c.driver, mode = c.mode;
        pc::bgi::initgraph(&driver, &mode, "");
        EXPECT_EQ(pc::bgi::graphresult(), 0);
        EXPECT_EQ(pc::bgi::graphresult(), 0); // reset by the call
        EXPECT_EQ(a.bios_mode, c.bios_mode);
        EXPECT_EQ(a.hercules_graphics != 0, c.hercules);
        const pc::ModeGeometry& g = pc::shown_geometry(a);
        const std::uint8_t* screen = pc::video_pointer(g.segment, 0, 0x8000);
        // Or-ing the bytes gives 0 only if all three were cleared. They are the first, the one at
        // 0x2000, where the second bank of CGA and Hercules graphics begins, and the last of the
        // 32K.
        EXPECT_EQ(screen[0] | screen[0x2000] | screen[0x7FFF], 0);
    }
}

TEST(Bgi, ModesThisPcDoesNotShowAreRefusedWithTheDisplayUntouched) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(pc::bgi::write_driver_files(dir.path(), error));
    // These drivers are put in place by name so that the -11 expected below comes from the refused
    // mode and not from a missing file.
    dir.file("IBM8514.BGI", pc::bgi::driver_file_bytes("IBM8514.BGI"));
    dir.file("ATT.BGI", pc::bgi::driver_file_bytes("ATT.BGI"));
    dir.file("PC3270.BGI", pc::bgi::driver_file_bytes("PC3270.BGI"));
    struct Case {
        pc::Card card;
        int result;
    };
    // Every card with the driver and mode that detectgraph names for it.
    const Case cases[] = {{pc::Card::ega64, 0},     {pc::Card::egamono, -11},
                          {pc::Card::ibm8514, -11}, {pc::Card::att400, -11},
                          {pc::Card::pc3270, -11},  {pc::Card::none, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(pc::card_name(c.card));
        pc::AdapterFile& a = test_adapter(c.card);
        pc::video::set_mode(pc::card_start_mode(c.card));
        int driver, mode;
        pc::bgi::detectgraph(&driver, &mode);
        pc::bgi::initgraph(&driver, &mode, "");
        EXPECT_EQ(pc::bgi::graphresult(), c.result);
        // Only the ega64 case succeeds, and it switches to 0x10. The others must still be in the
        // start mode set above.
        EXPECT_EQ(a.bios_mode, c.result == 0 ? 0x10 : pc::card_start_mode(c.card));
    }
}

TEST(Bgi, DriverFilesAreFoundCaseInsensitivelyAndChecked) {
    ScratchDir dir;
    test_adapter(pc::Card::ega);
    pc::video::set_mode(0x03);
    // This pair belongs to the EGA, whose driver file is EGAVGA.BGI. The same two variables go
    // through every call below, so a failed call has to leave them fit for the next try.
    int driver = 3, mode = 1;

    pc::bgi::initgraph(&driver, &mode, "");
    // Reading the result also resets it, so it is kept for both the check and the message.
    int code = pc::bgi::graphresult();
    EXPECT_EQ(code, -3);
    EXPECT_STREQ(pc::bgi::grapherrormsg(code), "Device driver file not found (EGAVGA.BGI)");
    EXPECT_EQ(pc::video::get_mode(), 0x03);

    std::string bytes = pc::bgi::driver_file_bytes("EGAVGA.BGI");
    // Only the last byte differs and the length stays right, so a check of the size alone would
    // let this file through.
    dir.file("egavga.bgi", bytes.substr(0, bytes.size() - 1) + "?");
    pc::bgi::initgraph(&driver, &mode, "");
    code = pc::bgi::graphresult();
    EXPECT_EQ(code, -4);
    EXPECT_STREQ(pc::bgi::grapherrormsg(code), "Invalid device driver file (EGAVGA.BGI)");

    // Another driver's file under this name is refused too.
    dir.file("egavga.bgi", pc::bgi::driver_file_bytes("CGA.BGI"));
    pc::bgi::initgraph(&driver, &mode, "");
    EXPECT_EQ(pc::bgi::graphresult(), -4);

    // Neither a FIFO (which must not block the start-up) nor a directory is a driver.
    std::filesystem::remove(dir.path() + "/egavga.bgi");
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a plain
    // open would hang the test.
    ASSERT_EQ(mkfifo((dir.path() + "/egavga.bgi").c_str(), 0644), 0);
    pc::bgi::initgraph(&driver, &mode, "");
    EXPECT_EQ(pc::bgi::graphresult(), -4);
    std::filesystem::remove(dir.path() + "/egavga.bgi");
    dir.dir("EGAVGA.BGI");
    pc::bgi::initgraph(&driver, &mode, "");
    EXPECT_EQ(pc::bgi::graphresult(), -4);
    std::filesystem::remove(dir.path() + "/EGAVGA.BGI");

    // The intact file under its lower-case name is accepted at last, which shows that the refusals
    // above were due to the contents or the kind of file.
    dir.file("egavga.bgi", bytes);
    pc::bgi::initgraph(&driver, &mode, "");
    EXPECT_EQ(pc::bgi::graphresult(), 0);
    EXPECT_EQ(pc::video::get_mode(), 0x10);
}

TEST(Bgi, AutomaticDetectionOnAVgaSetsItsHighMode) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(pc::bgi::write_driver_files(dir.path(), error));
    pc::AdapterFile& a = test_adapter(pc::Card::vga);
    pc::video::set_mode(0x03);
    // Driver 0 asks initgraph to detect the card itself and to store what it chose in both
    // variables.
    int driver = 0, mode = 0;
    pc::bgi::initgraph(&driver, &mode, "");
    EXPECT_EQ(pc::bgi::graphresult(), 0);
    // One number checks both: driver 9 and mode 2 give 92, the pair detectgraph names for a VGA.
    EXPECT_EQ(driver * 10 + mode, 92);
    EXPECT_EQ(a.bios_mode, 0x12);
    EXPECT_EQ(pc::shown_geometry(a).height, 480);
}

TEST(Bgi, DriverForAnotherCardIsRefused) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(pc::bgi::write_driver_files(dir.path(), error));
    test_adapter(pc::Card::cga);
    pc::video::set_mode(0x03);
    // The EGA's pair is requested on a CGA. The driver files are present, so -2 is about the card,
    // and the text mode must survive.
    int driver = 3, mode = 1;
    pc::bgi::initgraph(&driver, &mode, "");
    int code = pc::bgi::graphresult();
    EXPECT_EQ(code, -2);
    EXPECT_STREQ(pc::bgi::grapherrormsg(code), "Graphics hardware not detected");
    EXPECT_EQ(pc::video::get_mode(), 0x03);
    // The message depends on the code passed in; no such failure has to happen first.
    EXPECT_STREQ(pc::bgi::grapherrormsg(-5), "Not enough memory to load driver");
}

} // namespace
