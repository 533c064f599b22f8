// Replacing a file's whole content, so that a fault never leaves it half-written.
#pragma once

#include "store/record.h"

#include <span>
#include <string>

enum class Replacement { written, not_opened, not_written };

// "dir/" for "dir/name", empty for a name in the current directory.
std::string directory_of(const std::string& path);

// The file a chain of links ends at (which need not exist yet), so that a
// link by the library file's name stays a link. False for a chain that
// never ends.
bool follow_links(std::string& path);

// Puts `records`, each its whole 128 bytes, in order, in the place of the
// file at `path`: whatever fails, `path` holds its old content whole or the
// new content whole. A link at `path` itself is replaced, not followed.
Replacement replace_with_records(const std::string& path, std::span<CdRecord* const> records);
