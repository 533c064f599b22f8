// Find records: every record whose artist or title holds a piece of text.
#include "commands/commands.h"

#include "console/console.h"
#include "store/record.h"
#include "text/case_fold.h"

namespace {

constexpr int SEARCH_WIDTH = 21;

// The artist is tried first, the title only when the artist has no match,
// so a record is shown once however many of its fields match.
bool record_matches(const CdRecord& record, std::string_view search)
{
    return contains_nocase(field_text(record.artist), search) ||
           contains_nocase(field_text(record.title), search);
}

// Shows one match and asks whether to go on; false ends the search.
bool show_match(std::uint16_t slot)
{
    open_panel(10, 11, 70, 19, COLOR_FORM);
    show_record(slot);
    put_text("\n Find more matches (y/n)? ");
    return read_choice() != 'n';
}

} // namespace

void find_records()
{
    open_panel(1, 1, 80, 25, COLOR_BLANK);
    open_panel(17, 5, 63, 7, COLOR_DIALOG);
    put_text("\n Enter search string: [                     ]");
    char search[SEARCH_WIDTH + 1];
    move_cursor(24, 2);
    read_field(search, SEARCH_WIDTH);

    for (std::uint16_t slot = 0; slot < record_count; ++slot)
        if (record_matches(*record_table[slot], search) && !show_match(slot))
            return;
}
