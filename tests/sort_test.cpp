// Sort through the scripted terminal: the order, the exchanges, the progress line.
#include "commands/commands.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

class Sort : public ::testing::Test {
protected:
    void SetUp() override { reset_program(); }
};

std::string artist_of(int slot)
{
    return std::string(field_text(record_table[slot]->artist));
}

std::string label_of(int slot)
{
    return std::string(field_text(record_table[slot]->label));
}

// The progress panel, (22,12)-(58,14): its middle line from column 2.
std::string progress_line()
{
    return screen_text(13, 23, 58);
}

TEST_F(Sort, OrderOfKeys)
{
    const struct {
        const char *first_artist, *first_title, *second_artist, *second_title;
        // clang-format off
    } cases[] = {
        // Equal artists, whatever their case: the titles decide, a folded to A.
        {"NIGHT HARBOUR", "after the rain", "Night Harbour", "Blue Orchard"},
        {"Night Harbour", "after the rain", "NIGHT HARBOUR", "Blue Orchard"},
        {"Tide", "", "Tide Pool", ""},
        {"Z", "", "_", ""},
        {"z", "", "_", ""},
        {"Zz", "", "z_", ""},
        {"9 Lives", "", "A", ""},
        {" Zebra", "", "a", ""},
        {"", "", " ", ""},
        // Bytes above 127 after every letter, and among themselves by value.
        {"z", "", "\x82t\x82", ""},
        {"a", "", "\xE1", ""},
        {"\x01", "", "\xFF", ""},
        {"\x81", "", "\x9A", ""},
        {"Same", "b", "Same", "\x81"},
    };
    // clang-format on
    for (const auto& c : cases) {
        for (bool given_in_order : {true, false}) {
            reset_program();
            if (given_in_order) {
                add_test_record(c.first_artist, c.first_title, "first");
                add_test_record(c.second_artist, c.second_title, "second");
            } else {
                add_test_record(c.second_artist, c.second_title, "second");
                add_test_record(c.first_artist, c.first_title, "first");
            }
            sort_library();
            EXPECT_EQ(label_of(0), "first") << c.first_artist << " / " << c.second_artist;
            EXPECT_EQ(label_of(1), "second") << c.first_artist << " / " << c.second_artist;
            EXPECT_EQ(library_changed, !given_in_order);
        }
    }
}

TEST_F(Sort, EqualKeysEndInTheOrderTheExchangesLeave)
{
    // Artists given, labels before and after. Slot i is exchanged with every
    // later record that sorts first, not once a pass with the least of them,
    // which would leave B1 and B2 of the second case in their order.
    const struct {
        std::vector<std::pair<const char*, const char*>> records;
        std::vector<std::string> labels_after;
        // clang-format off
    } cases[] = {
        {{{"P", "X"}, {"p", "Y"}, {"K", "Z"}}, {"Z", "Y", "X"}},
        {{{"C", "C"}, {"B", "B1"}, {"b", "B2"}, {"A", "A"}}, {"A", "B2", "B1", "C"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        reset_program();
        for (const auto& [artist, label] : c.records)
            add_test_record(artist, "Album", label);
        sort_library();
        std::vector<std::string> labels;
        for (int slot = 0; slot < record_count; ++slot)
            labels.push_back(label_of(slot));
        EXPECT_EQ(labels, c.labels_after) << c.labels_after.front();
    }
}

// A record from a file written elsewhere may fill its fields without a zero
// byte; the comparison must stop at the field's end, not run on into the
// label that follows.
TEST_F(Sort, FieldsWithoutZeroByteEndAtTheirEdge)
{
    add_test_record("", "", "Z");
    add_test_record("", "", "A");
    for (int slot : {0, 1}) {
        std::memset(record_table[slot]->artist, 'M', sizeof record_table[slot]->artist);
        std::memset(record_table[slot]->title, 'T', sizeof record_table[slot]->title);
    }
    sort_library();
    EXPECT_EQ(label_of(0), "Z");
    EXPECT_FALSE(library_changed);
}

TEST_F(Sort, NothingToOrderShowsAnEmptyPanel)
{
    for (int records : {0, 1}) {
        reset_program();
        for (int i = 0; i < records; ++i)
            add_test_record("Only");
        sort_library();
        EXPECT_EQ(progress_line(), padded("", 36)) << records;
        for (int column = 22; column <= 58; ++column)
            for (int line = 12; line <= 14; ++line)
                ASSERT_EQ(attr_at(column, line), COLOR_DIALOG) << column << "," << line;
        EXPECT_EQ(record_count, records);
        EXPECT_FALSE(library_changed);
    }
}

TEST_F(Sort, TwoRecordsOneProgressLine)
{
    add_test_record("Zeta");
    add_test_record("Alpha");
    sort_library();
    EXPECT_EQ(progress_line(), padded("Sorting record number 1 of 2", 36));
    EXPECT_EQ(artist_of(0), "Alpha");
    EXPECT_EQ(artist_of(1), "Zeta");
}

TEST_F(Sort, SortedLibraryKeepsEveryNumber)
{
    const char* artists[] = {"",     " Lead",     "4 Seasons", "abba",   "ABBA", "Bach",
                             "Tide", "tide pool", "Zz Top",    "_under", "\x80", "\xFF"};
    std::vector<CdRecord*> before;
    for (const char* artist : artists) {
        add_test_record(artist, "Same title");
        before.push_back(record_table[record_count - 1]);
    }
    sort_library();
    for (std::size_t slot = 0; slot < before.size(); ++slot)
        EXPECT_EQ(record_table[slot], before[slot]) << slot;
    EXPECT_FALSE(library_changed);
    EXPECT_EQ(progress_line(), padded("Sorting record number 11 of 12", 36));
}

// The sort key spelt out: artist and title, a to z made capitals, each
// ended by a zero byte, which sorts before every other byte.
std::string key_of(const CdRecord& record)
{
    std::string key;
    for (auto field : {field_text(record.artist), field_text(record.title)}) {
        for (char c : field)
            key += c >= 'a' && c <= 'z' ? char(c - 32) : c;
        key += '\0';
    }
    return key;
}

TEST_F(Sort, FullTableEndsInOrder)
{
    std::mt19937 random(4096);
    auto text = [&](int length) {
        std::string made;
        for (int i = 0; i < length; ++i)
            made += "aAbB _9\x82z"[random() % 10];
        return made;
    };
    while (record_count < MAX_RECORDS)
        add_test_record(text(int(random() % 4)), text(int(random() % 3)));
    sort_library();
    for (int slot = 1; slot < MAX_RECORDS; ++slot) {
        // std::string compares its bytes as unsigned, as the sort does.
        ASSERT_LE(key_of(*record_table[slot - 1]), key_of(*record_table[slot])) << slot;
    }
    EXPECT_EQ(progress_line(), padded("Sorting record number 4095 of 4096", 36));
}

} // namespace
