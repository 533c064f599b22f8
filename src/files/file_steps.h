// Inside files/ only: the steps its rooms share (a folder's name for the
// system calls, a fault with its errno, a folder flushed, a file's new content).
#pragma once

#include "files/file_replacement.h"

#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace files_internal {

// A folder as directory_of gives it, as the system calls take it: "." for
// the current one.
const char* folder_name(const std::string& directory);

// The fault of `step`, with the errno it failed with.
FileFault fault_of(const char* step);
Replacement failed(Replacement::Outcome outcome, const char* step);
// The fault as given: its words, and the errno they go with or 0.
Replacement failed(Replacement::Outcome outcome, FileFault fault);

// The folder on the disk, so that a name given in it is there too; false,
// with errno, where it cannot be.
bool flush_directory(const std::string& directory);

// A file's new content: pieces of bytes laid end to end, each written from
// where it lies.
class Content {
public:
    explicit Content(std::span<const std::string_view> pieces) : pieces(pieces) {}

    bool write_to(int fd) const
    {
        for (std::string_view piece : pieces)
            if (!write_every_byte(fd, piece))
                return false;
        return true;
    }

    off_t size() const
    {
        std::size_t size = 0;
        for (std::string_view piece : pieces)
            size += piece.size();
        return static_cast<off_t>(size);
    }

private:
    std::span<const std::string_view> pieces;
};

} // namespace files_internal
