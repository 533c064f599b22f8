// Record blocks that cannot be had: Add declines the entry, Read makes its
// out-of-memory stop; and no block is ever left behind.
#include "commands/commands.h"
#include "fault/failing_new.h"
#include "store/library_file.h"
#include "support/screen_picture.h"
#include "support/temp_directory.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// Makes record blocks run out at a chosen count and compares how many are made and still live
// around Add and Read. Most tests take a reading of the counters, run one command on scripted
// keys, and check the difference, so blocks held beforehand do not matter. The block limit, the
// library and the scripted keys are shared program state, which is why the tables call
// reset_program before each case. The stop that ends the process runs in a forked child, which
// hands its screen and its message back to the test through files.
class Allocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program();
        set_library_file_name();
        // -1 lifts the limit; a count of 0 or more lets that many further blocks be made before
        // one fails.
        fail_record_blocks_after(-1);
    }
    // Runs even when an ASSERT has left the test early, so a limit set there cannot reach the next
    // test.
    void TearDown() override { fail_record_blocks_after(-1); }
    // Each test gets a fresh fixture and so its own directory, but the cases of one table share it
    // and overwrite each other's files.
    TempDirectory directory;
};

TEST_F(Allocation, AddDeclinesAnEntryItCannotAllocate)
{
    add_test_record("kept");
    // This has to follow add_test_record, which needs a block of its own; from here the very next
    // one fails.
    fail_record_blocks_after(0);
    // The space answers the dialog's pause. The x must still be unread afterwards, which shows
    // that Add returned instead of offering another form.
    script_keys(" x");
    add_records();
    EXPECT_EQ(record_count, 1);
    EXPECT_EQ(keys_left(), 1u);
    ASSERT_EQ(presented_screens().size(), 1u);
    EXPECT_TRUE(dialog_is(presented_screens()[0], blank_screen(),
                          {"not enough memory",
                           18,
                           11,
                           62,
                           15,
                           {"", " ERROR:  Not enough memory for a new record.", "",
                            " Press any key to continue...", ""},
                           30,
                           4}));
}

TEST_F(Allocation, AddLeavesNoBlockBehind)
{
    // `saved` counts the entries answered with s or S. In the third case three entries are
    // answered s, a and S, so two records stay and the aborted one's block must be gone.
    const struct {
        const char* name;
        const char* keys;
        int saved;
        // clang-format off
    } cases[] = {
        {"QUIT on the first form", "QUIT\r", 0},
        {"Abort, then QUIT", "a\rb\rc\r1\raQUIT\r", 0},
        {"Save, Abort, Save, then QUIT", "a\r\r\r\rsb\r\r\r\rac\r\r\r\rSQUIT\r", 2},
        {"keys end in the middle of an entry", "a\r\r\r\rsb\rtitle", 1},
        {"keys end at the prompt", "a\r\r\r\rx", 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program();
        long live = record_blocks_live();
        script_keys(c.keys);
        // The last two scripts stop without typing QUIT, so Add is cut short when the keys end,
        // with an entry still unsaved.
        run_until_keys_end(add_records);
        EXPECT_EQ(record_count, c.saved);
        // The block behind an unfinished, aborted or QUIT form would show here as one more than
        // `saved`.
        EXPECT_EQ(record_blocks_live() - live, c.saved);
    }
}

TEST_F(Allocation, ReadAllocatesOneBlockPerReadAndKeepsOnlyRecords)
{
    // A block is made before each read, and given up if no whole record fills it. Three records
    // and 50 bytes take four blocks: three are kept, and the fourth, part-filled, is released. At
    // 4096 records the library is full, so reading stops without asking for another block.
    const struct {
        const char* name;
        std::string bytes;
        long records, blocks_made;
        // clang-format off
    } cases[] = {
        {"3 records and 50 bytes", patterned_records(3) + std::string(50, 'x'), 3, 4},
        {"exactly 3 records: one more block finds the end", patterned_records(3), 3, 4},
        {"an empty file", "", 0, 1},
        {"exactly 4096 records: no block past the last slot", patterned_records(4096), 4096, 4096},
        {"4097 records", patterned_records(4097), 4096, 4096},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program();
        write_file(LIBRARY_FILE_NAME, c.bytes);
        long live = record_blocks_live();
        // Blocks made and blocks live are counted apart, because one that is made and then
        // released leaves the live count as it was.
        long made = record_blocks_made();
        read_library();
        EXPECT_EQ(record_count, c.records);
        EXPECT_EQ(record_blocks_made() - made, c.blocks_made);
        EXPECT_EQ(record_blocks_live() - live, c.records);
    }
}

TEST_F(Allocation, ReadThatReplacesTheLibraryReleasesTheOldOne)
{
    add_raw_records(patterned_records(5));
    // The second argument picks a different pattern, so the bytes compared below can only have
    // come from the file.
    write_file(LIBRARY_FILE_NAME, patterned_records(2, 1));
    long live = record_blocks_live();
    script_keys("y");
    read_library();
    EXPECT_EQ(library_bytes(), patterned_records(2, 1));
    // Five old blocks go and two new ones stay, a change of -3; the extra block that found the end
    // of the file must be released too.
    EXPECT_EQ(record_blocks_live() - live, 2 - 5);

    // A Read that fails keeps the old library and no new block.
    std::filesystem::remove(LIBRARY_FILE_NAME);
    // A directory under the library's name cannot be read as a file, whatever the user's
    // permissions, so this Read fails even for root.
    std::filesystem::create_directory(LIBRARY_FILE_NAME);
    live = record_blocks_live();
    // The y agrees to replace the library still in memory, and the space answers the pause of the
    // error dialog.
    script_keys("y ");
    read_library();
    EXPECT_EQ(record_blocks_live(), live);
    EXPECT_EQ(library_bytes(), patterned_records(2, 1));
}

// Kept by the out-of-memory stop's process as it ends, for the test to read:
// the screen as it stood, then whether the terminal was still held.
void keep_the_screen()
{
    std::FILE* out = std::fopen("screen.bin", "wb");
    // The raw bytes of the structure are enough, since the test that copies them back is the same
    // program with the same layout.
    std::fwrite(&console_screen(), sizeof(Screen), 1, out);
    // Written last, so the test finds this flag as the final byte of the file.
    std::fputc(terminal_running(), out);
    std::fclose(out);
}

// The out-of-memory message in its panel on a black screen.
constexpr std::string_view OUT_OF_MEMORY_TEXT = R"(




                 ERROR: Your computer does not contain enough
                      free memory to load the Velmora file.  To
                 load the file, you        will have to remove
                some TSR programs        and try again or add m
                ore memory (up        to 640k).
















)";
// One character stands for each cell of the 25 rows; the D block is the panel, rows 4 to 11,
// starting at column 17.
constexpr std::string_view OUT_OF_MEMORY_COLOURS = R"(
................................................................................
................................................................................
................................................................................
................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.................
................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.................
................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.................
................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.................
................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.................
................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.................
................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.................
................DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
)";

// Reads the library file with the blocks running out, in a process of its
// own that must end with status 1.
void read_until_memory_runs_out(long blocks, const char* keys)
{
    // In this style the child is a plain fork, so it also starts with the records the test has
    // already put in memory, and nothing it does to them reaches the parent.
    GTEST_FLAG_SET(death_test_style, "fast"); // the child keeps this directory
    // The exit handler is registered inside the child, so the test program's own exit does not
    // write a screen. Standard error goes to a file for an exact comparison later, which is why
    // the pattern here is empty and matches anything. The limit is set just before the Read; if
    // the Read returned instead of ending the process, the check would fail.
    EXPECT_EXIT(
        {
            if (!std::freopen("stderr.txt", "w", stderr))
                std::_Exit(2); // not the status looked for
            std::atexit(keep_the_screen);
            script_keys(keys);
            fail_record_blocks_after(blocks);
            read_library();
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(Allocation, OutOfMemoryStop)
{
    // `blocks` is how many the Read may have before one fails. With 5 records on disk and 2
    // blocks, the third record has none; with 3 and 3, all the records fit but the fourth block,
    // needed to find the end, is refused.
    const struct {
        const char* name;
        int records_on_disk, library_records;
        long blocks;
        // clang-format off
    } cases[] = {
        {"memory runs out half-way", 5, 0, 2},
        {"no block for the read that finds the end of the file", 3, 0, 3},
        {"memory runs out while the old library is still held", 4, 2, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program();
        write_file(LIBRARY_FILE_NAME, patterned_records(c.records_on_disk));
        // These blocks are made in the parent before the child sets its limit, so they do not use
        // up the case's allowance.
        add_raw_records(patterned_records(c.library_records, 7));
        // Read asks before replacing only when the library holds records, so a y is scripted only
        // for that case.
        read_until_memory_runs_out(c.blocks, c.library_records ? "y" : "");

        // The message stands in its panel on a black screen, the cursor where
        // it ended, and the terminal was given back.
        std::string kept = file_bytes("screen.bin");
        // Must stop the case on a mismatch, because the copy below takes sizeof(Screen) bytes
        // without checking and the flag is read from the byte after them.
        ASSERT_EQ(kept.size(), sizeof(Screen) + 1);
        Screen screen;
        std::memcpy(&screen, kept.data(), sizeof screen);
        EXPECT_TRUE(screen_is(screen, OUT_OF_MEMORY_TEXT, OUT_OF_MEMORY_COLOURS));
        // Positions count from 1: the message's last row starts at column 17 and is 31 characters
        // long, so it ends at column 47 and leaves the cursor at 48.
        EXPECT_EQ(screen.cursor_column, 48);
        EXPECT_EQ(screen.cursor_line, 9);
        EXPECT_EQ(kept.back(), 0) << "the terminal is given back";

        // On the shell, the message in plain lines.
        EXPECT_EQ(file_bytes("stderr.txt"),
                  "ERROR: Your computer does not contain enough\n"
                  "free memory to load the Velmora file.  To load the file, you\n"
                  "will have to remove some TSR programs\n"
                  "and try again or add more memory (up\n"
                  "to 640k).\n");
        // The file is untouched.
        EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), patterned_records(c.records_on_disk));
    }
}

} // namespace
