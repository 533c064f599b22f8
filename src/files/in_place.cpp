// Writing a file in place, with a copy of its old bytes whole on the disk
// until the new ones are.
#include "files/in_place.h"

#include "files/links.h"
#include "files/new_file.h"
#include "files/read_every_byte.h"

#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace files_internal {

namespace {

// Where the copy of a file written in place goes when its own directory
// takes no new file.
constexpr const char* SYSTEM_TEMPORARY_DIRECTORY = "/tmp/";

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

// The old bytes back in the file, and on the disk.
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
    return back;
}

} // namespace

Replacement write_in_place(const std::string& path, const Content& content, const struct stat& old)
{
    int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failed(Replacement::not_opened, "can't open it to write");
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_ino != old.st_ino || opened.st_dev != old.st_dev) {
        close(fd); // something else took its name meanwhile
        return failed(Replacement::not_opened,
                      FileFault{"another file took its name meanwhile, so it is not replaced", 0});
    }
    // No copy, no Write: without it a fault half-way would tear the file.
    FileFault not_kept;
    std::string copy = keep_old_bytes(path, not_kept);
    if (copy.empty()) {
        close(fd);
        return failed(Replacement::not_written, not_kept);
    }
    Replacement replacement;
    if (!content.write_to(fd))
        replacement = failed(Replacement::not_written, "can't write it");
    else if (ftruncate(fd, content.size()) != 0)
        replacement = failed(Replacement::not_written, "can't cut it to its new length");
    else if (fsync(fd) != 0)
        replacement = failed(Replacement::not_written, "can't flush it to the disk");
    if (replacement.outcome == Replacement::not_written && !put_back(fd, copy)) {
        replacement.outcome = Replacement::torn;
        replacement.fault.step += "; its old bytes are kept in " + copy;
        replacement.copy = copy;
    }
    // Once fsync has said the new bytes are on the disk, a close that
    // reports an error changes nothing of them: the Write went through.
    close(fd);
    // The copy goes once the file's bytes, new or old, are on the disk; one
    // that cannot be removed is said, and a later replacement removes it.
    if (replacement.outcome != Replacement::torn && unlink(copy.c_str()) != 0)
        replacement.copy = copy;
    return replacement;
}

} // namespace files_internal
