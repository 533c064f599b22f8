// The record of one album and the table of records that is the library.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

constexpr std::size_t RECORD_SIZE = 128;
constexpr std::uint16_t MAX_RECORDS = 4096;

// One album, byte for byte as it lies in the library file.
struct CdRecord {
    std::uint16_t reserved; // kept as read; new entries hold 0
    char artist[51];
    char title[51];
    char label[22];
    std::uint16_t discs;
};

static_assert(std::endian::native == std::endian::little,
              "the library file holds little-endian numbers");
static_assert(sizeof(CdRecord) == RECORD_SIZE);
static_assert(offsetof(CdRecord, reserved) == 0);
static_assert(offsetof(CdRecord, artist) == 2);
static_assert(offsetof(CdRecord, title) == 53);
static_assert(offsetof(CdRecord, label) == 104);
static_assert(offsetof(CdRecord, discs) == 126);

// Slots 0 to record_count - 1 own the records of the library; slot
// record_count may hold the entry being typed or the block being read.
extern CdRecord* record_table[MAX_RECORDS];
extern std::uint16_t record_count;

// True once records were added, deleted or reordered since the library
// was last read or written.
extern bool library_changed;

// A file written elsewhere may fill a field without its zero byte;
// the field's end is then the text's end.
template <std::size_t N>
std::string_view field_text(const char (&field)[N])
{
    return std::string_view(field, strnlen(field, N));
}

// A cleared block for one record, or nullptr when memory has run out.
CdRecord* new_record_block();
void release_record_block(CdRecord* block);

// Empties the entry in slot record_count: `reserved` 0, artist, title and
// label empty texts, no discs; the bytes after each text's zero byte stay
// as they were. A block from new_record_block is all zero bytes already;
// Add empties its entry all the same, whatever block it was given.
void blank_record();
void remove_record(std::uint16_t index);
void release_all();
