// A file's folder, and the file a chain of links ends at, where each link
// may be trusted.
#include "files/links.h"

#include "files/file_steps.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using files_internal::folder_name;

std::string directory_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

// The kernel gives up on a chain of more links than this (ELOOP); so do we.
constexpr int MOST_LINKS_IN_A_CHAIN = 40;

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
