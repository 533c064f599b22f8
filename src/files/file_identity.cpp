// What a file is: its device, inode, size and the moment it was written last.
#include "files/file_identity.h"

#include <sys/stat.h>

namespace {

FileIdentity identity_from(const struct stat& file)
{
    return {file.st_dev, file.st_ino, file.st_size,
            static_cast<long long>(file.st_mtim.tv_sec) * 1000000000LL + file.st_mtim.tv_nsec};
}

} // namespace

bool identity_of(const std::string& path, FileIdentity& identity)
{
    struct stat file;
    if (stat(path.c_str(), &file) != 0)
        return false;
    identity = identity_from(file);
    return true;
}

bool identity_of(int fd, FileIdentity& identity)
{
    struct stat file;
    if (fstat(fd, &file) != 0)
        return false;
    identity = identity_from(file);
    return true;
}
