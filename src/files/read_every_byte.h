// Reading a file's bytes until a buffer is full, whatever signals come.
#pragma once

#include <cstddef>

#include <sys/types.h>

// Reads into `bytes` until `size` bytes have come or the file ends, and
// reads on after a signal broke a read off. Gives the number of bytes read
// (fewer than `size` only at the end of the file), or -1 with errno set
// when a read failed.
ssize_t read_every_byte(int fd, char* bytes, std::size_t size);
