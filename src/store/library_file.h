// The library file: the whole library read from or written to disk.
#pragma once

constexpr const char* LIBRARY_FILE_NAME = "QUILO200.DAT";

// The name Read and Write use, set once at start-up.
extern char library_file_name[64];
void set_library_file_name();

void read_library();
void write_library();
