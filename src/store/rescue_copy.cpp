// The rescue copy: the changed library in a file of its own, when the
// program is ended before it was written.
#include "files/file_replacement.h"
#include "files/links.h"
#include "store/library_file.h"
#include "store/record.h"

#include <cstdio>
#include <string>

#include <sys/stat.h>

namespace {

// QUILO200.SAV, then QUILO200.SA1 to QUILO200.SA9.
std::string rescue_name(int number)
{
    std::string name = RESCUE_FILE_NAME;
    if (number > 0)
        name.back() = static_cast<char>('0' + number);
    return name;
}

bool name_taken(const std::string& path)
{
    struct stat entry;
    return lstat(path.c_str(), &entry) == 0;
}

} // namespace

void write_rescue_copy()
{
    if (!library_changed || record_count == 0)
        return;
    std::string name = library_file_name[0] ? library_file_name : LIBRARY_FILE_NAME;
    std::string directory = directory_of(name);
    // An earlier copy may hold records never brought back: each copy gets
    // the first name of the series that nothing has.
    for (int number = 0; number <= LAST_RESCUE_NUMBER; ++number) {
        std::string rescue = directory + rescue_name(number);
        if (create_with(rescue, library_records()).outcome == Replacement::written) {
            std::fprintf(stderr, "quilo: the records not yet written to %s are saved in %s\n",
                         name.c_str(), rescue.c_str());
            return;
        }
        // A name that something has sends the copy on to the next one.
        if (!name_taken(rescue)) {
            std::fprintf(stderr,
                         "quilo: the records not yet written to %s could not be saved in %s\n",
                         name.c_str(), rescue.c_str());
            return;
        }
    }
    std::fprintf(stderr,
                 "quilo: the records not yet written to %s could not be saved: %s to %s are "
                 "all taken\n",
                 name.c_str(), (directory + rescue_name(0)).c_str(),
                 (directory + rescue_name(LAST_RESCUE_NUMBER)).c_str());
}
