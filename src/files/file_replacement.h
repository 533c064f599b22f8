// Replacing a file's whole content, so that a fault never leaves it half-written.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

// What failed, and why: the step in a few words ("can't keep a copy of its
// old bytes") and the errno it failed with, 0 where the words say it all
// ("not a regular file, so it is not replaced"). Empty when nothing failed.
struct FileFault {
    std::string step;
    int error = 0;
    // "step: the system's words for the errno", for a message.
    std::string text() const;
};

// What became of a file's new content, with the fault that stopped it.
struct Replacement {
    // not_opened: the file stands as it was, and nothing was written;
    // not_written: a fault came while writing, and the file stands as it
    // was all the same.
    enum Outcome { written, not_opened, not_written };
    Outcome outcome = written;
    FileFault fault;
    bool operator==(Outcome other) const { return outcome == other; }
};

// "dir/" for "dir/name", empty for a name in the current directory.
std::string directory_of(const std::string& path);

// The file a chain of links ends at (which need not exist yet), so that a
// link by the library file's name stays a link. False, with the reason, for
// a chain that never ends, and for a link in a folder that is sticky and
// writable by others (a shared folder, /tmp) that neither the user nor the
// folder's owner made: such a link is never followed, as the kernel's
// protected_symlinks has it, whatever that is set to.
bool follow_links(std::string& path, FileFault& fault);

// Puts `pieces`, laid end to end, in the place of the file at `path`, and
// keeps the file what it was: its links, owner, group, permissions, ACL and
// extended attributes. A new file takes the old one's place by a rename
// where that keeps all of these. Only where it would not (the file has more
// than one link, the directory refuses a new file for want of permission,
// the new file cannot take the old one's owner, group or attributes) is the
// file written in place, and then only once a copy of its old bytes (`path`
// and "~" and six letters, beside it or in /tmp) is whole on the disk: it
// is put back if the Write fails and stays if the program is killed during
// it. Any other fault (a full disk, an I/O error) leaves the file as it
// was. A file that may not be opened for writing (made read-only, say) is
// left as it is: not_opened. A link at `path` itself is replaced, not
// followed. Each piece is written from where it lies, so the library's
// records go to the disk without being copied.
//
// For the moment between the new file's first name and the rename it is
// called `path` and "." and six random letters (a capital, a small letter
// and a digit among them), a name no one can hold in advance; a kill in that moment leaves it
// there, whole, and the next replacement of `path` removes any such file of the user's own.
Replacement replace_with(const std::string& path, std::span<const std::string_view> pieces);
Replacement replace_with_bytes(const std::string& path, std::string_view bytes);

// Puts `pieces` in a new file at `path`, never in the place of anything:
// the name is given only once every byte is on the disk, and not_opened
// says that something stood there already or the directory takes no file.
Replacement create_with(const std::string& path, std::span<const std::string_view> pieces);
Replacement create_with_bytes(const std::string& path, std::string_view bytes);

// Every byte, however many writes it takes; a write that takes none (a full
// disk, say) or fails is a failure, with errno set.
bool write_every_byte(int fd, std::string_view bytes);

// What a file is, so that a program can tell whether it was changed since
// it last read or wrote it: the same file, of the same size, written last
// at the same moment.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the file `path` names, links followed; false when there
// is none.
bool identity_of(const std::string& path, FileIdentity& identity);
bool identity_of(int fd, FileIdentity& identity);

// An advisory lock (flock) on the folder that holds `path`, so that the
// programs that read and write one file in turn (QUILO's R and W,
// quilo-convert --merge) never interleave. The folder is locked rather than
// the file because a Write puts a new file in the old one's place: a lock
// on the old file would be held on a file that is no longer there. Held
// until the object goes. Waits at most `patience` for another holder; a
// lock that could not be had leaves `held` false, and the caller decides
// whether to go on without it.
class FolderLock {
public:
    FolderLock(const std::string& path, std::chrono::milliseconds patience);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
