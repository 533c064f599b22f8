// Inside files/ only: a new file made what an old one was, owner, group,
// extended attributes (the ACL among them) and permissions.
#pragma once

#include <string>

#include <sys/stat.h>

namespace files_internal {

// The new file becomes what the old one was: owner, group, extended
// attributes, permissions. False, with errno, where it cannot (an ordinary
// user cannot give a file away).
bool take_owner_attributes_and_mode(int fd, const std::string& path, const struct stat& old);

} // namespace files_internal
