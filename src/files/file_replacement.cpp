// Replacing a file's whole content. Where a rename keeps the file what it
// was, the new content goes to a new file beside it, nameless until every byte
// is on the disk, which then takes the old one's place. Otherwise the file
// is written in place, once a copy of its old bytes is safe on the disk.
#include "files/file_replacement.h"

#include "files/read_every_byte.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

std::string FileFault::text() const
{
    return error == 0 ? step : step + ": " + std::strerror(error);
}

std::string directory_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

// The kernel gives up on a chain of more links than this (ELOOP); so do we.
constexpr int MOST_LINKS_IN_A_CHAIN = 40;

// A folder as directory_of gives it, as the system calls take it: "." for
// the current one.
const char* folder_name(const std::string& directory)
{
    return directory.empty() ? "." : directory.c_str();
}

FileFault fault_of(const char* step)
{
    return {step, errno};
}

// In a folder that is sticky and writable by others, anyone may make a link
// under any free name: only the user's own links and those of the folder's
// owner are to be trusted there.
bool link_may_be_followed(const std::string& link, const struct stat& entry)
{
    std::string directory = directory_of(link);
    struct stat folder;
    if (stat(folder_name(directory), &folder) != 0)
        return false;
    bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || entry.st_uid == geteuid() || entry.st_uid == folder.st_uid;
}

} // namespace

bool follow_links(std::string& path, FileFault& fault)
{
    for (int hops = 0; hops < MOST_LINKS_IN_A_CHAIN; ++hops) {
        struct stat entry;
        if (lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode))
            return true;
        if (!link_may_be_followed(path, entry)) {
            fault = {"a link that another user made in a shared folder is not followed", 0};
            return false;
        }
        char target[4096];
        ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) {
            fault = {"a link that cannot be read", length < 0 ? errno : ENAMETOOLONG};
            return false;
        }
        std::string next(target, static_cast<std::size_t>(length));
        path = next[0] == '/' ? next : directory_of(path) + next;
    }
    fault = {"a chain of links that never ends", 0};
    return false;
}

bool write_every_byte(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC; // a write that takes nothing has no room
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
// The letters of the random part of a name.
constexpr std::string_view NAME_LETTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t RANDOM_LETTERS = 6;
// Of 62 to the 6th names, one taken by chance a hundred times in a row
// means something takes every name we try.
constexpr int NAMES_TO_TRY = 100;
// listxattr's size may grow between asking and listing, if someone sets an
// attribute meanwhile; a few rounds of that are all we wait for.
constexpr int TRIES_TO_LIST_ATTRIBUTES = 4;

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

bool flush_directory(const std::string& directory)
{
    int fd = open(folder_name(directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool flushed = fsync(fd) == 0;
    close(fd);
    return flushed;
}

// A name's random part holds a capital, a small letter and a digit, as
// the names people give their own files beside it ("backup", "old001",
// "BACKUP") seldom do, so that removing a leftover never takes one of
// theirs.
bool looks_random(std::string_view letters)
{
    auto has = [letters](int (*kind)(int)) {
        for (char letter : letters)
            if (kind(static_cast<unsigned char>(letter)))
                return true;
        return false;
    };
    return letters.size() == RANDOM_LETTERS &&
           letters.find_first_not_of(NAME_LETTERS) == std::string_view::npos && has(isupper) &&
           has(islower) && has(isdigit);
}

std::string random_letters()
{
    static std::mt19937 random{std::random_device{}()};
    std::string letters;
    while (!looks_random(letters)) {
        letters.clear();
        for (std::size_t i = 0; i < RANDOM_LETTERS; ++i)
            letters += NAME_LETTERS[random() % NAME_LETTERS.size()];
    }
    return letters;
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

// A new file in `directory` ("" for the current one). False, with errno,
// when the directory takes none.
bool make_new_file(const std::string& directory, const std::string& prefix, NewFile& file)
{
    file.prefix = prefix;
    if (nameless_files_can_be_named()) {
        file.fd = open(folder_name(directory), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (file.fd >= 0)
            return true;
        // An older kernel takes O_TMPFILE for a directory to open; a file
        // system without it says it cannot.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    for (int tries = 0; tries < NAMES_TO_TRY; ++tries) {
        file.temporary = prefix + random_letters();
        file.fd = open(file.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file.fd >= 0 || errno != EEXIST)
            break;
    }
    if (file.fd < 0)
        file.temporary.clear();
    return file.fd >= 0;
}

// The new file that takes the place of `path`, beside it: its temporary
// and second names are `path`, "." and six letters.
bool make_new_file(const std::string& path, NewFile& file)
{
    return make_new_file(directory_of(path), path + ".", file);
}

void discard(NewFile& file)
{
    int fault = errno;
    if (file.fd >= 0)
        close(file.fd);
    if (!file.temporary.empty())
        unlink(file.temporary.c_str());
    file.fd = -1;
    errno = fault;
}

// A nameless file's name: `name`, where nothing stands by it.
bool link_nameless(const NewFile& file, const std::string& name)
{
    std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The file's prefix and six random letters, a name that nothing had (the
// link fails where anything stands, as O_EXCL does); empty, with errno,
// when none could be given.
std::string link_under_unused_name(const NewFile& file)
{
    for (int tries = 0; tries < NAMES_TO_TRY; ++tries) {
        std::string name = file.prefix + random_letters();
        if (link_nameless(file, name))
            return name;
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

// Whether `name` is `prefix` followed by six letters of the random part.
bool has_random_name(std::string_view name, std::string_view prefix)
{
    return name.size() == prefix.size() + RANDOM_LETTERS &&
           name.substr(0, prefix.size()) == prefix && looks_random(name.substr(prefix.size()));
}

// A kill between the new file's second name and the rename leaves it
// there, whole; so may a kill while it is written under a temporary name.
// The user's own such files, with no other name, go before the next new
// file is made; another user's stay as they are.
void remove_leftovers(const std::string& path)
{
    std::string directory = directory_of(path);
    std::string prefix = path.substr(directory.size()) + ".";
    DIR* folder = opendir(folder_name(directory));
    if (!folder)
        return;
    while (dirent* entry = readdir(folder)) {
        if (!has_random_name(entry->d_name, prefix))
            continue;
        std::string leftover = directory + entry->d_name;
        struct stat file;
        if (lstat(leftover.c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
            file.st_uid == geteuid() && file.st_nlink == 1)
            unlink(leftover.c_str());
    }
    closedir(folder);
}

Replacement failed(Replacement::Outcome outcome, const char* step)
{
    return {outcome, fault_of(step)};
}

// The whole file, flushed, gets `path` as its name: over whatever stands
// there when `replace`, and only where nothing stands there otherwise.
// The directory is flushed after, so that the new name is on the disk too.
Replacement give_name(NewFile& file, const std::string& path, bool replace)
{
    if (!file.temporary.empty()) {
        bool named = replace ? rename(file.temporary.c_str(), path.c_str()) == 0
                             : link(file.temporary.c_str(), path.c_str()) == 0;
        if (!named) {
            Replacement naming =
                failed(Replacement::not_written, "can't give the new file its name");
            unlink(file.temporary.c_str());
            return naming;
        }
        if (!replace)
            unlink(file.temporary.c_str()); // the link gave it the name
        flush_directory(directory_of(path));
        return {};
    }
    // A nameless file can only be linked where nothing stands. Over an old
    // file it gets a second name first, and a rename gives it the file's.
    std::string name = path;
    Replacement naming;
    if (!link_nameless(file, name)) {
        bool taken = errno == EEXIST;
        naming = failed(Replacement::not_written, "can't give the new file its name");
        name.clear();
        if (replace && taken) {
            name = link_under_unused_name(file);
            naming = name.empty() ? failed(Replacement::not_written,
                                           "can't give the new file a name beside it")
                                  : Replacement{};
        }
    }
    if (close(file.fd) != 0 && naming == Replacement::written)
        naming = failed(Replacement::not_written, "can't close the new file");
    file.fd = -1;
    if (naming == Replacement::written && name != path && rename(name.c_str(), path.c_str()) != 0)
        naming = failed(Replacement::not_written, "can't rename the new file over the old one");
    if (naming == Replacement::written) {
        // Once the new name is in place there is nothing to undo, so a
        // directory that cannot be flushed is no failure of the Write.
        flush_directory(directory_of(path));
        return naming;
    }
    if (!name.empty())
        unlink(name.c_str());
    return naming;
}

// The content, flushed to the disk, then the name.
Replacement fill_and_name(NewFile& file, const std::string& path, const Content& content,
                          bool replace)
{
    Replacement filled;
    if (!content.write_to(file.fd))
        filled = failed(Replacement::not_written, "can't write it");
    else if (fsync(file.fd) != 0)
        filled = failed(Replacement::not_written, "can't flush it to the disk");
    else if (!file.temporary.empty() && close(file.fd) != 0)
        filled = failed(Replacement::not_written, "can't close the new file");
    else if (!file.temporary.empty())
        file.fd = -1;
    if (filled == Replacement::written)
        return give_name(file, path, replace);
    discard(file);
    return filled;
}

// A new file with the usual permissions, as the umask leaves them.
Replacement make_and_fill(const std::string& path, const Content& content, bool replace)
{
    NewFile file;
    if (!make_new_file(path, file))
        return failed(Replacement::not_opened, "can't make a new file beside it");
    if (fchmod(file.fd, new_file_mode()) != 0) {
        Replacement outcome =
            failed(Replacement::not_written, "can't set the new file's permissions");
        discard(file);
        return outcome;
    }
    return fill_and_name(file, path, content, replace);
}

// The names of a file's extended attributes (the ACL among them), each
// ended by a zero byte; false when they cannot be listed.
template <typename List>
bool attribute_names(List list, std::string& names)
{
    for (int tries = 0; tries < TRIES_TO_LIST_ATTRIBUTES; ++tries) {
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
// attributes, permissions. False, with errno, where it cannot (an ordinary
// user cannot give a file away).
bool take_owner_attributes_and_mode(int fd, const std::string& path, const struct stat& old)
{
    struct stat made;
    if (fstat(fd, &made) != 0)
        return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return copy_attributes(path, fd) && fchmod(fd, old.st_mode & 07777) == 0;
}

// Faults that say the new file may not be what the old one was, rather
// than that the disk failed: the file is then written in place.
bool is_refusal(int error)
{
    return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EINVAL || error == E2BIG || error == ERANGE || error == ENOSYS;
}

// Faults of the directory itself that refuse a new file in it: the file
// is then written in place.
bool directory_refuses_new_file(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// ---- Writing in place ----

// A copy of the file's old bytes, to put back if writing in place fails,
// whole and flushed, name and all, before the first new byte goes in; empty,
// with `fault`, where none could be made. Like the new file of a rename,
// the copy has no name until it is whole.
std::string keep_old_bytes(const std::string& path, FileFault& fault)
{
    int old = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (old < 0) {
        fault = fault_of("can't read its old bytes to keep a copy");
        return std::string();
    }
    std::string file_name = path.substr(directory_of(path).size());
    std::string copy_name;
    for (std::string place : {directory_of(path), std::string(SYSTEM_TEMPORARY_DIRECTORY)}) {
        NewFile copy;
        if (!make_new_file(place, place + file_name + "~", copy)) {
            fault = fault_of("can't make a copy of its old bytes");
            continue;
        }
        std::string name;
        if (lseek(old, 0, SEEK_SET) != 0 || !copy_bytes(old, copy.fd)) {
            fault = fault_of("can't copy its old bytes");
        } else if (fsync(copy.fd) != 0) {
            fault = fault_of("can't flush the copy of its old bytes");
        } else {
            name = copy.temporary.empty() ? link_under_unused_name(copy) : copy.temporary;
            if (name.empty())
                fault = fault_of("can't name the copy of its old bytes");
        }
        bool closed = close(copy.fd) == 0;
        if (!name.empty() && !closed)
            fault = fault_of("can't close the copy of its old bytes");
        else if (!name.empty() && !flush_directory(place))
            fault = fault_of("can't flush the folder of the copy of its old bytes");
        else if (!name.empty()) {
            copy_name = name;
            break;
        }
        if (!name.empty())
            unlink(name.c_str());
        else if (!copy.temporary.empty())
            unlink(copy.temporary.c_str());
    }
    close(old);
    return copy_name;
}

// The old bytes back in the file; the copy goes once they are on the disk.
bool put_back(int fd, const std::string& copy)
{
    int from = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    // Cut first, so the old bytes need no room beyond what they had.
    struct stat kept;
    bool back = fstat(from, &kept) == 0 && ftruncate(fd, kept.st_size) == 0 &&
                lseek(fd, 0, SEEK_SET) == 0 && copy_bytes(from, fd) && fsync(fd) == 0;
    close(from);
    if (back)
        unlink(copy.c_str());
    return back;
}

Replacement write_in_place(const std::string& path, const Content& content, const struct stat& old)
{
    int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failed(Replacement::not_opened, "can't open it to write");
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_ino != old.st_ino || opened.st_dev != old.st_dev) {
        close(fd); // something else took its name meanwhile
        return {Replacement::not_opened,
                {"another file took its name meanwhile, so it is not replaced", 0}};
    }
    // No copy, no Write: without it a fault half-way would tear the file.
    Replacement outcome;
    std::string copy = keep_old_bytes(path, outcome.fault);
    if (copy.empty()) {
        close(fd);
        outcome.outcome = Replacement::not_written;
        return outcome;
    }
    outcome = {};
    if (!content.write_to(fd))
        outcome = failed(Replacement::not_written, "can't write it");
    else if (ftruncate(fd, content.size()) != 0)
        outcome = failed(Replacement::not_written, "can't cut it to its new length");
    else if (fsync(fd) != 0)
        outcome = failed(Replacement::not_written, "can't flush it to the disk");
    if (outcome == Replacement::not_written && !put_back(fd, copy))
        outcome.fault.step += "; its old bytes are kept in " + copy;
    // Once fsync has said the new bytes are on the disk, a close that
    // reports an error changes nothing of them: the Write went through.
    close(fd);
    if (outcome == Replacement::written)
        unlink(copy.c_str());
    return outcome;
}

Replacement replace_content(const std::string& path, const Content& content)
{
    FileSizeSignalIgnored file_size_signal_ignored;
    struct stat old;
    bool exists = lstat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return failed(Replacement::not_opened, "can't look it up");
    remove_leftovers(path);
    if (!exists || S_ISLNK(old.st_mode))
        return make_and_fill(path, content, true); // nothing there to keep
    // A file we may not open for writing stays as it is.
    if (!S_ISREG(old.st_mode))
        return {Replacement::not_opened, {"not a regular file, so it is not replaced", 0}};
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return {Replacement::not_opened,
                {"this file may not be written to, so it is not replaced", 0}};
    if (old.st_nlink > 1)
        return write_in_place(path, content, old); // a rename would part its names
    NewFile file;
    if (!make_new_file(path, file)) {
        if (directory_refuses_new_file(errno))
            return write_in_place(path, content, old);
        return failed(Replacement::not_opened, "can't make a new file beside it");
    }
    if (take_owner_attributes_and_mode(file.fd, path, old))
        return fill_and_name(file, path, content, true);
    Replacement taking = failed(Replacement::not_written,
                                "can't give the new file the old one's owner and attributes");
    discard(file);
    if (is_refusal(taking.fault.error))
        return write_in_place(path, content, old);
    return taking;
}

Replacement create_content(const std::string& path, const Content& content)
{
    FileSizeSignalIgnored file_size_signal_ignored;
    struct stat taken;
    if (lstat(path.c_str(), &taken) == 0)
        return {Replacement::not_opened, {"something has that name already", EEXIST}};
    Replacement outcome = make_and_fill(path, content, false);
    // Something took the name meanwhile.
    if (outcome == Replacement::not_written && lstat(path.c_str(), &taken) == 0)
        return {Replacement::not_opened, {"something took that name meanwhile", EEXIST}};
    return outcome;
}

FileIdentity identity_from(const struct stat& file)
{
    return {file.st_dev, file.st_ino, file.st_size,
            static_cast<long long>(file.st_mtim.tv_sec) * 1000000000LL + file.st_mtim.tv_nsec};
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

// ---- The folder's lock ----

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
