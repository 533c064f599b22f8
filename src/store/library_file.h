// The library file: its name, the records as they lie in it, read whole or
// handed to the writer as byte pieces, and what the file was when this run
// last read or wrote it.
#pragma once

#include "files/file_identity.h"
#include "store/record.h"

#include <cstdint>
#include <span>
#include <string_view>

constexpr const char* LIBRARY_FILE_NAME = "QUILO200.DAT";
// Where the library goes when the program is ended with changes unwritten.
// When it is taken, by an earlier copy never brought back, the copy goes to
// QUILO200.SA1, and so on to QUILO200.SA9.
constexpr const char* RESCUE_FILE_NAME = "QUILO200.SAV";
constexpr int LAST_RESCUE_NUMBER = 9;

// The name Read and Write use, set once at start-up. Its buffer keeps the
// 64 bytes the name has always had; only LIBRARY_FILE_NAME is ever put in
// it, which fits with its zero byte.
constexpr std::size_t LIBRARY_FILE_NAME_ROOM = 64;
static_assert(std::string_view(LIBRARY_FILE_NAME).size() < LIBRARY_FILE_NAME_ROOM);
extern char library_file_name[LIBRARY_FILE_NAME_ROOM];
void set_library_file_name();

// The library as Write puts it on disk: the bytes of every record, a piece
// each, in table order, read from their blocks where they lie.
std::span<const std::string_view> library_records();

// What the library file was when this run last read or wrote it, so that
// a Write over a file changed since then warns before it asks. Unknown
// until the first Read or Write.
struct LibraryFileSeen {
    bool known = false;
    FileIdentity identity;
};
extern LibraryFileSeen library_file_seen;

// The whole records of a library file, read into blocks of their own and
// held apart from the library, so that a file that fails half-way costs the
// library nothing. A partial record at the file's end is left out, and so is
// every record after the table's MAX_RECORDS. `name` is the file itself: a
// link there is not followed (links.h follows them first).
struct LibraryFileRead {
    // not_read: the file could not be opened, is no regular file, or failed
    // before its end; out_of_memory: a block could not be had. In both cases
    // nothing is held any more.
    enum Outcome { read, not_read, out_of_memory };
    Outcome outcome = not_read;
    std::uint16_t count = 0;
    // What the file was, where it could be told.
    bool identified = false;
    FileIdentity identity;
};
LibraryFileRead read_library_file(const char* name);

// The records read take the library's place, and the file they came from is
// the one this run last read.
void take_library_read(const LibraryFileRead& read);

// Called once the terminal has gone (hangup, a signal, end of input): if the
// library holds changes that were never written, they go to a rescue file
// beside the library file, never over it nor over an earlier rescue file.
// Says on stderr what it did.
void write_rescue_copy();
