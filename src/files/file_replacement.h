// Replacing a file's whole content, so that a fault never leaves it half-written.
#pragma once

#include <span>
#include <string>
#include <string_view>

// What became of a file's new content. After not_opened or not_written,
// errno tells why.
enum class Replacement { written, not_opened, not_written };

// "dir/" for "dir/name", empty for a name in the current directory.
std::string directory_of(const std::string& path);

// The file a chain of links ends at (which need not exist yet), so that a
// link by the library file's name stays a link. False for a chain that
// never ends.
bool follow_links(std::string& path);

// Puts `pieces`, laid end to end, in the place of the file at `path`, and
// keeps the file what it was: its links, owner, group, permissions, ACL and
// extended attributes. A new file takes the old one's place by a rename
// where that keeps all of these; otherwise the file is written in place,
// with a copy of its old bytes (`path` and "~" and six letters, beside it or
// in /tmp) that is put back if the Write fails and stays if the program is
// killed during it. A file that may not be opened for writing (made
// read-only, say) is left as it is: not_opened. A link at `path` itself is
// replaced, not followed. Each piece is written from where it lies, so the
// library's records go to the disk without being copied.
Replacement replace_with(const std::string& path, std::span<const std::string_view> pieces);
Replacement replace_with_bytes(const std::string& path, std::string_view bytes);

// Puts `pieces` in a new file at `path`, never in the place of anything:
// the name is given only once every byte is on the disk, and not_opened
// says that something stood there already or the directory takes no file.
Replacement create_with(const std::string& path, std::span<const std::string_view> pieces);
Replacement create_with_bytes(const std::string& path, std::string_view bytes);

// Every byte, however many writes it takes; a write that takes none (a full
// disk, say) or fails is a failure.
bool write_every_byte(int fd, std::string_view bytes);
