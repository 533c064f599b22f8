// Sort: the library put in order of artist, then title, case aside.
#include "commands/commands.h"

#include "console/console.h"
#include "store/record.h"
#include "text/case_fold.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

// The views are the whole fields: a text ends at its zero byte or at the
// field's end, so nothing measures it first.
template <std::size_t N>
std::string_view whole_field(const char (&field)[N])
{
    return std::string_view(field, N);
}

bool sorts_after(const CdRecord& first, const CdRecord& second)
{
    int artists = compare_nocase(whole_field(first.artist), whole_field(second.artist));
    if (artists != 0)
        return artists > 0;
    return compare_nocase(whole_field(first.title), whole_field(second.title)) > 0;
}

// The exchange sort compares every pair of records, some 8.4 million for a
// full library. Each record is therefore ranked once beforehand: records
// with equal keys share a rank, and a rank is greater exactly where the key
// sorts after, so comparing two ranks tells what comparing the two records
// would, and the exchanges are the same.
std::uint16_t ranks[MAX_RECORDS];           // by slot, kept in step with the slots
std::uint64_t new_key_at[MAX_RECORDS / 64]; // by place in key order: a key unlike the one before
std::uint16_t new_keys_before[MAX_RECORDS / 64];

constexpr std::uint16_t PLACED = 0x8000; // above every slot number and rank

// The rank of the record at this place in key order: how many different
// keys come before it.
std::uint16_t rank_at(std::uint16_t place)
{
    std::uint64_t word = new_key_at[place / 64];
    std::uint64_t up_to_place = word & (~std::uint64_t{0} >> (63 - place % 64));
    return static_cast<std::uint16_t>(new_keys_before[place / 64] + std::popcount(up_to_place) - 1);
}

// The slot numbers are ordered by key in the ranks array itself; then each
// slot is given the rank of its place by following the cycles of that
// order, so no second array of 8 KiB is needed.
void rank_records(std::uint16_t count)
{
    for (std::uint16_t slot = 0; slot < count; ++slot)
        ranks[slot] = slot;
    std::sort(ranks, ranks + count, [](std::uint16_t a, std::uint16_t b) {
        return sorts_after(*record_table[b], *record_table[a]);
    });
    std::fill(std::begin(new_key_at), std::end(new_key_at), 0);
    for (std::uint16_t place = 0; place < count; ++place)
        if (place == 0 || sorts_after(*record_table[ranks[place]], *record_table[ranks[place - 1]]))
            new_key_at[place / 64] |= std::uint64_t{1} << (place % 64);
    std::uint16_t keys = 0;
    for (std::size_t word = 0; word < std::size(new_key_at); ++word) {
        new_keys_before[word] = keys;
        keys = static_cast<std::uint16_t>(keys + std::popcount(new_key_at[word]));
    }
    // ranks[place] is the slot at that place; it becomes ranks[slot].
    for (std::uint16_t start = 0; start < count; ++start) {
        if (ranks[start] & PLACED)
            continue;
        std::uint16_t place = start;
        std::uint16_t slot = ranks[start];
        for (;;) {
            std::uint16_t slot_at_next_place = ranks[slot];
            ranks[slot] = static_cast<std::uint16_t>(rank_at(place) | PLACED);
            if (slot == start)
                break;
            place = slot;
            slot = slot_at_next_place;
        }
    }
    for (std::uint16_t slot = 0; slot < count; ++slot)
        ranks[slot] = static_cast<std::uint16_t>(ranks[slot] & ~PLACED);
}

// One pass: the least of slots i to the end comes to slot i. Slot i and its
// rank are held aside during the pass and put back before the next progress
// line, so the table is whole whenever the program could be ended. Each
// exchange brings a record of lower rank, so the one held at the end is
// another exactly when the pass made an exchange. Exchanging through the
// table (slot i written and read again at every exchange) makes a full sort
// a quarter slower, so the pass exchanges slots itself, references only.
bool sort_pass(std::uint16_t i, std::uint16_t count)
{
    CdRecord* const first = record_table[i];
    CdRecord* held = first;
    std::uint16_t held_rank = ranks[i];
// The loop's body runs some 8.4 million times in the sort of a full
// library; unrolled four times, it takes a fifth off the sort's time
// (bench/figures.py).
#pragma GCC unroll 4
    for (std::uint16_t j = i + 1; j < count; ++j) {
        if (held_rank > ranks[j]) {
            std::swap(held, record_table[j]);
            std::swap(held_rank, ranks[j]);
        }
    }
    record_table[i] = held;
    ranks[i] = held_rank;
    return held != first;
}

} // namespace

// Each pass brings the least of the remaining records to slot i: slot i is
// exchanged with every later record that sorts before the one it holds at
// that moment, which decides where records with equal keys end up.
void sort_library()
{
    open_panel(22, 12, 58, 14, COLOR_DIALOG);
    if (record_count < 2)
        return;
    const std::uint16_t count = record_count;
    rank_records(count);
    for (std::uint16_t i = 0; i + 1 < count; ++i) {
        move_cursor(2, 2);
        put_text("Sorting record number %u of %u", static_cast<std::uint16_t>(i + 1), count);
        if (sort_pass(i, count))
            library_changed = true;
    }
}
