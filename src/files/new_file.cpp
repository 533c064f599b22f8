// A new file beside an old one: made nameless (O_TMPFILE) where the file
// system can, under a random temporary name where it cannot, and named
// only once it is whole.
#include "files/new_file.h"

#include "files/file_steps.h"
#include "files/links.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <random>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files_internal {

namespace {

// The letters of the random part of a name.
constexpr std::string_view NAME_LETTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t RANDOM_LETTERS = 6;
// Of 62 to the 6th names, one taken by chance a hundred times in a row
// means something takes every name we try.
constexpr int NAMES_TO_TRY = 100;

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

// A nameless file is named through /proc/self/fd; without /proc it could
// never be given a name.
bool nameless_files_can_be_named()
{
    return access("/proc/self/fd", X_OK) == 0;
}

// Whether `name` is `prefix` followed by six letters of the random part.
bool has_random_name(std::string_view name, std::string_view prefix)
{
    return name.size() == prefix.size() + RANDOM_LETTERS &&
           name.substr(0, prefix.size()) == prefix && looks_random(name.substr(prefix.size()));
}

} // namespace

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

bool link_nameless(const NewFile& file, const std::string& name)
{
    std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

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

std::vector<std::string> own_files_named_after(const std::string& path, char separator)
{
    std::string directory = directory_of(path);
    std::string prefix = path.substr(directory.size()) + separator;
    std::vector<std::string> names;
    DIR* folder = opendir(folder_name(directory));
    if (!folder)
        return names;
    while (dirent* entry = readdir(folder)) {
        if (!has_random_name(entry->d_name, prefix))
            continue;
        std::string name = directory + entry->d_name;
        struct stat file;
        if (lstat(name.c_str(), &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == geteuid() &&
            file.st_nlink == 1)
            names.push_back(name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

void remove_leftovers(const std::string& path)
{
    for (const std::string& leftover : own_files_named_after(path, '.'))
        unlink(leftover.c_str());
}

} // namespace files_internal
