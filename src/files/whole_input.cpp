// Reading the input whole, from a file or standard input.
#include "files/whole_input.h"

#include "files/read_every_byte.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

std::optional<std::string> read_whole_input(const std::string& name)
{
    int fd = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = read_every_byte(fd, buffer, sizeof buffer);
        if (n < 0) {
            int fault = errno;
            if (fd != STDIN_FILENO)
                close(fd);
            errno = fault;
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) < sizeof buffer)
            break;
    }
    if (fd != STDIN_FILENO)
        close(fd);
    return bytes;
}
