// The dialogs of Read and Write, each a panel over the menu.
#pragma once

#include "console/console.h"
#include "files/folder_lock.h"
#include "text/printable.h"

#include <string>

inline constexpr Dialog NOTHING_TO_WRITE{25, 11, 55, 15, "There are no records to write.\n\n"};
inline constexpr Dialog OVERWRITE_THE_FILE{24, 12, 56, 14, "Overwrite file on disk (y/n)? "};
// The library file is there, but it is no longer the file this run last
// read or wrote: another QUILO or quilo-convert wrote it, or it was copied
// over. The question follows the warning, on the panel's last line.
inline constexpr Dialog FILE_CHANGED_ON_DISK{20, 11, 60, 15,
                                             "WARNING:  The file on disk has changed\n since it "
                                             "was last read or written.\n\n Overwrite file "
                                             "on disk (y/n)? "};
inline constexpr Dialog CANNOT_WRITE{21, 11, 59, 15, "ERROR:  Can't open the file to write.\n\n"};
// The file could be opened, but not every record reached the disk.
inline constexpr Dialog WRITE_FAILED{21, 11, 59, 15, "ERROR:  Can't write the file to disk.\n\n"};
inline constexpr Dialog OVERWRITE_THE_LIBRARY{23, 12, 57, 14, "Overwrite file in memory (y/n)? "};
inline constexpr Dialog CANNOT_READ{22, 11, 58, 15, "ERROR: Can't open the file to read.\n\n"};

// Another program (quilo-convert, another QUILO) holds the library's
// folder: Read and Write wait for it, as long as it takes, unless Esc
// gives up.
inline constexpr Dialog LIBRARY_BUSY{19, 11, 61, 15,
                                     "Another program is writing the library.\n\n Waiting until "
                                     "it is done; Esc gives up."};

// The dialogs that name a copy of the library file's old bytes: the name
// follows their text, then a full stop and the pause prompt.
// A Write in place failed, and the old bytes could not be put back.
inline constexpr Dialog WRITE_TORN{17, 10, 63, 16,
                                   "ERROR:  Can't write the file to disk.\n Its old bytes could "
                                   "not be put back:\n they are kept in "};
// A Write failed, its old bytes are back, but their copy could not be removed.
inline constexpr Dialog WRITE_FAILED_COPY_LEFT{17, 10, 63, 16,
                                               "ERROR:  Can't write the file to disk.\n The copy "
                                               "of its old bytes could not be\n removed: it "
                                               "stays as "};
// The Write went through, but the copy of the old bytes could not be removed.
inline constexpr Dialog COPY_NOT_REMOVED{17, 10, 63, 16,
                                         "The file is written, but the copy of its\n old bytes "
                                         "could not be removed:\n it stays as "};
// Read finds beside the library file a copy that a Write in place left when
// it did not finish: the file may be torn.
inline constexpr Dialog COPY_BESIDE_THE_LIBRARY{17, 10, 63, 16,
                                                "WARNING:  A Write that did not finish may\n have "
                                                "torn the file. Its old bytes are\n kept in "};

// The dialog, the copy's name (only its printable ASCII: it comes from the
// disk), and the pause prompt.
inline void show_copy_message(const Dialog& dialog, const std::string& copy)
{
    open_dialog(dialog);
    put_text(printable_ascii(copy));
    put_text(".\n\n");
    pause_for_key();
}

// Only y means yes; every other key, Enter and n included, means no.
inline bool ask(const Dialog& dialog)
{
    open_dialog(dialog);
    return read_choice() == 'y';
}

// Waits, the busy panel shown, while another program holds the lock;
// false when Esc gave up. Other keys are passed over.
inline bool wait_for_library_lock(FolderLock& lock)
{
    if (lock.state() != FolderLock::held_by_another)
        return true;
    open_dialog(LIBRARY_BUSY);
    return lock.wait([](std::chrono::milliseconds interval) {
        return control_key_within(int(interval.count())) != '\x1b';
    });
}
