// The input quilo-convert reads: a file by its name, or - for standard input.
#pragma once

#include <optional>
#include <string>

// The whole content of the input, or nullopt with errno set.
std::optional<std::string> read_whole_input(const std::string& name);
// The same, but an input of more than `most` bytes is refused with EFBIG:
// at once where its size is known, else as soon as the bytes pass it (so
// that /dev/zero ends too).
std::optional<std::string> read_whole_input(const std::string& name, std::size_t most);
