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
#include <optional>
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

// What became of one try at the Write.
struct WriteTry {
    enum Ending {
        done,             // `replacement` says how
        given_up,         // Esc while another program held the lock
        changed_meanwhile // the file is no longer what the user was asked about
    };
    Ending ending = done;
    Replacement replacement;
};

// The library written while no other program that takes the folder's lock
// reads or writes it, and the file it made remembered; nothing is written
// when the file is no longer what the user was asked about (it was written
// while the question or the lock waited). The lock is let go before any
// dialog waits for a key.
WriteTry write_under_lock(const std::string& target, const Standing& asked)
{
    FolderLock lock(target);
    if (!wait_for_library_lock(lock))
        return {WriteTry::given_up, {}};
    if (standing_now() != asked)
        return {WriteTry::changed_meanwhile, {}};
    WriteTry tried{WriteTry::done, replace_with(target, library_records())};
    if (tried.replacement.outcome == Replacement::written)
        library_file_seen.known = identity_of(target, library_file_seen.identity);
    return tried;
}

// The question, then the Write; nullopt where nothing was written and
// nothing is to be said (the answer was no, or Esc gave up).
std::optional<Replacement> ask_and_write()
{
    for (;;) {
        Standing asked = standing_now();
        if (library_file_exists() &&
            !ask(changed_since_seen(asked) ? FILE_CHANGED_ON_DISK : OVERWRITE_THE_FILE))
            return std::nullopt;
        std::string target = library_file_name;
        FileFault not_followed;
        if (!follow_links(target, not_followed))
            return Replacement{Replacement::not_opened, not_followed, ""};
        WriteTry tried = write_under_lock(target, asked);
        if (tried.ending == WriteTry::given_up)
            return std::nullopt;
        // A file written while the question waited is asked about again.
        if (tried.ending == WriteTry::done)
            return tried.replacement;
    }
}

void show_outcome(const Replacement& replacement)
{
    const bool copy_left = !replacement.copy.empty();
    switch (replacement.outcome) {
    case Replacement::written:
        library_changed = false;
        if (copy_left)
            show_copy_message(COPY_NOT_REMOVED, replacement.copy);
        break;
    case Replacement::not_opened: show_message(CANNOT_WRITE); break;
    case Replacement::not_written:
        if (copy_left)
            show_copy_message(WRITE_FAILED_COPY_LEFT, replacement.copy);
        else
            show_message(WRITE_FAILED);
        break;
    case Replacement::torn: show_copy_message(WRITE_TORN, replacement.copy); break;
    }
}

} // namespace

void write_library()
{
    if (record_count == 0) {
        show_message(NOTHING_TO_WRITE);
        return;
    }
    if (std::optional<Replacement> replacement = ask_and_write())
        show_outcome(*replacement);
}
