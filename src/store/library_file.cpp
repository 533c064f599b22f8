// The library file's records: read whole into blocks of their own, and
// handed to the writer as they lie in the table.
#include "store/library_file.h"

#include "files/file_identity.h"
#include "files/read_every_byte.h"
#include "store/record.h"

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

char library_file_name[LIBRARY_FILE_NAME_ROOM];
LibraryFileSeen library_file_seen;

void set_library_file_name()
{
    std::strncpy(library_file_name, LIBRARY_FILE_NAME, sizeof library_file_name - 1);
}

std::span<const std::string_view> library_records()
{
    // Kept here rather than allocated: the rescue copy is written when
    // memory may have run out.
    static std::string_view pieces[MAX_RECORDS];
    for (std::size_t number = 0; number < record_count; ++number)
        pieces[number] = {reinterpret_cast<const char*>(record_table[number]), RECORD_SIZE};
    return std::span<const std::string_view>(pieces, record_count);
}

namespace {

// The records being read, held apart until the whole file has come in.
CdRecord* incoming[MAX_RECORDS];

void release_incoming(std::uint16_t count)
{
    for (std::uint16_t i = 0; i < count; ++i)
        release_record_block(incoming[i]);
}

// A pipe by the library file's name must not hang the program, and only a
// regular file holds records. Links were followed before, by the rule of
// shared folders: one that stands here now is not.
int open_to_read(const char* name)
{
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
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
    return read_every_byte(fd, reinterpret_cast<char*>(block), RECORD_SIZE);
}

LibraryFileRead failed(LibraryFileRead::Outcome outcome)
{
    LibraryFileRead read;
    read.outcome = outcome;
    return read;
}

// The whole records of the file read into `incoming`, at most MAX_RECORDS.
// A block is allocated before every read, the one that finds the end of the
// file included.
LibraryFileRead read_records(int fd)
{
    LibraryFileRead read;
    while (read.count < MAX_RECORDS) {
        CdRecord* block = new_record_block();
        if (!block) {
            release_incoming(read.count); // gives the terminal room to be restored
            return failed(LibraryFileRead::out_of_memory);
        }
        long got = read_block(fd, block);
        if (got == static_cast<long>(RECORD_SIZE)) {
            incoming[read.count++] = block;
            continue;
        }
        release_record_block(block);
        if (got < 0) {
            release_incoming(read.count);
            return failed(LibraryFileRead::not_read);
        }
        break;
    }
    read.outcome = LibraryFileRead::read;
    return read;
}

} // namespace

LibraryFileRead read_library_file(const char* name)
{
    int fd = open_to_read(name);
    if (fd < 0)
        return {};
    LibraryFileRead read = read_records(fd);
    if (read.outcome == LibraryFileRead::read)
        read.identified = identity_of(fd, read.identity);
    close(fd);
    return read;
}

void take_library_read(const LibraryFileRead& read)
{
    release_all();
    for (std::uint16_t slot = 0; slot < read.count; ++slot)
        record_table[slot] = incoming[slot];
    record_count = read.count;
    library_changed = false;
    library_file_seen = {read.identified, read.identity};
}
