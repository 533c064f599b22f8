// List records: a range of record numbers, shown three records a page.
#include "commands/commands.h"

#include "console/console.h"
#include "store/record.h"

namespace {

// Three record blocks of six lines fill 18 of the page panel's 21 lines.
constexpr int BLOCKS_PER_PAGE = 3;
// A record number of four digits at most: the brackets of each question
// hold four columns.
constexpr int ANSWER_WIDTH = 4;

// An empty first answer, and any number below 1, start at record 1.
std::uint16_t start_slot(const char* answer)
{
    if (answer[0] == 0)
        return 0;
    auto first = static_cast<std::int16_t>(parse_number(answer));
    return first < 1 ? 0 : static_cast<std::uint16_t>(first - 1);
}

// One past the last slot to show. An empty answer, and a number past the
// end (a negative one included, read unsigned), run to the end.
std::uint16_t end_slot(const char* answer)
{
    if (answer[0] == 0)
        return record_count;
    std::uint16_t last = parse_number(answer);
    return last > record_count ? record_count : last;
}

void show_page(int first, int end)
{
    open_panel(10, 3, 70, 23, COLOR_FORM);
    for (int slot = first; slot < first + BLOCKS_PER_PAGE && slot < end; ++slot)
        show_record(static_cast<std::uint16_t>(slot));
    put_text("\n");
    pause_for_key();
}

} // namespace

void list_records()
{
    open_panel(1, 1, 80, 25, COLOR_BLANK);
    open_panel(25, 12, 55, 16, COLOR_DIALOG);
    put_text("\n First record to list: [    ]\n\n Last record to list:  [    ]");
    char first_answer[ANSWER_WIDTH + 1];
    char last_answer[ANSWER_WIDTH + 1];
    move_cursor(25, 2);
    read_field(first_answer, ANSWER_WIDTH);
    move_cursor(25, 4);
    read_field(last_answer, ANSWER_WIDTH);

    const int start = start_slot(first_answer);
    const int end = end_slot(last_answer);
    for (int page = start; page < end; page += BLOCKS_PER_PAGE)
        show_page(page, end);
}
