// Replacing a file's whole content. Where a rename keeps the file what it
// was, the new content goes to a new file beside it, nameless until every byte
// is on the disk, which then takes the old one's place. Otherwise the file
// is written in place, once a copy of its old bytes is safe on the disk.
#include "files/file_replacement.h"

#include "files/file_steps.h"
#include "files/in_place.h"
#include "files/links.h"
#include "files/new_file.h"
#include "files/ownership.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace files_internal;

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

mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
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
    if (close(file.fd) != 0 && naming.outcome == Replacement::written)
        naming = failed(Replacement::not_written, "can't close the new file");
    file.fd = -1;
    if (naming.outcome == Replacement::written && name != path &&
        rename(name.c_str(), path.c_str()) != 0)
        naming = failed(Replacement::not_written, "can't rename the new file over the old one");
    if (naming.outcome == Replacement::written) {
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
    if (filled.outcome == Replacement::written)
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
        Replacement refused =
            failed(Replacement::not_written, "can't set the new file's permissions");
        discard(file);
        return refused;
    }
    return fill_and_name(file, path, content, replace);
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

Replacement replace_unless_refused(const std::string& path, const Content& content)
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
        return failed(Replacement::not_opened,
                      FileFault{"not a regular file, so it is not replaced", 0});
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return failed(Replacement::not_opened,
                      FileFault{"this file may not be written to, so it is not replaced", 0});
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

// Once the file holds its new bytes, the copies of old bytes that earlier
// replacements left beside it hold nothing it needs.
Replacement replace_content(const std::string& path, const Content& content)
{
    Replacement replacement = replace_unless_refused(path, content);
    if (replacement.outcome == Replacement::written)
        for (const std::string& copy : own_files_named_after(path, '~'))
            if (copy != replacement.copy)
                unlink(copy.c_str());
    return replacement;
}

Replacement create_content(const std::string& path, const Content& content)
{
    FileSizeSignalIgnored file_size_signal_ignored;
    struct stat taken;
    if (lstat(path.c_str(), &taken) == 0)
        return failed(Replacement::not_opened,
                      FileFault{"something has that name already", EEXIST});
    Replacement made = make_and_fill(path, content, false);
    // Something took the name meanwhile.
    if (made.outcome == Replacement::not_written && lstat(path.c_str(), &taken) == 0)
        return failed(Replacement::not_opened,
                      FileFault{"something took that name meanwhile", EEXIST});
    return made;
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

std::vector<std::string> copies_left_beside(const std::string& path)
{
    return own_files_named_after(path, '~');
}
