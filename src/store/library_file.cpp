// Read and Write: the library file in the current directory, read whole
// before the library is replaced, and replaced whole, never half-written.
#include "store/library_file.h"

#include "console/console.h"
#include "store/file_replacement.h"
#include "store/record.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

char library_file_name[64];

namespace {

// A panel over the menu with its text written from (2,2).
struct Dialog {
    int left, top, right, bottom;
    const char* text;
};

constexpr Dialog NOTHING_TO_WRITE{25, 11, 55, 15, "There are no records to write.\n\n"};
constexpr Dialog OVERWRITE_THE_FILE{24, 12, 56, 14, "Overwrite file on disk (y/n)? "};
constexpr Dialog CANNOT_WRITE{21, 11, 59, 15, "ERROR:  Can't open the file to write.\n\n"};
// The file could be made, but not every record reached the disk.
constexpr Dialog WRITE_FAILED{21, 11, 59, 15, "ERROR:  Can't write the file to disk.\n\n"};
constexpr Dialog OVERWRITE_THE_LIBRARY{23, 12, 57, 14, "Overwrite file in memory (y/n)? "};
constexpr Dialog CANNOT_READ{22, 11, 58, 15, "ERROR: Can't open the file to read.\n\n"};

constexpr const char* OUT_OF_MEMORY =
    "\n ERROR: Your computer does not contain enough        free memory to load the "
    "Velmora file.  To load the file, you        will have to remove some TSR programs  "
    "      and try again or add more memory (up        to 640k).";

void open_dialog(const Dialog& dialog)
{
    open_panel(dialog.left, dialog.top, dialog.right, dialog.bottom, COLOR_DIALOG);
    move_cursor(2, 2);
    put_text(dialog.text);
}

void show_message(const Dialog& dialog)
{
    open_dialog(dialog);
    pause_for_key();
}

// Only y means yes; every other key, Enter and n included, means no.
bool ask(const Dialog& dialog)
{
    open_dialog(dialog);
    return read_choice() == 'y';
}

// ---- Reading ----

// The records being read, held apart until the whole file has come in, so
// that a file that fails half-way costs the library nothing.
CdRecord* incoming[MAX_RECORDS];

void release_incoming(std::uint16_t count)
{
    for (std::uint16_t i = 0; i < count; ++i)
        release_record_block(incoming[i]);
}

// A pipe by the library file's name must not hang the program, and only a
// regular file holds records.
int open_to_read(const char* name)
{
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat file;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// 128 for a whole record, fewer at the end of the file, -1 when the file
// could not be read.
long read_block(int fd, CdRecord* block)
{
    auto* bytes = reinterpret_cast<char*>(block);
    std::size_t got = 0;
    while (got < RECORD_SIZE) {
        ssize_t n = read(fd, bytes + got, RECORD_SIZE - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

// The message for the shell, once the terminal is given back: its long gaps,
// which break it into lines on a wider screen, become line ends. Kept in a
// buffer of its own, since memory has run out.
std::string_view out_of_memory_farewell()
{
    static char text[512];
    std::size_t length = 0;
    std::string_view message = OUT_OF_MEMORY;
    for (std::size_t at = 0; at < message.size(); ++at) {
        bool line_start = length == 0 || text[length - 1] == '\n';
        if (message[at] == '\n' || (message[at] == ' ' && line_start))
            continue;
        if (message.substr(at, 8) == "        ") {
            text[length++] = '\n';
            at += 7;
            continue;
        }
        text[length++] = message[at];
    }
    return std::string_view(text, length);
}

[[noreturn]] void out_of_memory_stop(int fd, std::uint16_t read_so_far)
{
    release_incoming(read_so_far); // gives the terminal room to be restored
    close(fd);
    open_panel(1, 1, 80, 25, COLOR_BLANK);
    open_panel(17, 4, 63, 11, COLOR_DIALOG);
    put_text(OUT_OF_MEMORY);
    stop_program(1, out_of_memory_farewell());
}

// The number of whole records read into `incoming` (at most MAX_RECORDS), or
// -1 when the file failed before its end. A block is allocated before every
// read, the one that finds the end of the file included.
int read_records(int fd)
{
    std::uint16_t count = 0;
    while (count < MAX_RECORDS) {
        CdRecord* block = new_record_block();
        if (!block)
            out_of_memory_stop(fd, count);
        long got = read_block(fd, block);
        if (got == static_cast<long>(RECORD_SIZE)) {
            incoming[count++] = block;
            continue;
        }
        release_record_block(block);
        if (got < 0) {
            release_incoming(count);
            return -1;
        }
        break;
    }
    return count;
}

// ---- Writing ----

// Write replaces only a file that it could also have opened for writing: a
// library file made read-only stays as it is. (The rescue copy makes no such
// test: it is the last chance for the records.)
bool may_replace(const std::string& path)
{
    struct stat file;
    if (stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return true; // nothing to replace, or nothing Write would replace anyway
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::span<CdRecord* const> library_records()
{
    return std::span<CdRecord* const>(record_table, record_count);
}

// Something stands by that name, even if it cannot be read.
bool library_file_exists()
{
    int fd = open(library_file_name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    close(fd);
    return true;
}

} // namespace

void set_library_file_name()
{
    std::strncpy(library_file_name, LIBRARY_FILE_NAME, sizeof library_file_name - 1);
}

void read_library()
{
    if (record_count > 0 && !ask(OVERWRITE_THE_LIBRARY))
        return;
    int fd = open_to_read(library_file_name);
    if (fd < 0) {
        show_message(CANNOT_READ);
        return;
    }
    int count = read_records(fd);
    close(fd);
    if (count < 0) {
        show_message(CANNOT_READ);
        return;
    }
    release_all();
    for (int slot = 0; slot < count; ++slot)
        record_table[slot] = incoming[slot];
    record_count = static_cast<std::uint16_t>(count);
    library_changed = false;
}

void write_library()
{
    if (record_count == 0) {
        show_message(NOTHING_TO_WRITE);
        return;
    }
    if (library_file_exists() && !ask(OVERWRITE_THE_FILE))
        return;
    std::string target = library_file_name;
    Replacement outcome = follow_links(target) && may_replace(target)
                              ? replace_with_records(target, library_records())
                              : Replacement::not_opened;
    switch (outcome) {
    case Replacement::written: library_changed = false; break;
    case Replacement::not_opened: show_message(CANNOT_WRITE); break;
    case Replacement::not_written: show_message(WRITE_FAILED); break;
    }
}

void write_rescue_copy()
{
    if (!library_changed || record_count == 0)
        return;
    std::string name = library_file_name[0] ? library_file_name : LIBRARY_FILE_NAME;
    std::string rescue = directory_of(name) + RESCUE_FILE_NAME;
    if (replace_with_records(rescue, library_records()) == Replacement::written)
        std::fprintf(stderr, "quilo: the records not yet written to %s are saved in %s\n",
                     name.c_str(), rescue.c_str());
    else
        std::fprintf(stderr, "quilo: the records not yet written to %s could not be saved in %s\n",
                     name.c_str(), rescue.c_str());
}
