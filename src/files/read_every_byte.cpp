// Reading a file's bytes until a buffer is full, whatever signals come.
#include "files/read_every_byte.h"

#include <cerrno>

#include <unistd.h>

ssize_t read_every_byte(int fd, char* bytes, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}
