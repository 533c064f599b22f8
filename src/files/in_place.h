// Inside files/ only: a file written in place, once a copy of its old bytes
// is whole on the disk, for a file a rename would not keep what it was.
#pragma once

#include "files/file_replacement.h"
#include "files/file_steps.h"

#include <string>

#include <sys/stat.h>

namespace files_internal {

// The content written into the file `path` itself, which `old` describes
// as it was looked up. Its old bytes are copied first (`path` and "~" and
// six letters, beside it or in /tmp): no copy, no Write (not_written). The
// copy is put back if the writing fails; where it cannot be, the file is
// torn and the copy stays, named in `copy`. A copy that cannot be removed
// after a good Write is named there too. not_opened where the file cannot be opened for
// writing or another file took its name meanwhile.
Replacement write_in_place(const std::string& path, const Content& content, const struct stat& old);

} // namespace files_internal
