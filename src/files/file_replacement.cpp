// Replacing a file's whole content. Where a rename keeps the file what it
// was, the new content goes to a new file beside it, nameless until every byte
// is on the disk, which then takes the old one's place. Otherwise the file
// is written in place, with a copy of its old bytes kept until it is done.
#include "files/file_replacement.h"

#include "files/read_every_byte.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

bool write_every_byte(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

// Where the copy of a file written in place goes when its own directory
// takes no new file.
constexpr const char* SYSTEM_TEMPORARY_DIRECTORY = "/tmp/";
// A new file's name for the moment before it is renamed over the old one.
constexpr const char* NAMING_SUFFIX = ".new";

// Past a file size limit a write must fail, not end the program; once the
// file is done, SIGXFSZ does again what it did before.
struct FileSizeSignalIgnored {
    FileSizeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &before);
    }
    ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &before, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
    struct sigaction before {};
};

// A file's new content: pieces of bytes laid end to end, each written from
// where it lies.
class Content {
public:
    explicit Content(std::span<const std::string_view> pieces) : pieces(pieces) {}

    bool write_to(int fd) const
    {
        for (std::string_view piece : pieces)
            if (!write_every_byte(fd, piece))
                return false;
        return true;
    }

    off_t size() const
    {
        std::size_t size = 0;
        for (std::string_view piece : pieces)
            size += piece.size();
        return static_cast<off_t>(size);
    }

private:
    std::span<const std::string_view> pieces;
};

// The rest of the file at `from`, from where it stands, to `to`.
bool copy_bytes(int from, int to)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = read_every_byte(from, buffer, sizeof buffer);
        if (n < 0 || !write_every_byte(to, {buffer, static_cast<std::size_t>(n)}))
            return false;
        if (static_cast<std::size_t>(n) < sizeof buffer)
            return true;
    }
}

mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Once the new name is in place there is nothing to undo, so a directory
// that cannot be flushed is no failure of the Write.
void flush_directory(const std::string& path)
{
    std::string directory = directory_of(path);
    int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// ---- A new file beside the old one ----

// Nameless (made with O_TMPFILE) until it is whole, or, where the file
// system cannot make such a file, under a temporary name: `prefix` and six
// letters.
struct NewFile {
    int fd = -1;
    std::string prefix;
    std::string temporary;
};

// A nameless file is named through /proc/self/fd; without /proc it could
// never be given a name.
bool nameless_files_can_be_named()
{
    return access("/proc/self/fd", X_OK) == 0;
}

// A new file in `directory` ("" for the current one). False when the
// directory takes none.
bool make_new_file(const std::string& directory, const std::string& prefix, NewFile& file)
{
    file.prefix = prefix;
    if (nameless_files_can_be_named()) {
        file.fd = open(directory.empty() ? "." : directory.c_str(),
                       O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (file.fd >= 0)
            return true;
        // An older kernel takes O_TMPFILE for a directory to open; a file
        // system without it says it cannot.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    file.temporary = prefix + "XXXXXX";
    file.fd = mkostemp(file.temporary.data(), O_CLOEXEC);
    if (file.fd < 0)
        file.temporary.clear();
    return file.fd >= 0;
}

// The new file that takes the place of `path`, beside it.
bool make_new_file(const std::string& path, NewFile& file)
{
    return make_new_file(directory_of(path), path + ".", file);
}

void discard(NewFile& file)
{
    close(file.fd);
    if (!file.temporary.empty())
        unlink(file.temporary.c_str());
}

// A nameless file's name: `name`, where nothing stands by it.
bool link_nameless(const NewFile& file, const std::string& name)
{
    std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The file's prefix and six letters, a name that nothing had; empty when
// none could be given.
std::string link_under_unused_name(const NewFile& file)
{
    static std::mt19937 random{std::random_device{}()};
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = file.prefix;
        for (int i = 0; i < 6; ++i)
            name += letters[random() % (sizeof letters - 1)];
        if (link_nameless(file, name))
            return name;
        if (errno != EEXIST)
            break;
    }
    return std::string();
}

// The whole file, flushed, gets `path` as its name: over whatever stands
// there when `replace`, and only where nothing stands there otherwise.
bool give_name(NewFile& file, const std::string& path, bool replace)
{
    if (!file.temporary.empty()) {
        bool named = replace ? rename(file.temporary.c_str(), path.c_str()) == 0
                             : link(file.temporary.c_str(), path.c_str()) == 0;
        if (!named || !replace)
            unlink(file.temporary.c_str());
        return named;
    }
    // A nameless file can only be linked where nothing stands. Over an old
    // file it gets a second name first, and a rename gives it the file's;
    // a kill between the two leaves it (whole) under that second name, which
    // the next Write takes again.
    std::string name = path;
    if (!link_nameless(file, name)) {
        name.clear();
        if (replace && errno == EEXIST) {
            name = path + NAMING_SUFFIX;
            struct stat stale;
            if (lstat(name.c_str(), &stale) == 0 && S_ISREG(stale.st_mode))
                unlink(name.c_str());
            if (!link_nameless(file, name))
                name.clear();
        }
    }
    bool closed = close(file.fd) == 0;
    if (!name.empty() && closed && (name == path || rename(name.c_str(), path.c_str()) == 0))
        return true;
    if (!name.empty())
        unlink(name.c_str());
    return false;
}

// The content, flushed to the disk, then the name.
Replacement fill_and_name(NewFile& file, const std::string& path, const Content& content,
                          bool replace)
{
    bool whole = content.write_to(file.fd) && fsync(file.fd) == 0;
    if (whole && !file.temporary.empty()) {
        whole = close(file.fd) == 0;
        file.fd = -1;
    }
    if (!whole) {
        if (file.fd >= 0)
            close(file.fd);
        if (!file.temporary.empty())
            unlink(file.temporary.c_str());
        return Replacement::not_written;
    }
    if (!give_name(file, path, replace))
        return Replacement::not_written;
    flush_directory(path);
    return Replacement::written;
}

// A new file with the usual permissions, as the umask leaves them.
Replacement make_and_fill(const std::string& path, const Content& content, bool replace)
{
    NewFile file;
    if (!make_new_file(path, file))
        return Replacement::not_opened;
    if (fchmod(file.fd, new_file_mode()) != 0) {
        discard(file);
        return Replacement::not_written;
    }
    return fill_and_name(file, path, content, replace);
}

// The names of a file's extended attributes (the ACL among them), each
// ended by a zero byte; false when they cannot be listed.
template <typename List>
bool attribute_names(List list, std::string& names)
{
    for (int tries = 0; tries < 4; ++tries) {
        ssize_t size = list(nullptr, 0);
        if (size < 0 && errno == ENOTSUP) {
            names.clear(); // a file system without them
            return true;
        }
        if (size < 0)
            return false;
        names.resize(static_cast<std::size_t>(size));
        size = list(names.data(), names.size());
        if (size >= 0) {
            names.resize(static_cast<std::size_t>(size));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

bool has_name(const std::string& names, const char* name)
{
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1)
        if (names.compare(at, names.find('\0', at) - at, name) == 0)
            return true;
    return false;
}

// The new file takes every extended attribute of the old one, and keeps
// none that the old one lacks (an ACL inherited from the directory, say).
bool copy_attributes(const std::string& path, int fd)
{
    std::string names, new_names;
    if (!attribute_names(
            [&](char* list, std::size_t size) { return llistxattr(path.c_str(), list, size); },
            names) ||
        !attribute_names([&](char* list, std::size_t size) { return flistxattr(fd, list, size); },
                         new_names))
        return false;
    for (std::size_t at = 0; at < new_names.size(); at = new_names.find('\0', at) + 1) {
        const char* name = new_names.c_str() + at;
        if (!has_name(names, name) && fremovexattr(fd, name) != 0)
            return false;
    }
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* name = names.c_str() + at;
        ssize_t size = lgetxattr(path.c_str(), name, nullptr, 0);
        if (size < 0)
            return false;
        std::string value(static_cast<std::size_t>(size), '\0');
        size = lgetxattr(path.c_str(), name, value.data(), value.size());
        if (size < 0 || fsetxattr(fd, name, value.data(), static_cast<std::size_t>(size), 0) != 0)
            return false;
    }
    return true;
}

// The new file becomes what the old one was: owner, group, extended
// attributes, permissions. False where it cannot (an ordinary user cannot
// give a file away).
bool take_on(int fd, const std::string& path, const struct stat& old)
{
    struct stat made;
    if (fstat(fd, &made) != 0)
        return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return copy_attributes(path, fd) && fchmod(fd, old.st_mode & 07777) == 0;
}

// ---- Writing in place ----

// A copy of the file's old bytes, to put back if writing in place fails;
// empty where none could be made. Like the new file of a rename, the copy
// has no name until it is whole.
std::string keep_old_bytes(const std::string& path)
{
    int old = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (old < 0)
        return std::string();
    std::string file_name = path.substr(directory_of(path).size());
    std::string copy_name;
    for (std::string place : {directory_of(path), std::string(SYSTEM_TEMPORARY_DIRECTORY)}) {
        NewFile copy;
        if (!make_new_file(place, place + file_name + "~", copy))
            continue;
        bool whole =
            lseek(old, 0, SEEK_SET) == 0 && copy_bytes(old, copy.fd) && fsync(copy.fd) == 0;
        std::string name;
        if (whole)
            name = copy.temporary.empty() ? link_under_unused_name(copy) : copy.temporary;
        if (close(copy.fd) == 0 && !name.empty()) {
            copy_name = name;
            break;
        }
        if (!name.empty())
            unlink(name.c_str());
        if (!copy.temporary.empty())
            unlink(copy.temporary.c_str());
    }
    close(old);
    return copy_name;
}

// The old bytes back in the file; the copy goes once they are on the disk.
// errno still tells what failed the Write.
void put_back(int fd, const std::string& copy)
{
    int fault = errno;
    int from = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        errno = fault;
        return;
    }
    // Cut first, so the old bytes need no room beyond what they had.
    struct stat kept;
    bool back = fstat(from, &kept) == 0 && ftruncate(fd, kept.st_size) == 0 &&
                lseek(fd, 0, SEEK_SET) == 0 && copy_bytes(from, fd) && fsync(fd) == 0;
    close(from);
    if (back)
        unlink(copy.c_str());
    errno = fault;
}

Replacement write_in_place(const std::string& path, const Content& content, const struct stat& old)
{
    int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    struct stat opened;
    if (fd >= 0 &&
        (fstat(fd, &opened) != 0 || opened.st_ino != old.st_ino || opened.st_dev != old.st_dev)) {
        close(fd); // something else took its name meanwhile
        fd = -1;
    }
    if (fd < 0)
        return Replacement::not_opened;
    std::string copy = keep_old_bytes(path);
    bool whole = content.write_to(fd) && ftruncate(fd, content.size()) == 0 && fsync(fd) == 0;
    if (!whole && !copy.empty())
        put_back(fd, copy);
    whole = close(fd) == 0 && whole;
    if (whole && !copy.empty())
        unlink(copy.c_str());
    return whole ? Replacement::written : Replacement::not_written;
}

Replacement replace_content(const std::string& path, const Content& content)
{
    FileSizeSignalIgnored file_size_signal_ignored;
    struct stat old;
    bool exists = lstat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return Replacement::not_opened;
    if (!exists || S_ISLNK(old.st_mode))
        return make_and_fill(path, content, true); // nothing there to keep
    // A file we may not open for writing stays as it is.
    if (!S_ISREG(old.st_mode) || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return Replacement::not_opened;
    NewFile file;
    if (old.st_nlink == 1 && make_new_file(path, file)) {
        if (take_on(file.fd, path, old))
            return fill_and_name(file, path, content, true);
        discard(file);
    }
    return write_in_place(path, content, old);
}

Replacement create_content(const std::string& path, const Content& content)
{
    FileSizeSignalIgnored file_size_signal_ignored;
    struct stat taken;
    if (lstat(path.c_str(), &taken) == 0)
        return Replacement::not_opened;
    Replacement outcome = make_and_fill(path, content, false);
    // Something took the name meanwhile.
    if (outcome == Replacement::not_written && lstat(path.c_str(), &taken) == 0)
        return Replacement::not_opened;
    return outcome;
}

} // namespace

Replacement replace_with(const std::string& path, std::span<const std::string_view> pieces)
{
    return replace_content(path, Content(pieces));
}

Replacement replace_with_bytes(const std::string& path, std::string_view bytes)
{
    return replace_content(path, Content(std::span(&bytes, 1)));
}

Replacement create_with(const std::string& path, std::span<const std::string_view> pieces)
{
    return create_content(path, Content(pieces));
}

Replacement create_with_bytes(const std::string& path, std::string_view bytes)
{
    return create_content(path, Content(std::span(&bytes, 1)));
}
