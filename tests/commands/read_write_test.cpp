// Read and Write through the scripted terminal, each test in a directory of its own.
#include "commands/commands.h"
#include "store/library_file.h"
#include "support/screen_picture.h"
#include "support/temp_directory.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class LibraryFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program();
        set_library_file_name();
    }
    TempDirectory directory;
};

// A library that holds what a file written elsewhere may hold: reserved
// bytes that are not 0, bytes after the zero bytes, texts that fill their
// fields without one, and the largest number of discs.
std::string awkward_records()
{
    std::string bytes = patterned_records(5);
    CdRecord record{};
    record.reserved = 0xBEEF;
    std::memset(record.artist, 'A', sizeof record.artist);
    std::memset(record.title, 'T', sizeof record.title);
    std::memset(record.label, 'L', sizeof record.label);
    record.discs = 65535;
    bytes.append(reinterpret_cast<const char*>(&record), RECORD_SIZE);
    return bytes;
}

TEST_F(LibraryFile, WriteThenReadGivesBackTheLibraryByteForByte)
{
    add_raw_records(awkward_records());
    add_test_record("Last", "Of", "All", 3);
    const std::string written = library_bytes();
    library_changed = true;

    script_keys(""); // no file yet: no question
    write_library();
    EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), written);
    EXPECT_FALSE(library_changed);
    EXPECT_TRUE(presented_screens().empty());
    EXPECT_EQ(directory_listing(), std::vector<std::string>{LIBRARY_FILE_NAME});

    release_all();
    library_changed = true;
    read_library();
    EXPECT_EQ(record_count, 7);
    EXPECT_EQ(library_bytes(), written);
    EXPECT_FALSE(library_changed);
    EXPECT_EQ(field_text(record_table[6]->artist), "Last");
}

TEST_F(LibraryFile, WriteReplacesALongerFileWhole)
{
    write_file(LIBRARY_FILE_NAME, patterned_records(40, 9));
    add_raw_records(patterned_records(2));
    script_keys("y");
    write_library();
    EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), patterned_records(2));
    EXPECT_EQ(directory_listing(), std::vector<std::string>{LIBRARY_FILE_NAME});
}

// `menu` is the menu as it waited for the command key, which then stood
// echoed behind its prompt.
void expect_dialog(const Screen& shown, Screen menu, unsigned char key, const DialogLook& d)
{
    menu.cells[menu.cursor_line - 1][menu.cursor_column - 1] = Cell{key, COLOR_FORM};
    EXPECT_TRUE(dialog_is(shown, menu, d));
}

TEST_F(LibraryFile, EachDialogOverTheMenu)
{
    const std::string pause = " Press any key to continue...";
    const struct {
        DialogLook look;
        int records;
        bool file_present;
        const char* keys; // from the menu; the dialog is the second screen shown
        // clang-format off
    } cases[] = {
        {{"nothing to write", 25, 11, 55, 15,
          {"", " There are no records to write.", "", "", pause}, 30, 5},
         0, false, "w q"},
        {{"overwrite the file", 24, 12, 56, 14, {"", " Overwrite file on disk (y/n)? ", ""}, 32, 2},
         1, true, "wnq"},
        {{"overwrite the library", 23, 12, 57, 14, {"", " Overwrite file in memory (y/n)? ", ""}, 34, 2},
         1, true, "rnq"},
        {{"cannot read", 22, 11, 58, 15, {"", " ERROR: Can't open the file to read.", "", pause, ""}, 30, 4},
         0, false, "r q"},
    };
    // clang-format on
    for (const auto& c : cases) {
        reset_program();
        fs::remove(LIBRARY_FILE_NAME);
        if (c.file_present)
            write_file(LIBRARY_FILE_NAME, patterned_records(1, 5));
        for (int i = 0; i < c.records; ++i)
            add_test_record("kept");
        script_keys(c.keys);
        main_menu();
        ASSERT_EQ(presented_screens().size(), 3u) << c.look.name;
        expect_dialog(presented_screens()[1], presented_screens()[0], c.keys[0], c.look);
        EXPECT_EQ(record_count, c.records);
        EXPECT_EQ(fs::exists(LIBRARY_FILE_NAME), c.file_present) << c.look.name;
    }
}

// Another QUILO or quilo-convert wrote the library file since this run
// read or wrote it: W warns before it asks. A file this run never read or
// wrote, or one that stayed as it was, gets the usual question.
TEST_F(LibraryFile, WriteWarnsOfAFileChangedOnDisk)
{
    const DialogLook warning{"the file changed on disk",
                             20,
                             11,
                             60,
                             15,
                             {"", " WARNING:  The file on disk has changed",
                              " since it was last read or written.", "",
                              " Overwrite file on disk (y/n)? "},
                             32,
                             5};
    const DialogLook question{
        "overwrite the file", 24, 12, 56, 14, {"", " Overwrite file on disk (y/n)? ", ""}, 32, 2};
    auto replaced_by_rename = [] {
        write_file("OTHER.DAT", patterned_records(3, 8));
        fs::rename("OTHER.DAT", LIBRARY_FILE_NAME);
    };
    const struct {
        const char* name;
        const char* first; // "r" to read the file first, "w" to write it, "" for neither
        void (*meanwhile)();
        const DialogLook* asked; // nullptr: no question, the file is made
        // clang-format off
    } cases[] = {
        {"read, then written over in place", "r", [] { write_file(LIBRARY_FILE_NAME, patterned_records(3, 9)); }, &warning},
        {"read, then the same size in place", "r",
         [] { std::string same = patterned_records(3, 8); same[5] ^= 1; write_file(LIBRARY_FILE_NAME, same); }, &warning},
        {"read, then replaced by a rename", "r", replaced_by_rename, &warning},
        {"written, then replaced by a rename", "w", replaced_by_rename, &warning},
        {"read, and left as it was", "r", [] {}, &question},
        {"written, and left as it was", "w", [] {}, &question},
        {"never read nor written", "", [] { write_file(LIBRARY_FILE_NAME, patterned_records(3, 9)); }, &question},
        {"read, then removed", "r", [] { fs::remove(LIBRARY_FILE_NAME); }, nullptr},
    };
    // clang-format on
    for (const auto& c : cases)
        for (const char* answer : {"n", "y"}) {
            SCOPED_TRACE(std::string(c.name) + ", answered " + answer);
            reset_program();
            write_file(LIBRARY_FILE_NAME, patterned_records(3, 8));
            if (c.first == std::string("r"))
                read_library();
            add_raw_records(patterned_records(1, 4));
            if (c.first == std::string("w")) {
                script_keys("y");
                write_library();
            }
            usleep(10000); // a later modification time, where the file keeps its inode
            c.meanwhile();
            const std::string on_disk =
                fs::exists(LIBRARY_FILE_NAME) ? file_bytes(LIBRARY_FILE_NAME) : "";
            add_raw_records(patterned_records(1, 5));
            library_changed = true;
            const std::string in_memory = library_bytes();

            reset_terminal();
            script_keys(std::string("w") + (c.asked ? answer : "") + "q");
            main_menu();
            EXPECT_EQ(keys_left(), 0u);
            if (c.asked) {
                ASSERT_EQ(presented_screens().size(), 3u);
                expect_dialog(presented_screens()[1], presented_screens()[0], 'w', *c.asked);
            } else {
                ASSERT_EQ(presented_screens().size(), 2u); // the menu, and the menu again
            }
            const bool written = !c.asked || answer == std::string("y");
            EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), written ? in_memory : on_disk);
            EXPECT_EQ(library_changed, !written);
        }
}

// Another program writes the file while the question waits: the answer
// was given about a file that is gone, so the warning asks again.
TEST_F(LibraryFile, WriteAsksAgainAboutAFileWrittenWhileTheQuestionWaited)
{
    for (const char* second_answer : {"y", "n"}) {
        SCOPED_TRACE(std::string("answered y, then ") + second_answer);
        reset_program();
        write_file(LIBRARY_FILE_NAME, patterned_records(3, 8));
        read_library();
        add_raw_records(patterned_records(1, 5));
        library_changed = true;
        const std::string in_memory = library_bytes();
        static int keys_seen;
        keys_seen = 0;
        watch_keys([](Key&) {
            if (++keys_seen == 1) // the first answer: another program writes meanwhile
                write_file(LIBRARY_FILE_NAME, patterned_records(5, 9));
        });
        script_keys(std::string("y") + second_answer);
        write_library();
        watch_keys(nullptr);
        EXPECT_EQ(keys_left(), 0u);
        ASSERT_EQ(presented_screens().size(), 2u);
        EXPECT_EQ(screen_text(presented_screens()[0], 13, 24, 56),
                  padded(" Overwrite file on disk (y/n)? ", 33));
        EXPECT_EQ(screen_text(presented_screens()[1], 12, 20, 60),
                  padded(" WARNING:  The file on disk has changed", 41));
        EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME),
                  second_answer == std::string("y") ? in_memory : patterned_records(5, 9));
    }
}

// What this run wrote is the file it knows: a second W asks as usual, and
// so does a W after another program wrote it and this run read it again.
TEST_F(LibraryFile, WriteKnowsTheFileItLastReadOrWrote)
{
    add_raw_records(patterned_records(2, 1));
    write_library();
    auto asked_warning = [] {
        reset_terminal();
        script_keys("y");
        write_library();
        return screen_text(presented_screens().back(), 12, 20, 60).find("WARNING:") !=
               std::string::npos;
    };
    EXPECT_FALSE(asked_warning());
    EXPECT_FALSE(asked_warning());
    usleep(10000);
    write_file(LIBRARY_FILE_NAME, patterned_records(5, 2)); // another program's
    EXPECT_TRUE(asked_warning());
    EXPECT_FALSE(asked_warning()); // that W wrote it: it is known again
    usleep(10000);
    write_file(LIBRARY_FILE_NAME, patterned_records(5, 2));
    reset_terminal();
    script_keys("y");
    read_library();
    EXPECT_EQ(record_count, 5);
    EXPECT_FALSE(asked_warning());
}

// The lock another program (quilo-convert, another QUILO) takes on the
// library's folder: a lock of its own on the folder, held until let go.
class OtherProgramsLock {
public:
    OtherProgramsLock() : fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~OtherProgramsLock() { let_go(); }
    OtherProgramsLock(const OtherProgramsLock&) = delete;
    OtherProgramsLock& operator=(const OtherProgramsLock&) = delete;
    void let_go()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

const DialogLook LIBRARY_BUSY_LOOK{"the library is busy",
                                   19,
                                   11,
                                   61,
                                   15,
                                   {"", " Another program is writing the library.", "",
                                    " Waiting until it is done; Esc gives up.", ""},
                                   41,
                                   4};

// While another program holds the folder's lock, R and W wait, however
// long it takes (three seconds here, longer than any holder should need),
// their panel shown and nothing read or written; once it is let go they
// go on, and Esc gives up with the library in memory as it was.
TEST_F(LibraryFile, ReadAndWriteWaitForTheLockAsLongAsItIsHeld)
{
    static std::unique_ptr<OtherProgramsLock> other;
    static std::string on_disk;
    const struct {
        const char* name;
        const char* command; // from the menu, with the answer to its question
        int pauses;          // waits of a tenth of a second each while the lock is held
        bool escape;         // Esc after them; otherwise the lock is let go at the last
        bool done;           // the library read or written
        // clang-format off
    } cases[] = {
        {.name = "W, the lock let go after 3 s", .command = "wy", .pauses = 30, .escape = false, .done = true},
        {.name = "W, Esc gives up", .command = "wy", .pauses = 3, .escape = true, .done = false},
        {.name = "R, the lock let go after 1 s", .command = "ry", .pauses = 10, .escape = false, .done = true},
        {.name = "R, Esc gives up", .command = "ry", .pauses = 3, .escape = true, .done = false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program();
        on_disk = patterned_records(3, 8);
        write_file(LIBRARY_FILE_NAME, on_disk);
        add_raw_records(patterned_records(2, 5));
        library_changed = true;
        const std::string in_memory = library_bytes();
        other = std::make_unique<OtherProgramsLock>();
        script_keys(c.command);
        for (int pause = 1; pause <= c.pauses; ++pause)
            script_pause([last = pause == c.pauses && !c.escape] {
                usleep(100000);
                EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), on_disk); // nothing written meanwhile
                if (last)
                    other->let_go();
            });
        if (c.escape)
            script_keys("\x1b");
        script_keys("q");
        main_menu();
        other.reset();
        EXPECT_EQ(keys_left(), 0u);
        const auto& screens = presented_screens();
        // The menu, the question, the panel at each wait (and at Esc), the menu.
        ASSERT_EQ(screens.size(), std::size_t(c.pauses + (c.escape ? 1 : 0) + 3));
        expect_dialog(screens[2], screens[0], c.command[0], LIBRARY_BUSY_LOOK);
        const bool writes = c.command[0] == 'w';
        EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), writes && c.done ? in_memory : on_disk);
        EXPECT_EQ(library_bytes(), !writes && c.done ? on_disk : in_memory);
        EXPECT_EQ(library_changed, !c.done);
    }
}

// quilo-convert --merge wrote the file while W waited for the lock: once
// the lock is W's, the file is no longer what the user was asked about, so
// the warning asks again, and n keeps what the merge wrote.
TEST_F(LibraryFile, WriteWarnsOfAFileWrittenWhileItWaitedForTheLock)
{
    static std::unique_ptr<OtherProgramsLock> other;
    write_file(LIBRARY_FILE_NAME, patterned_records(3, 8));
    read_library();
    add_raw_records(patterned_records(1, 5));
    library_changed = true;
    other = std::make_unique<OtherProgramsLock>();
    script_keys("y");
    script_pause([] {
        usleep(10000);                                          // a later modification time
        write_file(LIBRARY_FILE_NAME, patterned_records(4, 9)); // the merge's records
        other->let_go();
    });
    script_keys("n");
    write_library();
    other.reset();
    EXPECT_EQ(keys_left(), 0u);
    ASSERT_EQ(presented_screens().size(), 3u); // the question, the wait, the warning
    EXPECT_EQ(screen_text(presented_screens()[2], 12, 20, 60),
              padded(" WARNING:  The file on disk has changed", 41));
    EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), patterned_records(4, 9));
    EXPECT_TRUE(library_changed);
}

// Beside a library file that a Write in place left torn (it was killed,
// or putting the old bytes back failed too) lies the copy of its old
// bytes: R names it before it reads. Only the writer's own copies count:
// the user's own files by like names, and copies with a second name, are
// not taken for one.
TEST_F(LibraryFile, ReadNamesACopyOfOldBytesBesideTheLibrary)
{
    const bool root = geteuid() == 0;
    const DialogLook named{
        "a copy beside the library",
        17,
        10,
        63,
        16,
        {"", " WARNING:  A Write that did not finish may", " have torn the file. Its old bytes are",
         " kept in QUILO200.DAT~Ab3x9Q.", "", " Press any key to continue...", ""},
        30,
        6};
    const struct {
        const char* name;
        const char* planted;
        void (*plant)(const char* name);
        bool named;
        bool needs_root = false;
        // clang-format off
    } cases[] = {
        {.name = "a copy a killed Write left", .planted = "QUILO200.DAT~Ab3x9Q",
         .plant = [](const char* name) { write_file(name, patterned_records(2, 1)); }, .named = true},
        {.name = "the user's own backup", .planted = "QUILO200.DAT~backup",
         .plant = [](const char* name) { write_file(name, "mine"); }, .named = false},
        {.name = "the user's own Backup, with a capital", .planted = "QUILO200.DAT~Backup",
         .plant = [](const char* name) { write_file(name, "mine"); }, .named = false},
        {.name = "a copy with a second name", .planted = "QUILO200.DAT~Ab3x9Q",
         .plant = [](const char* name) { write_file("KEPT.DAT", "kept"); fs::create_hard_link("KEPT.DAT", name); },
         .named = false},
        {.name = "a folder of the pattern", .planted = "QUILO200.DAT~Ab3x9Q",
         .plant = [](const char* name) { fs::create_directory(name); }, .named = false},
        {.name = "another user's file of the pattern", .planted = "QUILO200.DAT~Ab3x9Q",
         .plant = [](const char* name) { write_file(name, "theirs"); ASSERT_EQ(lchown(name, 65534, 65534), 0); },
         .named = false, .needs_root = true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) {
            std::cout << "skipped, as it needs root to make another user's file: " << c.name
                      << "\n";
            continue;
        }
        reset_program();
        for (const std::string& name : directory_listing())
            fs::remove_all(name);
        write_file(LIBRARY_FILE_NAME, patterned_records(3, 4));
        c.plant(c.planted);
        script_keys(c.named ? "r q" : "rq");
        main_menu();
        EXPECT_EQ(keys_left(), 0u);
        const auto& screens = presented_screens();
        ASSERT_EQ(screens.size(), c.named ? 3u : 2u);
        if (c.named)
            expect_dialog(screens[1], screens[0], 'r', named);
        EXPECT_EQ(library_bytes(), patterned_records(3, 4)); // read all the same
    }
}

TEST_F(LibraryFile, CannotWriteDialog)
{
    // A link into a directory that does not exist: no file to ask about, and
    // none can be made.
    fs::create_symlink("missing/QUILO200.DAT", LIBRARY_FILE_NAME);
    add_test_record("kept");
    library_changed = true;
    script_keys("w q");
    main_menu();
    ASSERT_EQ(presented_screens().size(), 3u);
    expect_dialog(
        presented_screens()[1], presented_screens()[0], 'w',
        {"cannot write",
         21,
         11,
         59,
         15,
         {"", " ERROR:  Can't open the file to write.", "", " Press any key to continue...", ""},
         30,
         4});
    EXPECT_TRUE(library_changed);
    EXPECT_EQ(directory_listing(), std::vector<std::string>{LIBRARY_FILE_NAME});
}

TEST_F(LibraryFile, OnlyYMeansYes)
{
    const struct {
        const char* key;
        bool yes;
    } answers[] = {{"y", true},     {"Y", true},  {"n", false}, {"N", false},   {"\r", false},
                   {"\x1b", false}, {" ", false}, {"x", false}, {"\x19", false}};
    const std::string on_disk = patterned_records(3, 1);
    const std::string in_memory = patterned_records(2, 2);
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.key);
        reset_program();
        write_file(LIBRARY_FILE_NAME, on_disk);
        add_raw_records(in_memory);
        library_changed = true;
        script_keys(answer.key);
        write_library();
        EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), answer.yes ? in_memory : on_disk);
        EXPECT_EQ(library_changed, !answer.yes);

        release_all();
        add_raw_records(in_memory);
        library_changed = true;
        write_file(LIBRARY_FILE_NAME, on_disk);
        script_keys(answer.key);
        read_library();
        EXPECT_EQ(library_bytes(), answer.yes ? on_disk : in_memory);
        EXPECT_EQ(library_changed, !answer.yes);
        EXPECT_EQ(keys_left(), 0u);
    }
}

TEST_F(LibraryFile, ReadWithAnEmptyLibraryAsksNothing)
{
    write_file(LIBRARY_FILE_NAME, patterned_records(4));
    read_library();
    EXPECT_TRUE(presented_screens().empty());
    EXPECT_EQ(library_bytes(), patterned_records(4));
}

int open_descriptors()
{
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (readdir(fds))
        ++count;
    closedir(fds);
    return count;
}

TEST_F(LibraryFile, ManyWritesAndReadsLeaveNoFileOpen)
{
    add_raw_records(patterned_records(3));
    fs::create_directory("sub");
    const int before = open_descriptors();
    for (int round = 0; round < 50; ++round) {
        script_keys("y"); // the file is there from the second round on
        write_library();
        script_keys("n");
        write_library();
        script_keys("y");
        read_library();
        script_keys("n");
        read_library();
    }
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(library_bytes(), patterned_records(3));
    // A failed Write and a failed Read close what they opened too.
    fs::remove(LIBRARY_FILE_NAME);
    fs::create_directory(LIBRARY_FILE_NAME);
    for (int round = 0; round < 20; ++round) {
        script_keys("y ");
        write_library();
        script_keys("y ");
        read_library();
    }
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(library_bytes(), patterned_records(3));
}

// The cannot-read dialog's text, as the last screen shows it.
bool cannot_read_shown()
{
    return !presented_screens().empty() && screen_text(presented_screens().back(), 12, 22, 58) ==
                                               padded(" ERROR: Can't open the file to read.", 37);
}

TEST_F(LibraryFile, ReadTakesWholeRecordsOnly)
{
    std::mt19937 random(3);
    std::string noise(1000, 0);
    for (char& byte : noise)
        byte = static_cast<char>(random());
    const struct {
        const char* name;
        std::string bytes;
        int records;
        // clang-format off
    } cases[] = {
        {"empty file", "", 0},
        {"3 records and 50 bytes", patterned_records(3) + std::string(50, 'x'), 3},
        {"exactly 4096 records", patterned_records(4096), 4096},
        {"4097 records", patterned_records(4097), 4096},
        {"texts without their zero bytes", std::string(2 * RECORD_SIZE, 'Z'), 2},
        {"random bytes", noise, 7},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program();
        write_file(LIBRARY_FILE_NAME, c.bytes);
        read_library();
        EXPECT_FALSE(cannot_read_shown());
        ASSERT_EQ(record_count, c.records);
        const std::string whole = c.bytes.substr(0, std::size_t(c.records) * RECORD_SIZE);
        EXPECT_EQ(library_bytes(), whole);
        // Written back, the records are the file's whole records, unchanged.
        fs::remove(LIBRARY_FILE_NAME);
        if (c.records > 0) {
            write_library();
            EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), whole);
        }
    }
}

TEST_F(LibraryFile, TextsWithoutZeroBytesStopAtTheirFields)
{
    write_file(LIBRARY_FILE_NAME, awkward_records());
    read_library();
    ASSERT_EQ(record_count, 6);
    open_panel(10, 1, 70, 25, COLOR_FORM);
    show_record(5);
    EXPECT_EQ(screen_text(3, 10, 70), padded(" Artist: " + std::string(51, 'A'), 61));
    EXPECT_EQ(screen_text(4, 10, 70), padded(" Title:  " + std::string(51, 'T'), 61));
    EXPECT_EQ(screen_text(5, 10, 70), padded(" Label:  " + std::string(22, 'L'), 61));
    EXPECT_EQ(screen_text(6, 10, 70), padded(" Discs:  65535", 61));
}

TEST_F(LibraryFile, ReadRefusesWhatIsNotARegularFile)
{
    const struct {
        const char* name;
        void (*make)();
        // clang-format off
    } cases[] = {
        {"a directory", [] { fs::create_directory(LIBRARY_FILE_NAME); }},
        {"a pipe with no writer", [] { ASSERT_EQ(mkfifo(LIBRARY_FILE_NAME, 0644), 0); }},
        {"a link to /dev/zero", [] { fs::create_symlink("/dev/zero", LIBRARY_FILE_NAME); }},
        {"a link to nowhere", [] { fs::create_symlink("nowhere", LIBRARY_FILE_NAME); }},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program();
        fs::remove(LIBRARY_FILE_NAME);
        c.make();
        add_raw_records(patterned_records(2));
        library_changed = true;
        script_keys("y ");
        read_library();
        EXPECT_TRUE(cannot_read_shown());
        EXPECT_EQ(library_bytes(), patterned_records(2));
        EXPECT_TRUE(library_changed);
        EXPECT_EQ(keys_left(), 0u);
    }
}

// Where Write puts a file it cannot put: the question, then the dialog, and
// whatever stood by the name stands there still.
bool cannot_write_shown()
{
    return !presented_screens().empty() && screen_text(presented_screens().back(), 12, 21, 59) ==
                                               padded(" ERROR:  Can't open the file to write.", 39);
}

TEST_F(LibraryFile, WriteRefusesWhatIsNotARegularFile)
{
    fs::create_directory("sub");
    ASSERT_EQ(mkfifo("sub/pipe", 0644), 0);
    const bool have_device = mknod("sub/zero", S_IFCHR | 0666, makedev(1, 5)) == 0;
    const struct {
        const char* name;
        void (*make)();
        fs::file_type stays;
        // clang-format off
    } cases[] = {
        {"a directory", [] { fs::create_directory(LIBRARY_FILE_NAME); }, fs::file_type::directory},
        {"a link to a pipe", [] { fs::create_symlink("sub/pipe", LIBRARY_FILE_NAME); }, fs::file_type::fifo},
        {"a link to a device", [] { fs::create_symlink("sub/zero", LIBRARY_FILE_NAME); },
         fs::file_type::character},
        {"a link that loops", [] { fs::create_symlink(LIBRARY_FILE_NAME, LIBRARY_FILE_NAME); },
         fs::file_type::symlink},
    };
    // clang-format on
    add_raw_records(patterned_records(2));
    for (const auto& c : cases) {
        if (c.stays == fs::file_type::character && !have_device)
            continue; // no device nodes may be made here
        SCOPED_TRACE(c.name);
        reset_terminal();
        fs::remove(LIBRARY_FILE_NAME);
        c.make();
        script_keys("y ");
        write_library();
        EXPECT_TRUE(cannot_write_shown());
        EXPECT_EQ(keys_left(), 0u);
        fs::path target = fs::is_symlink(LIBRARY_FILE_NAME) && c.stays != fs::file_type::symlink
                              ? fs::read_symlink(LIBRARY_FILE_NAME)
                              : fs::path(LIBRARY_FILE_NAME);
        EXPECT_EQ(fs::symlink_status(target).type(), c.stays);
        EXPECT_EQ(library_bytes(), patterned_records(2));
    }
    std::vector<std::string> expected = {"pipe"};
    if (have_device)
        expected.push_back("zero");
    EXPECT_EQ(directory_listing("sub"), expected);
}

TEST_F(LibraryFile, WriteThroughLinksReplacesTheFileTheyEndAt)
{
    fs::create_directories("music/cds");
    write_file("music/cds/library.dat", patterned_records(9, 4));
    // QUILO200.DAT -> music/shelf -> cds/library.dat, the second link relative to its own
    // directory.
    fs::create_symlink("cds/library.dat", "music/shelf");
    fs::create_symlink("music/shelf", LIBRARY_FILE_NAME);
    add_raw_records(patterned_records(3));
    script_keys("y");
    write_library();
    EXPECT_TRUE(presented_screens().size() == 1u && keys_left() == 0u);
    EXPECT_EQ(fs::read_symlink(LIBRARY_FILE_NAME), "music/shelf");
    EXPECT_EQ(fs::read_symlink("music/shelf"), "cds/library.dat");
    EXPECT_EQ(file_bytes("music/cds/library.dat"), patterned_records(3));
    EXPECT_EQ(directory_listing("music/cds"), std::vector<std::string>{"library.dat"});
    EXPECT_EQ(directory_listing("music"), (std::vector<std::string>{"cds", "shelf"}));

    // A link to a file not yet made: the file is made where the link points.
    fs::remove(LIBRARY_FILE_NAME);
    fs::create_symlink(fs::absolute("music/new.dat"), LIBRARY_FILE_NAME);
    reset_terminal();
    write_library();
    EXPECT_TRUE(presented_screens().empty()); // nothing there to ask about
    EXPECT_TRUE(fs::is_symlink(LIBRARY_FILE_NAME));
    EXPECT_EQ(file_bytes("music/new.dat"), patterned_records(3));
}

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

// In a folder that is sticky and writable by all (a shared music folder,
// /tmp), another user may make a link by the library file's name to any
// file of the user's. Read and Write follow only the links that the user
// or the folder's owner made, whatever fs.protected_symlinks says; the
// rescue copy never follows a link at its names.
TEST_F(LibraryFile, LinksInASharedFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "skipped: only root can make links as two other users";
    constexpr uid_t VICTIM = NOBODY;
    constexpr uid_t OTHER_USER = 65533;
    ASSERT_EQ(chmod(".", 0755), 0);
    const fs::path home = directory.path() / "home";
    const fs::path shared = directory.path() / "shared";
    const std::string precious = patterned_records(6, 3);
    const struct {
        const char* name;
        mode_t folder_mode;
        uid_t link_owner;
        const char* target; // in the victim's home
        bool followed;
        // clang-format off
    } cases[] = {
        {"another user's link to the user's file", 01777, OTHER_USER, "anything", false},
        {"another user's link to a file not yet made", 01777, OTHER_USER, "new.dat", false},
        {"the user's own link", 01777, VICTIM, "anything", true},
        {"the folder owner's link", 01777, 0, "anything", true},
        {"another user's link in a folder that is not sticky", 0777, OTHER_USER, "anything", true},
    };
    // clang-format on
    add_raw_records(patterned_records(2, 4));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home);
        fs::remove_all(shared);
        fs::create_directory(home);
        fs::create_directory(shared);
        write_file(home / "anything", precious);
        ASSERT_EQ(lchown((home / "anything").c_str(), VICTIM, NOGROUP), 0);
        ASSERT_EQ(lchown(home.c_str(), VICTIM, NOGROUP), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
        const fs::path link = shared / LIBRARY_FILE_NAME;
        fs::create_symlink(home / c.target, link);
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner == 0 ? 0 : NOGROUP), 0);

        // The Read as the user, into an empty library: 0 when it read the
        // file the link points to, 1 when it showed the cannot-read dialog.
        pid_t reader = fork();
        if (reader == 0) {
            if (setgid(NOGROUP) != 0 || setuid(VICTIM) != 0 || chdir(shared.c_str()) != 0)
                std::_Exit(3);
            reset_program();
            script_keys(" ");
            read_library();
            std::_Exit(library_bytes() == precious && keys_left() == 1 ? 0
                       : cannot_read_shown() && record_count == 0      ? 1
                                                                       : 2);
        }
        int read_status = 0;
        waitpid(reader, &read_status, 0);
        ASSERT_TRUE(WIFEXITED(read_status));
        EXPECT_EQ(WEXITSTATUS(read_status),
                  c.followed && c.target == std::string("anything") ? 0 : 1);

        // The Write as the user: 0 when it went through, 1 when it showed
        // the cannot-write dialog.
        pid_t pid = fork();
        if (pid == 0) {
            if (setgid(NOGROUP) != 0 || setuid(VICTIM) != 0 || chdir(shared.c_str()) != 0)
                std::_Exit(3);
            reset_terminal();
            script_keys("y ");
            library_changed = true;
            write_library();
            std::_Exit(!library_changed && keys_left() == 1 ? 0 : cannot_write_shown() ? 1 : 2);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.followed ? 0 : 1);
        const std::string target = (home / c.target).string();
        if (c.followed) {
            EXPECT_EQ(file_bytes(target), library_bytes());
        } else if (c.target == std::string("anything")) {
            EXPECT_EQ(file_bytes(target), precious);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(directory_listing(shared), std::vector<std::string>{LIBRARY_FILE_NAME});
        std::vector<std::string> in_home = {"anything"};
        if (c.followed && c.target == std::string("new.dat"))
            in_home.push_back("new.dat");
        EXPECT_EQ(directory_listing(home), in_home);
    }

    // The rescue copy, as the user, passes over another user's link at its
    // first name: the copy goes to the next name, the link's target stays.
    fs::remove_all(shared);
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    write_file(home / "anything", precious);
    const fs::path planted = shared / RESCUE_FILE_NAME;
    fs::create_symlink(home / "anything", planted);
    ASSERT_EQ(lchown(planted.c_str(), OTHER_USER, NOGROUP), 0);
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(NOGROUP) != 0 || setuid(VICTIM) != 0 || chdir(shared.c_str()) != 0)
            std::_Exit(2);
        library_changed = true;
        write_rescue_copy();
        std::_Exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(file_bytes(home / "anything"), precious);
    EXPECT_EQ(file_bytes(shared / "QUILO200.SA1"), library_bytes());
    EXPECT_EQ(directory_listing(shared),
              (std::vector<std::string>{"QUILO200.SA1", RESCUE_FILE_NAME}));
}

} // namespace
