// Delete record: one record number, the record shown, then D to remove it.
#include "commands/commands.h"

#include "console/console.h"
#include "store/record.h"

namespace {

// Room for a four-digit record number and a sign or a leading blank; the
// question's line has seven columns left, so the echo stays inside it.
constexpr int ANSWER_WIDTH = 5;

// An empty answer names no record; 0, a negative number or a text without
// digits wrap round to an index far above any record count.
std::uint16_t chosen_slot(const char* answer)
{
    if (answer[0] == 0)
        return record_count;
    return static_cast<std::uint16_t>(parse_number(answer) - 1);
}

} // namespace

void delete_record()
{
    open_panel(1, 1, 80, 25, COLOR_BLANK);
    open_panel(26, 4, 54, 6, COLOR_DIALOG);
    put_text("\n Delete which record: ");
    char answer[ANSWER_WIDTH + 1];
    read_field(answer, ANSWER_WIDTH);

    const std::uint16_t slot = chosen_slot(answer);
    if (slot >= record_count)
        return;
    open_panel(10, 9, 70, 15, COLOR_FORM);
    show_record(slot);
    open_panel(31, 18, 49, 23, COLOR_DIALOG);
    put_text("\n (D)elete record\n (K)eep record\n\n Command (D,K): ");
    if (read_choice() == 'd')
        remove_record(slot);
}
