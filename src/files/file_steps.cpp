// The steps the rooms of files/ share.
#include "files/file_steps.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace files_internal {

// The result may point into `directory`, so that string must outlive its use.
const char* folder_name(const std::string& directory)
{
    return directory.empty() ? "." : directory.c_str();
}

FileFault fault_of(const char* step)
{
    // Reads errno as it stands now, so a caller builds the fault before any cleanup, such as
    // unlink or close, that could overwrite it.
    return {step, errno};
}

Replacement failed(Replacement::Outcome outcome, const char* step)
{
    return failed(outcome, fault_of(step));
}

Replacement failed(Replacement::Outcome outcome, FileFault fault)
{
    return {outcome, std::move(fault), {}};
}

bool flush_directory(const std::string& directory)
{
    // fsync needs a descriptor, and a directory can be opened only for reading.
    int fd = open(folder_name(directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool flushed = fsync(fd) == 0;
    close(fd);
    return flushed;
}

} // namespace files_internal
