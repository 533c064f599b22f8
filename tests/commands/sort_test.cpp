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

// The exchange sort as written out for the user, over the keys spelt out:
// slot i against every later slot, exchanged when the later one sorts
// strictly first.
std::vector<CdRecord*> sorted_by_plain_exchanges(bool& exchanged)
{
    std::vector<std::string> keys;
    std::vector<CdRecord*> slots(record_table, record_table + record_count);
    for (CdRecord* record : slots)
        keys.push_back(key_of(*record));
    std::vector<std::size_t> key_in(slots.size()); // the key of the record in each slot
    for (std::size_t slot = 0; slot < slots.size(); ++slot)
        key_in[slot] = slot;
    exchanged = false;
    for (std::size_t i = 0; i + 1 < slots.size(); ++i)
        for (std::size_t j = i + 1; j < slots.size(); ++j)
            if (keys[key_in[i]] > keys[key_in[j]]) {
                std::swap(slots[i], slots[j]);
                std::swap(key_in[i], key_in[j]);
                exchanged = true;
            }
    return slots;
}

// Sort ranks the records first and then compares ranks; whatever the keys,
// it must leave every record where the plain exchanges leave it, records of
// equal keys included (they tell the exchanges apart).
TEST_F(Sort, RankedSortMakesThePlainExchanges)
{
    const struct {
        const char* name;
        std::vector<std::string> texts; // artists and titles are drawn from these
        int records;
        bool full_fields; // some fields fill all their bytes, without a zero byte
        // clang-format off
    } cases[] = {
        {"two", {"a", "B"}, 2, false},
        {"equal keys, case aside", {"tide", "TIDE", "Tide", "tIDE"}, 40, false},
        {"few keys, many equal", {"", " ", "a", "A", "ab", "aB", "_", "z", "9"}, 300, false},
        {"bytes of 128 and more", {"\x80", "\x82t", "\xE9", "\xFF", "e", "E", "\x82T"}, 130, false},
        {"fields without their zero byte", {"M", "m", "MN", "Mn"}, 65, true},
        {"every key different", {}, 129, false},
        {"a full table of few keys", {"x", "X", "y", "\x9A", ""}, MAX_RECORDS, true},
        // clang-format on
    };
    for (const auto& c : cases) {
        reset_program();
        std::mt19937 random(unsigned(c.records));
        auto pick = [&] { return c.texts[random() % c.texts.size()]; };
        for (int n = 0; n < c.records; ++n) {
            std::string label = std::to_string(n); // tells records of equal keys apart
            if (c.texts.empty())
                add_test_record(std::to_string(random()), "", label);
            else
                add_test_record(pick(), pick(), label);
            CdRecord& record = *record_table[record_count - 1];
            if (c.full_fields && random() % 3 == 0) {
                // the whole field one letter, its last byte another
                std::memset(record.artist, 'M', sizeof record.artist);
                record.artist[sizeof record.artist - 1] = "Mmn"[random() % 3];
                if (random() % 2)
                    std::memset(record.title, 'T', sizeof record.title);
            }
        }
        bool exchanged = false;
        std::vector<CdRecord*> expected = sorted_by_plain_exchanges(exchanged);
        sort_library();
        std::vector<CdRecord*> order(record_table, record_table + record_count);
        EXPECT_EQ(order, expected) << c.name;
        EXPECT_EQ(library_changed, exchanged) << c.name;
    }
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
