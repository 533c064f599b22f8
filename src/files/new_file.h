// Inside files/ only: a new file beside an old one, nameless until it is
// whole, and the random names it may be given.
#pragma once

#include <string>
#include <vector>

namespace files_internal {

// Nameless (made with O_TMPFILE) until it is whole, or, where the file
// system cannot make such a file, under a temporary name: `prefix` and six
// letters.
struct NewFile {
    int fd = -1;
    std::string prefix;
    std::string temporary;
};

// A new file in `directory` ("" for the current one). False, with errno,
// when the directory takes none.
bool make_new_file(const std::string& directory, const std::string& prefix, NewFile& file);
// The new file that takes the place of `path`, beside it: its temporary
// and second names are `path`, "." and six letters.
bool make_new_file(const std::string& path, NewFile& file);

// The new file closed and its temporary name removed; errno stays what it was.
void discard(NewFile& file);

// A nameless file's name: `name`, where nothing stands by it.
bool link_nameless(const NewFile& file, const std::string& name);
// The file's prefix and six random letters, a name that nothing had (the
// link fails where anything stands, as O_EXCL does); empty, with errno,
// when none could be given.
std::string link_under_unused_name(const NewFile& file);

// The user's own regular files with no other name beside `path` whose
// names are its name, `separator` and six random letters, as the writer
// gives them: a new file's second name ('.'), a copy of old bytes ('~').
// Sorted; another user's files, and the user's own names ("backup",
// "old001"), are never among them.
std::vector<std::string> own_files_named_after(const std::string& path, char separator);

// A kill between the new file's second name and the rename leaves it
// there, whole; so may a kill while it is written under a temporary name.
// The user's own such files, with no other name, go before the next new
// file is made; another user's stay as they are.
void remove_leftovers(const std::string& path);

} // namespace files_internal
