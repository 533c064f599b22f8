// Sort: the library put in order of artist, then title, case aside.
#include "commands/commands.h"

#include "console/console.h"
#include "store/record.h"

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

} // namespace

// Letters are folded to capitals, so [ \ ] ^ _ ` sort after every letter of
// either case. Bytes of 128 and more compare by their unsigned value, after
// every byte below them. Equal bytes are passed over without folding: most
// pairs of names share a beginning.
int compare_nocase(std::string_view a, std::string_view b)
{
    std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) {
            if (a[i] == 0)
                return 0;
            continue;
        }
        int difference = fold_to_capital(a[i]) - fold_to_capital(b[i]);
        if (difference != 0)
            return difference;
    }
    // The end of the shorter view ends its text as a zero byte would.
    unsigned char x = common < a.size() ? fold_to_capital(a[common]) : 0;
    unsigned char y = common < b.size() ? fold_to_capital(b[common]) : 0;
    return x - y;
}

// Each pass brings the least of the remaining records to slot i. Slot i is
// read afresh after every exchange, which decides where records with equal
// keys end up.
void sort_library()
{
    open_panel(22, 12, 58, 14, COLOR_DIALOG);
    if (record_count < 2)
        return;
    for (std::uint16_t i = 0; i + 1 < record_count; ++i) {
        move_cursor(2, 2);
        put_text("Sorting record number %u of %u", static_cast<std::uint16_t>(i + 1), record_count);
        for (std::uint16_t j = i + 1; j < record_count; ++j)
            if (sorts_after(*record_table[i], *record_table[j]))
                swap_records(i, j);
    }
}
