// The lock on a file's folder, waited for a while, held until it goes.
#include "files/folder_lock.h"

#include "files/file_steps.h"
#include "files/links.h"

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FolderLock::FolderLock(const std::string& path, std::chrono::milliseconds patience)
{
    std::string directory = directory_of(path);
    fd_ = open(folder_name(directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break; // a file system without such locks
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        // The other holders are short: a Read, a Write, a merge.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fd_);
    fd_ = -1;
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        close(fd_); // the lock goes with it
}
