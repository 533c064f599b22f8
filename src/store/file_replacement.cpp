// Replacing a file's whole content: the new records go to a new file beside
// it, which takes the old one's place only once every byte is on the disk.
#include "store/file_replacement.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string directory_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool follow_links(std::string& path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat entry;
        if (lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode))
            return true;
        char target[4096];
        ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof target)
            return false;
        std::string next(target, static_cast<std::size_t>(length));
        path = next[0] == '/' ? next : directory_of(path) + next;
    }
    return false;
}

namespace {

// A short write goes on with the rest; 0 or -1 is a failure.
bool write_all(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Every record in order, each its whole block.
bool write_records(int fd, std::span<CdRecord* const> records)
{
    for (const CdRecord* record : records)
        if (!write_all(fd, reinterpret_cast<const char*>(record), RECORD_SIZE))
            return false;
    return true;
}

mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The new file takes the old one's permissions, and its owner where we may
// give it away (root writing someone else's library).
bool keep_permissions(int fd, const struct stat* old)
{
    if (!old)
        return fchmod(fd, new_file_mode()) == 0;
    if ((old->st_uid != geteuid() || old->st_gid != getegid()) &&
        fchown(fd, old->st_uid, old->st_gid) != 0) {
        // An ordinary user cannot give a file away: it stays ours.
    }
    return fchmod(fd, old->st_mode & 07777) == 0;
}

// Once the rename has put the new file in place there is nothing to undo,
// so a directory that cannot be flushed is no failure of the Write.
void flush_directory(const std::string& path)
{
    std::string directory = directory_of(path);
    int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// The records go to a new file beside `path`, which is renamed over `path`
// only once every byte is on the disk: whatever fails, `path` holds its old
// content whole or the new content whole. A link at `path` itself is
// replaced, not followed.
} // namespace

Replacement replace_with_records(const std::string& path, std::span<CdRecord* const> records)
{
    // Past a file size limit the write must fail, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    struct stat old;
    bool exists = lstat(path.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
        return Replacement::not_opened;
    bool old_file = exists && S_ISREG(old.st_mode);

    std::string temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Replacement::not_opened;
    bool ok = keep_permissions(fd, old_file ? &old : nullptr) && write_records(fd, records) &&
              fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return Replacement::not_written;
    }
    flush_directory(path);
    return Replacement::written;
}
