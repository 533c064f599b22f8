// Read: the library file read whole before the library in memory is replaced.
#include "commands/commands.h"
#include "commands/library_dialogs.h"
#include "commands/out_of_memory.h"
#include "files/file_replacement.h"
#include "files/folder_lock.h"
#include "files/links.h"
#include "store/library_file.h"
#include "store/record.h"

#include <string>
#include <vector>

namespace {

// A Write in place that was killed, or failed twice, leaves the copy of the
// file's old bytes beside it: the user hears of it before the file is read.
void warn_of_copies_beside(const std::string& target)
{
    std::vector<std::string> copies = copies_left_beside(target);
    if (!copies.empty())
        show_copy_message(COPY_BESIDE_THE_LIBRARY, copies.front());
}

} // namespace

void read_library()
{
    // The file a chain of links ends at; a link that another user made in a
    // shared folder is never followed.
    std::string target = library_file_name;
    FileFault not_followed;
    bool followed = follow_links(target, not_followed);
    if (followed)
        warn_of_copies_beside(target);
    if (record_count > 0 && !ask(OVERWRITE_THE_LIBRARY))
        return;
    if (!followed) {
        show_message(CANNOT_READ);
        return;
    }
    LibraryFileRead read;
    {
        // Read while no other program that takes the folder's lock writes
        // the file; the lock is let go before any dialog waits for a key.
        FolderLock lock(target);
        if (!wait_for_library_lock(lock))
            return;
        read = read_library_file(target.c_str());
    }
    switch (read.outcome) {
    case LibraryFileRead::read: take_library_read(read); break;
    case LibraryFileRead::not_read: show_message(CANNOT_READ); break;
    case LibraryFileRead::out_of_memory: out_of_memory_stop();
    }
}
