// Write: the library file in the current directory, replaced whole, never
// half-written, and kept what it was.
#include "commands/commands.h"
#include "commands/library_dialogs.h"
#include "files/file_identity.h"
#include "files/file_replacement.h"
#include "files/folder_lock.h"
#include "files/links.h"
#include "store/library_file.h"
#include "store/record.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Something stands by that name, even if it cannot be read.
bool library_file_exists()
{
    int fd = open(library_file_name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    close(fd);
    return true;
}

// What stood by the library file's name when the user was asked: nothing,
// or a file of this identity.
struct Standing {
    bool there = false;
    FileIdentity identity;
    bool operator==(const Standing&) const = default;
};

Standing standing_now()
{
    Standing now;
    now.there = identity_of(library_file_name, now.identity);
    return now;
}

// The file is there, and it is not the file this run last read or wrote.
bool changed_since_seen(const Standing& now)
{
    return now.there && library_file_seen.known && now.identity != library_file_seen.identity;
}

// The library written while no other program that takes the folder's lock
// reads or writes it, and the file it made remembered; false, with nothing
// written, when the file is no longer what the user was asked about (it
// was written while the question waited). The lock is let go before any
// dialog waits for a key.
bool write_under_lock(const std::string& target, const Standing& asked, Replacement& outcome)
{
    FolderLock lock(target, LIBRARY_LOCK_PATIENCE);
    if (standing_now() != asked)
        return false;
    outcome = replace_with(target, library_records());
    if (outcome == Replacement::written)
        library_file_seen.known = identity_of(target, library_file_seen.identity);
    return true;
}

} // namespace

void write_library()
{
    if (record_count == 0) {
        show_message(NOTHING_TO_WRITE);
        return;
    }
    Replacement outcome;
    for (bool still_as_asked = false; !still_as_asked;) {
        Standing asked = standing_now();
        if (library_file_exists() &&
            !ask(changed_since_seen(asked) ? FILE_CHANGED_ON_DISK : OVERWRITE_THE_FILE))
            return;
        std::string target = library_file_name;
        FileFault not_followed;
        if (!follow_links(target, not_followed)) {
            show_message(CANNOT_WRITE);
            return;
        }
        // A file written while the question waited is asked about again.
        still_as_asked = write_under_lock(target, asked, outcome);
    }
    switch (outcome.outcome) {
    case Replacement::written: library_changed = false; break;
    case Replacement::not_opened: show_message(CANNOT_WRITE); break;
    case Replacement::not_written: show_message(WRITE_FAILED); break;
    }
}
