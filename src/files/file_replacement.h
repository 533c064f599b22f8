// Replacing a file's whole content, so that a fault never leaves it half-written.
#pragma once

#include "files/file_fault.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// What became of a file's new content, with the fault that stopped it.
struct Replacement {
    // written: the file holds the new content. not_opened: the file stands
    // as it was, and nothing was written. not_written: a fault came while
    // writing, and the file stands as it was all the same. torn: a fault
    // came while the file was written in place and its old bytes could not
    // be put back: they are kept in `copy`.
    enum Outcome { written, not_opened, not_written, torn };
    Outcome outcome = written;
    FileFault fault;
    // The copy of the old bytes of a file written in place, where it stays:
    // when torn, what the file held; when written, a copy that could not be
    // removed (a later replacement removes it, if it lies beside the file).
    // Empty when no copy stays.
    std::string copy;
};

// Puts `pieces`, laid end to end, in the place of the file at `path`, and
// keeps the file what it was: its links, owner, group, permissions, ACL and
// extended attributes. A new file takes the old one's place by a rename
// where that keeps all of these. Only where it would not (the file has more
// than one link, the directory refuses a new file for want of permission,
// the new file cannot take the old one's owner, group or attributes) is the
// file written in place, and then only once a copy of its old bytes (`path`
// and "~" and six letters, beside it or in /tmp) is whole on the disk: it
// is put back if the Write fails and stays if the program is killed during
// it. Such copies beside the file, left by a replacement that did not
// finish, go once a later one has written the file. Any other fault (a full disk, an I/O error)
// leaves the file as it was. A file that may not be opened for writing (made read-only, say) is
// left as it is: not_opened. A link at `path` itself is replaced, not
// followed. Each piece is written from where it lies, so the library's
// records go to the disk without being copied.
//
// For the moment between the new file's first name and the rename it is
// called `path` and "." and six random letters (a capital, a small letter
// and a digit among them), a name no one can hold in advance; a kill in
// that moment leaves it there, whole, and the next replacement of `path`
// removes any such file of the user's own.
Replacement replace_with(const std::string& path, std::span<const std::string_view> pieces);
Replacement replace_with_bytes(const std::string& path, std::string_view bytes);

// Puts `pieces` in a new file at `path`, never in the place of anything:
// the name is given only once every byte is on the disk, and not_opened
// says that something stood there already or the directory takes no file.
Replacement create_with(const std::string& path, std::span<const std::string_view> pieces);
Replacement create_with_bytes(const std::string& path, std::string_view bytes);

// The copies of old bytes that replacements of `path` which did not finish
// left beside it (`path`, "~" and six random letters; the user's own files
// with no other name), sorted: while one lies there, the file at `path`
// may be torn.
std::vector<std::string> copies_left_beside(const std::string& path);

// Every byte, however many writes it takes; a write that takes none (a full
// disk, say) or fails is a failure, with errno set.
bool write_every_byte(int fd, std::string_view bytes);
