// Read: the library file read whole before the library in memory is replaced.
#include "commands/commands.h"
#include "commands/library_dialogs.h"
#include "commands/out_of_memory.h"
#include "files/folder_lock.h"
#include "store/library_file.h"
#include "store/record.h"

void read_library()
{
    if (record_count > 0 && !ask(OVERWRITE_THE_LIBRARY))
        return;
    LibraryFileRead read;
    {
        // Read while no other program that takes the folder's lock writes
        // the file; the lock is let go before any dialog waits for a key.
        FolderLock lock(library_file_name, LIBRARY_LOCK_PATIENCE);
        read = read_library_file(library_file_name);
    }
    switch (read.outcome) {
    case LibraryFileRead::read: take_library_read(read); break;
    case LibraryFileRead::not_read: show_message(CANNOT_READ); break;
    case LibraryFileRead::out_of_memory: out_of_memory_stop();
    }
}
