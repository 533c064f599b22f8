// The library file: the whole library read from or written to disk.
#pragma once

constexpr const char* LIBRARY_FILE_NAME = "QUILO200.DAT";
// Where the library goes when the program is ended with changes unwritten.
constexpr const char* RESCUE_FILE_NAME = "QUILO200.SAV";

// The name Read and Write use, set once at start-up.
extern char library_file_name[64];
void set_library_file_name();

void read_library();
void write_library();

// Called once the terminal has gone (hangup, a signal, end of input): if the
// library holds changes that were never written, they go to the rescue file
// beside the library file, never over it. Says on stderr what it did.
void write_rescue_copy();
