// A new file given the owner, group, extended attributes and permissions
// of the old one whose place it takes.
#include "files/ownership.h"

#include <cerrno>

#include <sys/xattr.h>
#include <unistd.h>

namespace files_internal {

namespace {

// listxattr's size may grow between asking and listing, if someone sets an
// attribute meanwhile; a few rounds of that are all we wait for.
constexpr int TRIES_TO_LIST_ATTRIBUTES = 4;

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

} // namespace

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

} // namespace files_internal
