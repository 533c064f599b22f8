// Reading the input whole, and putting the output in place in one step.
#include "convert/files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A write may take only part of the bytes, so the loop drops what went and offers the rest until
// none is left. Empty input succeeds without a call.
bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        // A signal came before a byte was taken, so the same bytes are offered again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// mkostemp makes its file 0600, and the rename would pass that on to the output. So a regular file
// at the path hands on its own mode, and otherwise the umask decides: 022 gives 0644.
mode_t mode_of_new_file(const std::string& path)
{
    struct stat old;
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        return old.st_mode & 07777;
    // The mask can be read only by setting it, so it is put back at once.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::optional<std::string> read_whole_input(const std::string& name)
{
    int fd = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close may change errno, which the caller reads for the reason.
            int fault = errno;
            if (fd != STDIN_FILENO)
                close(fd);
            errno = fault;
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (fd != STDIN_FILENO)
        close(fd);
    return bytes;
}

Replacement replace_with_text(const std::string& path, std::string_view text)
{
    // Past a file size limit the write must fail, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The temporary lies in the folder of the path, since rename replaces a file in one step only
    // within one file system.
    std::string temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Replacement::not_opened;
    // The bytes must reach the disk before the rename gives them the name.
    bool ok = fchmod(fd, mode_of_new_file(path)) == 0 && write_all(fd, text) && fsync(fd) == 0;
    // close stands first so that it runs after a failure too.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        int fault = errno;
        unlink(temporary.c_str());
        errno = fault;
        return Replacement::not_written;
    }
    return Replacement::written;
}

bool write_standard_output(std::string_view bytes)
{
    return write_all(STDOUT_FILENO, bytes);
}
