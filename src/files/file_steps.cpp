// The steps the rooms of files/ share.
#include "files/file_steps.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

const char* folder_name(const std::string& directory)
{
    return directory.empty() ? "." : directory.c_str();
}

FileFault fault_of(const char* step)
{
    return {step, errno};
}

Replacement failed(Replacement::Outcome outcome, const char* step)
{
    return {outcome, fault_of(step)};
}

bool flush_directory(const std::string& directory)
{
    int fd = open(folder_name(directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool flushed = fsync(fd) == 0;
    close(fd);
    return flushed;
}
