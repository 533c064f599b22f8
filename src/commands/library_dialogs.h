// The dialogs of Read and Write, each a panel over the menu.
#pragma once

#include "console/console.h"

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

// Only y means yes; every other key, Enter and n included, means no.
inline bool ask(const Dialog& dialog)
{
    open_dialog(dialog);
    return read_choice() == 'y';
}
