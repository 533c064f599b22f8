// What a file is, so that a program can tell whether it changed meanwhile.
#pragma once

#include <string>

#include <sys/types.h>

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
