// A lock on a file's folder, so that the programs that read and write it take turns.
#pragma once

#include <chrono>
#include <string>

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
