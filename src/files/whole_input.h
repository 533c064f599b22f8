// The input quilo-convert reads: a file by its name, or - for standard input.
#pragma once

#include <optional>
#include <string>

// The whole content of the input, or nullopt with errno set.
std::optional<std::string> read_whole_input(const std::string& name);
