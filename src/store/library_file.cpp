// Read and Write: the library file in the current directory.
#include "store/library_file.h"

#include <cstring>

char library_file_name[64];

void set_library_file_name()
{
    std::strncpy(library_file_name, LIBRARY_FILE_NAME, sizeof library_file_name - 1);
}

void read_library() {}

void write_library() {}
