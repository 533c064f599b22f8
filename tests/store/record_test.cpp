// The record table: new blocks, removal and the record block.
#include "store/record.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Records : public ::testing::Test {
protected:
    void SetUp() override { reset_program(); }
};

std::vector<std::string> artists()
{
    std::vector<std::string> names;
    for (int slot = 0; slot < record_count; ++slot)
        names.emplace_back(field_text(record_table[slot]->artist));
    return names;
}

TEST_F(Records, NewBlocksAreCleared)
{
    CdRecord* block = new_record_block();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < RECORD_SIZE; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    release_record_block(block);
}

TEST_F(Records, RemoveClosesTheGap)
{
    const struct {
        std::uint16_t index;
        std::vector<std::string> left;
    } cases[] = {{0, {"b", "c"}}, {1, {"a", "c"}}, {2, {"a", "b"}}};
    for (const auto& c : cases) {
        reset_program();
        for (const char* name : {"a", "b", "c"})
            add_test_record(name);
        CdRecord* last = record_table[2];
        remove_record(c.index);
        EXPECT_EQ(record_count, 2);
        EXPECT_EQ(artists(), c.left);
        EXPECT_TRUE(library_changed);
        if (c.index != 2) {
            EXPECT_EQ(record_table[1], last) << "references move, records are not copied";
        }
    }
}

TEST_F(Records, RecordBlock)
{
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
        expected.resize(61, ' ');
        EXPECT_EQ(screen_text(9 + i, 10, 70), expected) << i;
    }
    EXPECT_EQ(console_screen().cursor_column, 10);
    EXPECT_EQ(console_screen().cursor_line, 15);
}

TEST_F(Records, RecordBlockStopsAtTheFieldsEnd)
{
    // A record from a file written elsewhere: no zero byte in any text.
    CdRecord* record = new_record_block();
    std::memset(record->artist, 'A', sizeof record->artist);
    std::memset(record->title, 'T', sizeof record->title);
    std::memset(record->label, 'L', sizeof record->label);
    record->discs = 2;
    record_table[record_count++] = record;
    open_panel(1, 1, 80, 25, COLOR_FORM);
    show_record(0);
    EXPECT_EQ(screen_text(3), " Artist: " + std::string(51, 'A') + std::string(20, ' '));
    EXPECT_EQ(screen_text(4), " Title:  " + std::string(51, 'T') + std::string(20, ' '));
    EXPECT_EQ(screen_text(5), " Label:  " + std::string(22, 'L') + std::string(49, ' '));
    EXPECT_EQ(screen_text(6, 1, 10), " Discs:  2");
}

TEST(FieldText, EndsAtZeroOrFieldEnd)
{
    char full[4] = {'a', 'b', 'c', 'd'};
    char short_text[4] = {'a', 0, 'c', 'd'};
    EXPECT_EQ(field_text(full), "abcd");
    EXPECT_EQ(field_text(short_text), "a");
}

} // namespace
