// A file's folder, and the file a chain of links ends at.
#pragma once

#include "files/file_fault.h"

#include <string>

// "dir/" for "dir/name", empty for a name in the current directory.
std::string directory_of(const std::string& path);

// The file a chain of links ends at (which need not exist yet), so that a
// link by the library file's name stays a link. False, with the reason, for
// a chain that never ends, and for a link in a folder that is sticky and
// writable by others (a shared folder, /tmp) that neither the user nor the
// folder's owner made: such a link is never followed, as the kernel's
// protected_symlinks has it, whatever that is set to.
bool follow_links(std::string& path, FileFault& fault);
