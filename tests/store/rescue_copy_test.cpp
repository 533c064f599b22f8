// The rescue copy: the changed library in a file of its own beside the
// library file, never over it nor over an earlier copy.
#include "store/library_file.h"
#include "store/record.h"
#include "support/temp_directory.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class RescueCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program();
        set_library_file_name();
    }
    TempDirectory directory;
};

TEST_F(RescueCopy, HoldsTheChangedLibrary)
{
    write_file(LIBRARY_FILE_NAME, patterned_records(4, 8));
    add_raw_records(patterned_records(3));

    write_rescue_copy(); // nothing changed since the last Read or Write
    EXPECT_FALSE(fs::exists(RESCUE_FILE_NAME));

    library_changed = true;
    write_rescue_copy();
    EXPECT_EQ(file_bytes(RESCUE_FILE_NAME), patterned_records(3));
    EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), patterned_records(4, 8));
    EXPECT_EQ(directory_listing(), (std::vector<std::string>{LIBRARY_FILE_NAME, RESCUE_FILE_NAME}));

    // Renamed to the library file's name, it reads back as the library.
    fs::rename(RESCUE_FILE_NAME, LIBRARY_FILE_NAME);
    LibraryFileRead read = read_library_file(LIBRARY_FILE_NAME);
    ASSERT_EQ(read.outcome, LibraryFileRead::read);
    take_library_read(read);
    EXPECT_EQ(library_bytes(), patterned_records(3));
}

TEST_F(RescueCopy, NeverGoesOverTheLibraryFile)
{
    write_file(LIBRARY_FILE_NAME, patterned_records(4, 8));
    fs::create_symlink(LIBRARY_FILE_NAME, RESCUE_FILE_NAME);
    add_raw_records(patterned_records(2));
    library_changed = true;
    write_rescue_copy();
    EXPECT_TRUE(fs::is_symlink(RESCUE_FILE_NAME)); // a name taken: the next one is used
    EXPECT_EQ(file_bytes("QUILO200.SA1"), patterned_records(2));
    EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), patterned_records(4, 8));
}

// Hangup after hangup, each with other unsaved records: every copy is kept,
// each under a name of its own, each what Write would have written then.
TEST_F(RescueCopy, CopiesInARowAreAllKept)
{
    const std::vector<std::string> names = {RESCUE_FILE_NAME, "QUILO200.SA1", "QUILO200.SA2"};
    auto sorted = [](std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    for (std::size_t copies = 2; copies <= 3; ++copies) {
        SCOPED_TRACE(std::to_string(copies) + " copies");
        for (const std::string& name : directory_listing())
            fs::remove(name);
        std::vector<std::string> written;
        for (std::size_t run = 0; run < copies; ++run) {
            reset_program();
            add_raw_records(patterned_records(int(run) + 2, int(run) + 20));
            library_changed = true;
            written.push_back(library_bytes());
            ::testing::internal::CaptureStderr();
            write_rescue_copy();
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find("saved in " + names[run] + "\n"), std::string::npos) << said;
        }
        EXPECT_EQ(directory_listing(), sorted({names.begin(), names.begin() + long(copies)}));
        for (std::size_t run = 0; run < copies; ++run)
            EXPECT_EQ(file_bytes(names[run]), written[run]) << names[run];
    }
}

// Names of the series that something has already (an earlier copy, a
// link, even one that points nowhere): the copy takes the first that
// nothing has, and leaves the others as they were; with every name taken
// it is not saved, and says so.
TEST_F(RescueCopy, PassesOverTakenNames)
{
    const struct {
        const char* name;
        int taken;          // QUILO200.SAV, then QUILO200.SA1 and on, this many
        bool dangling_link; // the first name taken by a link to nowhere
        const char* said;
        const char* saved_in; // nullptr: not saved
        // clang-format off
    } cases[] = {
        {.name = "every name but the last", .taken = 9, .dangling_link = false,
         .said = "saved in QUILO200.SA9\n", .saved_in = "QUILO200.SA9"},
        {.name = "every name", .taken = 10, .dangling_link = false,
         .said = "could not be saved: QUILO200.SAV to QUILO200.SA9 are all taken", .saved_in = nullptr},
        {.name = "a link to nowhere at the first", .taken = 1, .dangling_link = true,
         .said = "saved in QUILO200.SA1\n", .saved_in = "QUILO200.SA1"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program();
        for (const std::string& name : directory_listing())
            fs::remove(name);
        std::vector<std::string> taken;
        for (int number = 0; number < c.taken; ++number)
            taken.push_back(number == 0 ? std::string(RESCUE_FILE_NAME)
                                        : "QUILO200.SA" + std::to_string(number));
        for (const std::string& name : taken)
            write_file(name, "earlier");
        if (c.dangling_link) {
            fs::remove(taken[0]);
            fs::create_symlink("nowhere", taken[0]);
        }
        add_raw_records(patterned_records(2));
        library_changed = true;
        ::testing::internal::CaptureStderr();
        write_rescue_copy();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (c.saved_in) {
            EXPECT_EQ(file_bytes(c.saved_in), patterned_records(2));
        }
        for (std::size_t at = c.dangling_link ? 1 : 0; at < taken.size(); ++at)
            EXPECT_EQ(file_bytes(taken[at]), "earlier") << taken[at];
        if (c.dangling_link) {
            EXPECT_EQ(fs::read_symlink(taken[0]), "nowhere");
            EXPECT_FALSE(fs::exists("nowhere"));
        }
        EXPECT_EQ(directory_listing().size(), taken.size() + (c.saved_in ? 1 : 0));
    }
}

TEST_F(RescueCopy, NoneOfAnEmptyLibrary)
{
    library_changed = true; // every record deleted
    write_rescue_copy();
    EXPECT_TRUE(directory_listing().empty());
}

} // namespace
