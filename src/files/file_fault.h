// What failed while a file was replaced or its links followed, and why.
#pragma once

#include <string>

// What failed, and why: the step in a few words ("can't keep a copy of its
// old bytes") and the errno it failed with, 0 where the words say it all
// ("not a regular file, so it is not replaced"). Empty when nothing failed.
struct FileFault {
    std::string step;
    int error = 0;
    // "step: the system's words for the errno", for a message.
    std::string text() const;
};
