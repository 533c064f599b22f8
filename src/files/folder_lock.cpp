// The lock on a file's folder, tried again while another holds it, held
// until it goes.
#include "files/folder_lock.h"

#include "files/file_steps.h"
#include "files/links.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FolderLock::FolderLock(const std::string& path)
{
    std::string directory = directory_of(path);
    fd_ = open(files_internal::folder_name(directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0)
        try_lock();
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        close(fd_); // the lock goes with it
}

void FolderLock::try_lock()
{
    int result;
    do
        result = flock(fd_, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        state_ = held;
    else if (errno == EWOULDBLOCK)
        state_ = held_by_another;
    else
        state_ = none_to_be_had; // a file system without such locks
}

bool FolderLock::wait(const std::function<bool(std::chrono::milliseconds)>& wait_a_while)
{
    while (state_ == held_by_another) {
        if (!wait_a_while(LOCK_RETRY_INTERVAL))
            return false;
        try_lock();
    }
    return true;
}
