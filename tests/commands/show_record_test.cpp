// The six lines that show one record.
#include "commands/commands.h"
#include "console/console.h"
#include "store/record.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Draws one record into an open panel and compares the screen cells and the cursor with the
// expected text. Each test starts from a reset program, so its record lands in slot 0.
class ShowRecord : public ::testing::Test {
protected:
    void SetUp() override { reset_program(); }
};

TEST_F(ShowRecord, RecordBlock)
{
    // As a signed 16-bit number 65535 would show as -1.
    add_test_record("Night Harbour", "after the rain", "", 65535);
    open_panel(10, 9, 70, 15, COLOR_FORM);
    show_record(0);
    // clang-format off
    const char* const lines[] = {
        "", " Record: 1", " Artist: Night Harbour", " Title:  after the rain", " Label:  ",
        " Discs:  65535", "",
    };
    // clang-format on
    for (int i = 0; i < 7; ++i) {
        std::string expected = lines[i];
        // Columns 10 to 70 are 61 cells, so blanks left after the text are checked too.
        expected.resize(61, ' ');
        EXPECT_EQ(screen_text(9 + i, 10, 70), expected) << i;
    }
    // Six lines, each ended, leave the cursor at the start of the panel's seventh.
    EXPECT_EQ(console_screen().cursor_column, 10);
    EXPECT_EQ(console_screen().cursor_line, 15);
}

TEST_F(ShowRecord, RecordBlockStopsAtTheFieldsEnd)
{
    // A record from a file written elsewhere: no zero byte in any text.
    CdRecord* record = new_record_block();
    // A different letter per field makes an overrun into a neighbour visible.
    std::memset(record->artist, 'A', sizeof record->artist);
    std::memset(record->title, 'T', sizeof record->title);
    std::memset(record->label, 'L', sizeof record->label);
    record->discs = 2;
    record_table[record_count++] = record;
    open_panel(1, 1, 80, 25, COLOR_FORM);
    show_record(0);
    // 9 cells of caption, 51 of text and 20 blanks fill the 80 columns.
    EXPECT_EQ(screen_text(3), " Artist: " + std::string(51, 'A') + std::string(20, ' '));
    EXPECT_EQ(screen_text(4), " Title:  " + std::string(51, 'T') + std::string(20, ' '));
    EXPECT_EQ(screen_text(5), " Label:  " + std::string(22, 'L') + std::string(49, ' '));
    EXPECT_EQ(screen_text(6, 1, 10), " Discs:  2");
}

} // namespace
