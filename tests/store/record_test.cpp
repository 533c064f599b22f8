// The record table: new blocks and removal.
#include "store/record.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The record table, its count and the changed flag are globals that outlive a test, so each test
// here starts by resetting them.
class Records : public ::testing::Test {
protected:
    void SetUp() override { reset_program(); }
};

// Walks just the slots below record_count, so one comparison checks the order and the number of
// records left.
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
    // The block was never put in record_table, so the test has to release it itself.
    release_record_block(block);
}

TEST_F(Records, RemoveClosesTheGap)
{
    const struct {
        std::uint16_t index;
        std::vector<std::string> left;
    } cases[] = {{0, {"b", "c"}}, {1, {"a", "c"}}, {2, {"a", "b"}}};
    for (const auto& c : cases) {
        // Without this reset the records left by the case before would stay in front, and
        // library_changed would still be set.
        reset_program();
        for (const char* name : {"a", "b", "c"})
            add_test_record(name);
        // Taken before the removal: with index 0 or 1 this same pointer must move from slot 2 to
        // slot 1. With index 2 it is the record removed, so it is not looked at again.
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

TEST(FieldText, EndsAtZeroOrFieldEnd)
{
    char full[4] = {'a', 'b', 'c', 'd'};
    // The letters after the zero show that reading stops there; the array above has no zero, so
    // its length ends the text.
    char short_text[4] = {'a', 0, 'c', 'd'};
    EXPECT_EQ(field_text(full), "abcd");
    EXPECT_EQ(field_text(short_text), "a");
}

} // namespace
