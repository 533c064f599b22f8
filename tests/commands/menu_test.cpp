// The main menu through the scripted terminal.
#include "commands/commands.h"
#include "store/library_file.h"
#include "support/screen_picture.h"
#include "support/temp_directory.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The reset gives each test an empty library to start from, which the banner test needs for its
// count of 0.
class Menu : public ::testing::Test {
protected:
    void SetUp() override { reset_program(); }
};

// The menu of an empty library, as it waits for the command key.
constexpr std::string_view MENU_TEXT = R"(


                   QUILO.EXE : Melvarion

                     Version 2.00       Compiled 01/23/88

                           0 records in the library

                             (A)dd new CD's
                             (L)ist CD's
                             (F)ind CD's
                             (P)rint CD library
                             (S)ort CD library
                             (D)elete CD
                             (R)ead file from disk
                             (W)rite file to disc
                             (Q)uit

                         Command (A,L,F,P,S,D,R,W,Q):






)";
constexpr std::string_view MENU_COLOURS = R"(
................................................................................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
..................FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF...................
................................................................................
................................................................................
)";

TEST_F(Menu, BannerCellForCell)
{
    // One key gives one screen, the menu as it waits; "q" then lets main_menu() return.
    script_keys("q");
    main_menu();
    const Screen& shown = presented_screens().at(0);
    EXPECT_TRUE(screen_is(shown, MENU_TEXT, MENU_COLOURS));
    EXPECT_EQ(shown.cursor_column, 18 + 36);
    EXPECT_EQ(shown.cursor_line, 1 + 18);
}

TEST_F(Menu, RecordCountRightAligned)
{
    const struct {
        int records;
        const char* line6;
    } cases[] = {
        {0, "         0 records"}, {7, "         7 records"}, {4096, "      4096 records"}};
    for (const auto& c : cases) {
        reset_program();
        for (int i = 0; i < c.records; ++i)
            add_test_record("x");
        script_keys("q");
        main_menu();
        EXPECT_EQ(screen_text(presented_screens().at(0), 7, 19, 36), c.line6);
    }
}

TEST_F(Menu, QuitLeavesWhiteOnBlack)
{
    for (const char* quit : {"q", "Q"}) {
        reset_program();
        // With a record in memory, quitting still asks nothing: the single key is enough and the
        // record stays in the table.
        add_test_record("never written");
        script_keys(quit);
        main_menu();
        EXPECT_EQ(keys_left(), 0u);
        EXPECT_EQ(record_count, 1);
        // The live screen is checked here, because the last presented one still shows the menu.
        // Every cell has to be blank and in the colour marked X, including those outside the
        // panel.
        EXPECT_TRUE(screen_is(console_screen(), std::vector<std::string>(25),
                              std::vector<std::string>(25, std::string(80, 'X'))));
        EXPECT_EQ(console_screen().cursor_column, 1);
        EXPECT_EQ(console_screen().cursor_line, 1);
    }
}

TEST_F(Menu, OtherKeysRedrawTheSameMenu)
{
    add_test_record("kept");
    // Seven keys that are no command, among them Enter, Escape, a control code and a byte above
    // 127, followed by the "q" that ends the menu.
    script_keys("b7\r\x1b\x03 \x8eq");
    main_menu();
    const auto& screens = presented_screens();
    // One screen for each of the eight keys, so no ignored key opens a dialog or reads a second
    // key.
    ASSERT_EQ(screens.size(), 8u);
    for (const Screen& shown : screens) {
        EXPECT_TRUE(screen_is(shown, text_lines(screens[0]), colour_lines(screens[0])));
        // Text and colours are compared above; the cursor has to be checked separately.
        EXPECT_EQ(shown.cursor_column, 54);
    }
    EXPECT_EQ(record_count, 1);
}

// Each command letter, in either case, starts its own command: the first
// thing each shows, or for Sort what it does.
TEST_F(Menu, EachCommandLetterInEitherCase)
{
    TempDirectory directory; // Read and Write find a library file here
    // With a file in place, both (R)ead and (W)rite have something to overwrite and so open with
    // their question.
    write_file(LIBRARY_FILE_NAME, patterned_records(1));
    set_library_file_name();
    // Copied into a string because setenv() may invalidate the pointer that getenv() returned.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1); // no lp: Print says so and waits
    const struct {
        char key;
        // Where the command's first text starts on the screen, counted from 1. Sort has no dialog
        // and leaves both at 0.
        int line, left;
        std::string shown;
        // clang-format off
    } cases[] = {
        {'a', 10, 7, " Record No.:  3"},
        {'l', 13, 25, " First record to list: [    ]"},
        {'f', 6, 17, " Enter search string: ["},
        {'p', 13, 25, "    CAN'T ACCESS PRINTER"},
        {'s', 0, 0, ""},
        {'d', 5, 26, " Delete which record: "},
        {'r', 13, 24, "Overwrite file in memory (y/n)? "},
        {'w', 13, 25, "Overwrite file on disk (y/n)? "},
    };
    // clang-format on
    for (const auto& c : cases) {
        // ASCII capitals lie 32 below the small letters: 'a' is 97 and 'A' is 65.
        for (char key : {c.key, char(c.key - 32)}) {
            SCOPED_TRACE(std::string(1, key));
            reset_program();
            // Added in reverse order so that Sort has something to change. The two records are
            // also why Add offers number 3.
            add_test_record("b");
            add_test_record("a");
            script_key(static_cast<unsigned char>(key));
            // The command letter is the only key, so the run ends as soon as the command waits for
            // one of its own.
            run_until_keys_end(main_menu);
            const auto& screens = presented_screens();
            // The menu, then the command's first screen. After Sort the second one is the menu
            // again, still counting two records.
            ASSERT_EQ(screens.size(), 2u);
            if (c.key == 's') {
                EXPECT_EQ(field_text(record_table[0]->artist), "a");
                EXPECT_EQ(screen_text(screens[1], 7, 19, 36), "         2 records");
            } else {
                // The right edge is inclusive, hence the minus 1: the 15 characters of " Record
                // No.:  3" from column 7 end at column 21.
                EXPECT_EQ(screen_text(screens[1], c.line, c.left, c.left + int(c.shown.size()) - 1),
                          c.shown);
            }
        }
    }
    // The environment belongs to the whole process, so the old search path is put back for the
    // tests that run later.
    setenv("PATH", path.c_str(), 1);
}

} // namespace
