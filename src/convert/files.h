// The files quilo-convert reads and writes: a name, or - for standard input
// and output.
#pragma once

#include "store/file_replacement.h"
#include "store/record.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The whole content of the input, or nullopt with errno set.
std::optional<std::string> read_whole_input(const std::string& name);

// Like the library file's replacement, for a text: whatever fails, `path`
// holds its old content whole or the new content whole.
Replacement replace_with_text(const std::string& path, std::string_view text);

// Everything on standard output, flushed; false when it did not all go.
bool write_standard_output(std::string_view bytes);
