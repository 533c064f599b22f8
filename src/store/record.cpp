// The record table and the operations the commands share on it.
#include "store/record.h"

#include <new>

// Holds the record table and frees its blocks: remove_record and release_all free only slots below
// record_count, so a block in slot record_count is left to whoever put it there.
CdRecord* record_table[MAX_RECORDS];
std::uint16_t record_count = 0;
bool library_changed = false;

CdRecord* new_record_block()
{
    return new (std::nothrow) CdRecord{};
}

void release_record_block(CdRecord* block)
{
    delete block;
}

void blank_record()
{
    CdRecord* entry = record_table[record_count];
    entry->reserved = 0;
    entry->artist[0] = 0;
    entry->title[0] = 0;
    entry->label[0] = 0;
    entry->discs = 0;
}

void remove_record(std::uint16_t index)
{
    release_record_block(record_table[index]);
    // Keeps the order: of 5 records, removing index 1 moves slots 2 to 4 down by one.
    for (std::uint16_t slot = index + 1; slot < record_count; ++slot)
        record_table[slot - 1] = record_table[slot];
    --record_count;
    library_changed = true;
}

void release_all()
{
    for (std::uint16_t slot = 0; slot < record_count; ++slot)
        release_record_block(record_table[slot]);
    record_count = 0;
}
