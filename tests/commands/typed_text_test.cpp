// Typed and pasted text as the terminal sends it (UTF-8), through the key
// decoder into the fields, the entry form and the prompts.
#include "commands/commands.h"
#include "convert/fitting.h"
#include "store/library_file.h"
#include "support/temp_directory.h"
#include "support/test_support.h"
#include "text/cp437.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// At the pause every key continues, a letter the PC lacks (Ж) too, and it
// echoes nothing behind the dots; at a question it is no answer.
TEST_F(TypedText, APauseTakesALetterThePcLacksAQuestionDoesNot)
{
    open_panel(1, 1, 80, 25, COLOR_DIALOG);
    move_cursor(1, 2);
    script_input("Ж");
    pause_for_key();
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(screen_text(2, 1, 30), " Press any key to continue... ");

    script_input("Жy");
    EXPECT_EQ(read_choice(), 'y');
    EXPECT_EQ(keys_left(), 0u);
}

// What quilo-convert stores for the same texts, romanised and not cut.
CdRecord converted(const char* artist, const char* title, const char* label)
{
    Entry entry;
    entry.line = 2;
    entry.artist = artist;
    entry.title = title;
    entry.label = label;
    Report report;
    std::vector<CdRecord> records = records_of_entries({entry}, Fitting{false, true}, report);
    EXPECT_TRUE(report.errors.empty());
    return records.at(0);
}

// Each character sent on its own, as a person types: the terminal's bytes
// of one character, then a pause.
void script_typed(std::string_view text)
{
    std::u32string characters;
    ASSERT_TRUE(decode_utf8(text, characters));
    for (char32_t character : characters) {
        std::string bytes;
        append_utf8(bytes, character);
        script_input(bytes);
    }
}

// The entry form stores what quilo-convert stores, whether the text was
// typed letter by letter, with a slip taken back, or pasted whole: a Greek
// word typed from a letter the PC has (Σ) is romanised whole all the same.
TEST_F(TypedText, TheEntryFormStoresWhatQuiloConvertStores)
{
    const struct {
        const char* artist;
        const char* title;
        const char* label;
    } cases[] = {
        {"Σωκράτης Μάλαμας", "Ελλάδα", "Lyra"},
        {"Юрий Шевчук", "Чайф", "Мелодия"},
        {"坂本龍一", "音楽図鑑", "ミディ"},
        {"Sigur Ro\xCC\x81s", "Ágætis byrjun", "Smekkleysa"},
        {"★ (Blackstar)", "Łódź ♪ Live", "Þursaflokkurinn"},
        {"עפרה חזה", "서태지와 아이들", "Trịnh Công Sơn"},
    };
    enum class Way { typed, typed_with_a_slip, pasted };
    for (Way way : {Way::typed, Way::typed_with_a_slip, Way::pasted}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.artist) + " " + std::to_string(int(way)));
            reset_program();
            for (const char* text : {c.artist, c.title, c.label}) {
                if (way == Way::pasted) {
                    script_input(text);
                } else {
                    script_typed(text);
                    if (way == Way::typed_with_a_slip) {
                        script_input("ж");
                        script_key('\b');
                    }
                }
                script_keys("\r");
            }
            script_keys("1\rsQUIT\r");
            add_records();
            EXPECT_EQ(keys_left(), 0u);
            ASSERT_EQ(record_count, 1);
            CdRecord expected = converted(c.artist, c.title, c.label);
            const CdRecord& stored = *record_table[0];
            EXPECT_EQ(field_text(stored.artist), field_text(expected.artist));
            EXPECT_EQ(field_text(stored.title), field_text(expected.title));
            EXPECT_EQ(field_text(stored.label), field_text(expected.label));
            EXPECT_EQ(bells_rung(), 0);
        }
    }
}

// A romanisation that does not fit the field whole is refused, with the
// bell, as a full field refuses one more character; what fitted stays,
// and Backspace takes back the last character typed, not the last byte.
TEST_F(TypedText, ARomanisationThatDoesNotFitIsRefusedWhole)
{
    const struct {
        const char* typed;
        int width;
        std::string stored;
        int bells;
    } cases[] = {
        {"Label Name Ltd 12345坂", 21, "Label Name Ltd 12345", 1},
        {"Label Name Ltd 1234坂", 21, "Label Name Ltd 1234", 1},
        {"Label Name Ltd 123坂", 21, "Label Name Ltd 123", 1},
        {"Label Name Ltd 12坂", 21, "Label Name Ltd 12 Ban", 0},
        {"€€", 4, "EUR", 1},
        {"Ελλάδα\b", 50, "Ellad", 0},
        {"Жук\b\b", 50, "Zh", 0},
        {"坂本\b", 50, "Ban", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        reset_program();
        open_panel(1, 1, 80, 25, COLOR_FORM);
        move_cursor(17, 5);
        std::string_view typed = c.typed;
        std::size_t backspaces = typed.find('\b');
        script_typed(typed.substr(0, backspaces));
        for (std::size_t i = backspaces; i < typed.size(); ++i)
            script_key('\b');
        script_keys("\r");
        char field[51];
        read_field(field, c.width);
        EXPECT_EQ(keys_left(), 0u);
        EXPECT_EQ(std::string(field), c.stored);
        EXPECT_EQ(screen_text(5, 17, 17 + int(c.stored.size())), c.stored + " ");
        EXPECT_EQ(bells_rung(), c.bells);
    }
}

} // namespace
