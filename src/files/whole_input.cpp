// Reading the input whole, from a file or standard input.
#include "files/whole_input.h"

#include "files/read_every_byte.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<std::string> failed(int fd, int fault)
{
    if (fd != STDIN_FILENO)
        close(fd);
    errno = fault;
    return std::nullopt;
}

} // namespace

std::optional<std::string> read_whole_input(const std::string& name, std::size_t most)
{
    int fd = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    // A file that says its size is refused before a byte is read, and read
    // into one block of its size.
    struct stat file;
    if (fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) {
        if (static_cast<std::uintmax_t>(file.st_size) > most)
            return failed(fd, EFBIG);
        bytes.reserve(static_cast<std::size_t>(file.st_size) + 1);
    }
    char buffer[65536];
    while (bytes.size() <= most) {
        ssize_t n = read_every_byte(fd, buffer, sizeof buffer);
        if (n < 0)
            return failed(fd, errno);
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (bytes.size() > most)
        return failed(fd, EFBIG);
    if (fd != STDIN_FILENO)
        close(fd);
    return bytes;
}

std::optional<std::string> read_whole_input(const std::string& name)
{
    return read_whole_input(name, std::string().max_size());
}
