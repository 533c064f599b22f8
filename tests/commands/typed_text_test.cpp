// Typed and pasted text as the terminal sends it (UTF-8), through the key
// decoder into the fields, the entry form and the prompts.
#include "commands/commands.h"
#include "store/library_file.h"
#include "support/temp_directory.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TypedText : public ::testing::Test {
protected:
    void SetUp() override { reset_program(); }
};

// Each character between two letters in a field, then a second field and
// a prompt: the first field holds the character's byte (or its plain
// equivalent, or nothing), and the keys after it go where they belong.
TEST_F(TypedText, EachCharacterInAField)
{
    const struct {
        const char* typed;
        std::string stored;
        // clang-format off
    } cases[] = {
        {"’", "'"}, {"‘", "'"}, {"“", "\""}, {"”", "\""},
        {"–", "-"}, {"—", "-"}, {"…", "..."}, {"é", "\x82"}, {"ð", "d"}, {"Ж", "Zh"},
        {"♥", "\x03"}, {"☺", "\x01"}, {"←", "\x1b"}, {"○", "\t"},
        {"♪", ""}, {"◘", ""}, {"•", ""}, {"◙", ""},
        {"😀", ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        reset_program();
        open_panel(1, 1, 80, 25, COLOR_FORM);
        move_cursor(17, 5);
        script_input(std::string("a") + c.typed + "b\r" + "next\r" + "Y");
        char first[51];
        char second[51];
        read_field(first, 50);
        move_cursor(17, 6);
        read_field(second, 50);
        move_cursor(17, 7);
        EXPECT_EQ(read_choice(), 'y');
        EXPECT_EQ(keys_left(), 0u);

        const std::string stored = "a" + c.stored + "b";
        EXPECT_EQ(std::string(first), stored);
        EXPECT_EQ(std::string(second), "next");
        EXPECT_EQ(screen_text(5, 17, 17 + int(stored.size())), stored + " ");
        EXPECT_EQ(screen_text(6, 17, 21), "next ");
        EXPECT_EQ(bells_rung(), 0);
    }
}

// A whole record pasted into the form: the characters the PC lacks get
// their equivalents, ♥ stays a character, ♪ goes with its blank without
// ending the artist.
TEST_F(TypedText, PastedRecordOnTheEntryForm)
{
    script_input("Best ♪ Songs\r"
                 "Sigur Rós – Takk\r"
                 "Guns N’ Roses ♥☺\r"
                 "2\r"
                 "s"
                 "QUIT\r");
    add_records();
    EXPECT_EQ(keys_left(), 0u);
    ASSERT_EQ(record_count, 1);
    const CdRecord& record = *record_table[0];
    EXPECT_EQ(field_text(record.artist), "Best Songs");
    EXPECT_EQ(field_text(record.title), "Sigur R\xa2s - Takk");
    EXPECT_EQ(field_text(record.label), "Guns N' Roses \x03\x01");
    EXPECT_EQ(record.discs, 2);
}

// At the menu a typed ♥ is no command and a typed ♪ is nothing; at the
// overwrite question a ♪ typed before y does not answer no as Enter would.
TEST_F(TypedText, PromptsTakeOnlyTheirAnswers)
{
    TempDirectory directory;
    write_file(LIBRARY_FILE_NAME, std::string(RECORD_SIZE, 'x'));
    add_test_record("Ornette Vale", "The Shape of Things");
    library_changed = true;
    script_input("♥♪w♪yq");
    main_menu();
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), library_bytes());
    EXPECT_FALSE(library_changed);
    // The menu, the menu again after ♥, the question, the menu after W.
    const auto& screens = presented_screens();
    ASSERT_EQ(screens.size(), 4u);
    EXPECT_EQ(screen_text(screens[1], 19, 19, 56), screen_text(screens[0], 19, 19, 56));
    EXPECT_EQ(screen_text(screens[2], 13, 25, 54), "Overwrite file on disk (y/n)? ");
}

} // namespace
