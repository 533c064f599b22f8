// Delete record through the scripted terminal: the answer, the record, the confirmation.
#include "commands/commands.h"
#include "support/screen_picture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Delete : public ::testing::Test {
protected:
    void SetUp() override { reset_program(); }
};

// Keys scripted beyond the confirmation. How many of them are left tells whether the command read
// exactly one key there, or none.
constexpr std::size_t SPARE_KEYS = 3;

// The artists in table order, so one comparison checks both which records are left and how they
// are ordered.
std::vector<std::string> artists()
{
    std::vector<std::string> names;
    for (int slot = 0; slot < record_count; ++slot)
        names.emplace_back(field_text(record_table[slot]->artist));
    return names;
}

void add_three_records()
{
    for (const char* name : {"a", "b", "c"})
        add_test_record(name);
}

// Types the answer, then the confirmation key; gives the record number shown
// in the record panel at the confirmation, or 0 when none was shown.
int record_shown_for(std::string_view answer, char confirmation)
{
    script_keys(answer);
    script_keys("\r");
    // Scripted as one unsigned char, so that Return, Escape and the like pass as plain keys.
    script_key(static_cast<unsigned char>(confirmation));
    script_keys(std::string(SPARE_KEYS, 'z'));
    run_until_keys_end(delete_record);
    const auto& screens = presented_screens();
    // One wait for each character of the answer and one for its Return: the answer "2" gives two
    // screens, and a confirmation would be the third.
    const std::size_t answer_screens = answer.size() + 1;
    if (screens.size() == answer_screens) {
        // Without a confirmation its key stays unread along with the spare ones.
        EXPECT_EQ(keys_left(), SPARE_KEYS + 1) << "back to the menu right after the answer";
        return 0;
    }
    EXPECT_EQ(screens.size(), answer_screens + 1);
    EXPECT_EQ(keys_left(), SPARE_KEYS) << "exactly one key at the confirmation";
    std::string line = screen_text(screens.back(), 10, 10, 70);
    if (!line.starts_with(" Record: ")) {
        ADD_FAILURE() << "no record block in the record panel: " << line;
        return 0;
    }
    // The label " Record: " is nine characters long; stoi reads the digits after it and stops at
    // the padding.
    return std::stoi(line.substr(9));
}

TEST_F(Delete, AnswersNameARecordOrNone)
{
    const struct {
        const char* answer;
        int record; // 0: none shown
        // clang-format off
    } cases[] = {
        {"", 0}, {"   ", 0}, {"0", 0}, {"-1", 0}, {"x", 0}, {"4", 0},
        {"1", 1}, {"3", 3}, {"2x", 2}, {"  2", 2}, {"+2", 2}, {"0003", 3},
        // numbers are taken modulo 65536
        {"65537", 1},
        // five characters are taken: "000002" is stored as "00000"
        {"000002", 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
        reset_program();
        add_three_records();
        EXPECT_EQ(record_shown_for(c.answer, 'd'), c.record);
        // The key given is d in each case, so a record that was shown is also removed, and an
        // answer that names none leaves the three in place.
        EXPECT_EQ(record_count, c.record ? 2 : 3);
        if (c.record == 0) {
            EXPECT_EQ(artists(), (std::vector<std::string>{"a", "b", "c"}));
            EXPECT_FALSE(library_changed);
        }
    }
}

TEST_F(Delete, OneKeyDecides)
{
    // D in either case deletes. The other keys tried, among them Return, Escape and the K of the
    // prompt, keep the record and leave library_changed clear.
    const struct {
        char key;
        bool removed;
    } cases[] = {{'D', true},   {'d', true},     {'K', false}, {'k', false},
                 {'\r', false}, {'\x1b', false}, {'y', false}, {' ', false}};
    for (const auto& c : cases) {
        // The key is named by its number, since Return and Escape would not show in a message.
        SCOPED_TRACE(std::string("key ") + std::to_string(int(c.key)));
        reset_program();
        add_three_records();
        EXPECT_EQ(record_shown_for("2", c.key), 2);
        if (c.removed) {
            EXPECT_EQ(artists(), (std::vector<std::string>{"a", "c"}));
        } else {
            EXPECT_EQ(artists(), (std::vector<std::string>{"a", "b", "c"}));
        }
        EXPECT_EQ(library_changed, c.removed);
    }
}

TEST_F(Delete, LaterRecordsCloseUp)
{
    const struct {
        const char* answer;
        std::vector<std::string> left;
    } cases[] = {{"1", {"b", "c"}}, {"3", {"a", "b"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        reset_program();
        add_three_records();
        // Taken before the command runs, to compare the address of the last record's block
        // afterwards.
        CdRecord* last = record_table[2];
        // The number returned is not needed, but the call still checks the screens and the keys
        // left.
        record_shown_for(c.answer, 'd');
        EXPECT_EQ(artists(), c.left);
        // Made a std::string so that the texts are compared, not two pointers. The check is for
        // this case alone: deleting record 3 removes the very block that `last` points to.
        if (c.answer == std::string("1")) {
            EXPECT_EQ(record_table[1], last) << "the records move, not their contents";
        }
    }
}

TEST_F(Delete, EmptyLibrary)
{
    // With no records, even 1 names nothing, so no confirmation is shown and the key for it stays
    // unread.
    for (const char* answer : {"", "1", "0", "-1"}) {
        SCOPED_TRACE(answer);
        reset_program();
        EXPECT_EQ(record_shown_for(answer, 'd'), 0);
        EXPECT_EQ(record_count, 0);
    }
}

TEST_F(Delete, ScreensOfTheDialog)
{
    add_test_record("Night Harbour", "Low Water", "Tidewater", 2);
    add_test_record("second");
    // Three waits: the empty question, the question with 1 typed, and the confirmation, where k
    // keeps the record.
    script_keys("1\rk");
    run_until_keys_end(delete_record);
    const auto& screens = presented_screens();
    ASSERT_EQ(screens.size(), 3u);

    const char* const question[] = {"", " Delete which record: ", ""};
    for (int line = 0; line < 3; ++line)
        EXPECT_EQ(screen_text(screens[0], 4 + line, 26, 54), padded(question[line], 29));
    // The question's text is 22 characters long from column 26, so the answer starts at column 48.
    EXPECT_EQ(screens[0].cursor_column, 26 + 22);
    EXPECT_EQ(screens[0].cursor_line, 5);

    // The wait for the confirmation key, when the question, the record and the choice stand on the
    // screen together.
    const Screen& confirm = screens[2];
    // The record over the question, and the choice below it.
    EXPECT_TRUE(screen_is(confirm, R"(




                          Delete which record: 1




          Record: 1
          Artist: Night Harbour
          Title:  Low Water
          Label:  Tidewater
          Discs:  2




                               (D)elete record
                               (K)eep record

                               Command (D,K):



)",
                          R"(
................................................................................
................................................................................
................................................................................
.........................DDDDDDDDDDDDDDDDDDDDDDDDDDDDD..........................
.........................DDDDDDDDDDDDDDDDDDDDDDDDDDDDD..........................
.........................DDDDDDDDDDDDDDDDDDDDDDDDDDDDD..........................
................................................................................
................................................................................
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
.........FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..........
................................................................................
................................................................................
..............................DDDDDDDDDDDDDDDDDDD...............................
..............................DDDDDDDDDDDDDDDDDDD...............................
..............................DDDDDDDDDDDDDDDDDDD...............................
..............................DDDDDDDDDDDDDDDDDDD...............................
..............................DDDDDDDDDDDDDDDDDDD...............................
..............................DDDDDDDDDDDDDDDDDDD...............................
................................................................................
................................................................................
)"));
    EXPECT_EQ(confirm.cursor_column, 31 + 16);
    EXPECT_EQ(confirm.cursor_line, 18 + 4);
}

TEST_F(Delete, LongAnswerStaysInsideThePanel)
{
    add_three_records();
    script_keys("1234567\r");
    run_until_keys_end(delete_record);
    // Five digits are kept, and 12345 is beyond the three records, so the command ends without a
    // confirmation.
    EXPECT_EQ(screen_text(5, 26, 54), padded(" Delete which record: 12345", 29));
    // One bell for the 6 and one for the 7.
    EXPECT_EQ(bells_rung(), 2) << "the keys beyond the field are refused";
    EXPECT_EQ(record_count, 3);
}

TEST_F(Delete, TheMenuKeyDeletes)
{
    add_three_records();
    // The first D picks the command in the menu, 2 and Return name the record, the second D
    // confirms and q leaves the menu.
    script_keys("D2\rDq");
    main_menu();
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(artists(), (std::vector<std::string>{"a", "c"}));
    // The menu drawn after the command counts the records anew.
    EXPECT_EQ(screen_text(presented_screens().back(), 7, 19, 36), "         2 records");
}

} // namespace
