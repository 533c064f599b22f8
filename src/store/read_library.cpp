// Read: the library file read whole before the library in memory is replaced.
#include "files/file_identity.h"
#include "files/folder_lock.h"
#include "files/read_every_byte.h"
#include "store/library_dialogs.h"
#include "store/library_file.h"
#include "store/out_of_memory.h"
#include "store/record.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    return read_every_byte(fd, reinterpret_cast<char*>(block), RECORD_SIZE);
}

// The number of whole records read into `incoming` (at most MAX_RECORDS), or
// -1 when the file failed before its end. A block is allocated before every
// read, the one that finds the end of the file included.
int read_records(int fd)
{
    std::uint16_t count = 0;
    while (count < MAX_RECORDS) {
        CdRecord* block = new_record_block();
        if (!block) {
            release_incoming(count); // gives the terminal room to be restored
            close(fd);
            out_of_memory_stop();
        }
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

// The records of the library file, read while no other program that takes
// the folder's lock writes it, and what the file was; -1 when it could not
// be read. The lock is let go before any dialog waits for a key.
int read_under_lock(FileIdentity& read, bool& identified)
{
    FolderLock lock(library_file_name, LIBRARY_LOCK_PATIENCE);
    int fd = open_to_read(library_file_name);
    if (fd < 0)
        return -1;
    int count = read_records(fd);
    identified = count >= 0 && identity_of(fd, read);
    close(fd);
    return count;
}

} // namespace

void read_library()
{
    if (record_count > 0 && !ask(OVERWRITE_THE_LIBRARY))
        return;
    FileIdentity read;
    bool identified = false;
    int count = read_under_lock(read, identified);
    if (count < 0) {
        show_message(CANNOT_READ);
        return;
    }
    release_all();
    for (int slot = 0; slot < count; ++slot)
        record_table[slot] = incoming[slot];
    record_count = static_cast<std::uint16_t>(count);
    library_changed = false;
    library_file_seen = {identified, read};
}
