// The child scenarios: one Write or Read under an injected fault, checked
// from inside, and Writes without end for a test that kills them.
#include "fault/scenarios.h"

#include "commands/commands.h"
#include "files/file_replacement.h"
#include "store/library_file.h"
#include "support/temp_directory.h"
#include "support/test_support.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

namespace {

// What stands on the second line of the last dialog shown, blanks trimmed.
std::string last_dialog_line()
{
    if (presented_screens().empty())
        return "";
    std::string line = screen_text(presented_screens().back(), 12, 17, 63);
    std::size_t first = line.find_first_not_of(' ');
    std::size_t last = line.find_last_not_of(' ');
    return first == std::string::npos ? "" : line.substr(first, last - first + 1);
}

// The library file, and its second name in a scenario that gives it one.
bool only_the_library_file_here(bool linked)
{
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        entries += entry.path().filename() == LIBRARY_FILE_NAME       ? 1
                   : linked && entry.path().filename() == SECOND_NAME ? 1
                                                                      : 100;
    return entries == (linked ? 2 : 1);
}

int failures = 0;

void check(bool holds, const char* what)
{
    if (!holds) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

void hold_library(const std::string& bytes)
{
    release_all();
    add_raw_records(bytes);
    library_changed = true;
}

// What stands on line `line` of the last dialog shown, columns 17 to 63,
// blanks trimmed.
std::string last_dialog_text(int line)
{
    if (presented_screens().empty())
        return "";
    std::string text = screen_text(presented_screens().back(), line, 17, 63);
    std::size_t first = text.find_first_not_of(' ');
    std::size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The copy of the old bytes stays beside the file after the Write under
// test: it tore the file (the Write and putting the old bytes back both
// failed: torn), or the copy could not be removed after a good Write
// (copy-left). Either way the dialog names it; a torn file's copy holds
// the old library, the library in memory is kept, and R names the copy
// before it reads; the next Write that succeeds removes it.
int copy_kept_scenario(const std::string& mode, bool linked)
{
    const bool torn = mode == "torn";
    std::vector<std::string> copies = copies_left_beside(LIBRARY_FILE_NAME);
    check(copies.size() == 1, "one copy of the old bytes stays beside the file");
    const std::string copy = copies.empty() ? "" : copies[0];
    check(file_bytes(copy) == old_library(), "the copy holds the old library");
    check(keys_left() == 0, "the dialog waited for a key");
    check(last_dialog_text(13) == (torn ? "they are kept in " : "it stays as ") + copy + ".",
          "the dialog names the copy");
    check(library_bytes() == new_library(), "the library in memory is unchanged");
    check(library_changed == torn, "only a torn file leaves the library unwritten");
    check(torn || file_bytes(LIBRARY_FILE_NAME) == new_library(), "the good Write went through");

    reset_terminal();
    script_keys(" n");
    read_library();
    check(keys_left() == 0, "R named the copy, then asked");
    check(presented_screens().size() == 2 &&
              screen_text(presented_screens()[0], 13, 17, 63).find(" kept in " + copy + ".") !=
                  std::string::npos,
          "R named the copy before it read");

    reset_terminal();
    library_changed = true;
    script_keys("y");
    write_library();
    check(presented_screens().size() == 1, "the later Write showed only its question");
    check(file_bytes(LIBRARY_FILE_NAME) == new_library(), "a later Write succeeds");
    check(copies_left_beside(LIBRARY_FILE_NAME).empty() && only_the_library_file_here(linked),
          "the later Write removed the copy");
    return failures;
}

// Write the old library, then the new one (the Write under test: the fault
// hits it), then, after a fault, the new one again. With `linked` the file
// has a second name before the Write under test, which then goes in place.
// A fault that the Write gets round (mode got-round) leaves the new library
// written, without a dialog.
int write_scenario(const std::string& mode, bool linked)
{
    hold_library(old_library());
    write_library();
    check(file_bytes(LIBRARY_FILE_NAME) == old_library(), "the old library was written");
    if (linked)
        std::filesystem::create_hard_link(LIBRARY_FILE_NAME, SECOND_NAME);

    struct stat before;
    check(stat(LIBRARY_FILE_NAME, &before) == 0, "the old library is there");

    hold_library(new_library());
    reset_terminal();
    script_keys("y ");
    write_library();
    if (mode == "dry")
        return failures;
    std::printf("dialog: %s\n", presented_screens().size() > 1 ? last_dialog_line().c_str() : "");
    struct stat after;
    check(stat(LIBRARY_FILE_NAME, &after) == 0, "the library file is there");
    std::printf("inode: %s\n", after.st_ino == before.st_ino ? "kept" : "new");
    check(after.st_nlink == before.st_nlink, "the file has the links it had");
    const bool copy_kept = mode == "torn" || mode == "copy-left";
    check(copy_kept || only_the_library_file_here(linked), "no new file is left beside it");
    check(!linked || file_bytes(SECOND_NAME) == file_bytes(LIBRARY_FILE_NAME),
          "both names show one file");
    if (mode == "torn" || mode == "copy-left")
        return copy_kept_scenario(mode, linked);
    if (mode == "got-round") {
        check(file_bytes(LIBRARY_FILE_NAME) == new_library(), "the new library was written");
        check(!library_changed, "the Write cleared the change");
        return failures;
    }
    check(keys_left() == 0, "the dialog waited for a key");
    check(file_bytes(LIBRARY_FILE_NAME) == old_library(), "the old file is whole");
    check(library_bytes() == new_library(), "the library in memory is unchanged");
    check(library_changed, "the library still counts as changed");

    reset_terminal();
    script_keys("y");
    write_library();
    check(presented_screens().size() == 1, "the later Write showed only its question");
    check(file_bytes(LIBRARY_FILE_NAME) == new_library(), "a later Write succeeds");
    check(!library_changed, "the later Write cleared the change");
    return failures;
}

// Read a file over a library in memory (the Read under test), then again.
int read_scenario(const std::string& mode)
{
    write_file(LIBRARY_FILE_NAME, library_on_disk());
    hold_library(old_library());
    script_keys("y ");
    read_library();
    if (mode == "dry")
        return failures;
    std::printf("dialog: %s\n", last_dialog_line().c_str());
    check(keys_left() == 0, "the dialog waited for a key");
    check(library_bytes() == old_library(), "the library in memory is unchanged");
    check(library_changed, "the library still counts as changed");

    reset_terminal();
    script_keys("y");
    read_library();
    check(library_bytes() == library_on_disk(), "a later Read succeeds");
    return failures;
}

// Writes the two libraries in turn until killed; says "ready" once the file
// first holds one of them, then, before each Write, which library it
// writes: 1 or 2. With `linked` the file has a second name, so that every
// Write goes in place.
int write_forever(bool linked)
{
    for (long round = 0;; ++round) {
        bool second = round % 2 == 1;
        hold_library(second ? second_crash_library() : first_crash_library());
        reset_terminal();
        script_keys("y");
        if (round > 0) {
            std::fputc(second ? '2' : '1', stdout);
            std::fflush(stdout);
        }
        write_library();
        if (round == 0) {
            if (linked)
                std::filesystem::create_hard_link(LIBRARY_FILE_NAME, SECOND_NAME);
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}

} // namespace

std::string old_library()
{
    return patterned_records(4, 1);
}
std::string new_library()
{
    return patterned_records(20, 2);
}
std::string library_on_disk()
{
    return patterned_records(10, 3);
}
std::string first_crash_library()
{
    return patterned_records(300, 4);
}
std::string second_crash_library()
{
    return patterned_records(301, 5);
}

bool is_scenario(int argc, char** argv)
{
    if (argc < 3)
        return false;
    std::string name = argv[1];
    return name == "--write-scenario" || name == "--in-place-scenario" ||
           name == "--read-scenario" || name == "--write-forever";
}

int run_scenario(int, char** argv)
{
    reset_program();
    set_library_file_name();
    std::string name = argv[1];
    std::string mode = argv[2]; // dry, fault, got-round; for --write-forever: linked or not
    int status = name == "--write-scenario"      ? write_scenario(mode, false)
                 : name == "--in-place-scenario" ? write_scenario(mode, true)
                 : name == "--read-scenario"     ? read_scenario(mode)
                                                 : write_forever(mode == "linked");
    std::printf(status == 0 ? "ok\n" : "not ok\n");
    return status == 0 ? 0 : 1;
}
