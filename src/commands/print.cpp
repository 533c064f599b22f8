// Print: the whole library on the printer, ten records a page.
#include "commands/commands.h"

#include "console/console.h"
#include "console/terminal.h"
#include "printer/printer.h"
#include "store/record.h"

#include <charconv>
#include <limits>

namespace {

constexpr unsigned RECORDS_PER_PAGE = 10;
constexpr int MARGIN_LINES = 3;
constexpr int RECORD_LINES = 6;
constexpr int PAGE_LINES = MARGIN_LINES + int(RECORDS_PER_PAGE) * RECORD_LINES + MARGIN_LINES;
// The listing is made for the PC's printer, 80 characters a line; no line
// of it is longer.
constexpr int PAGE_COLUMNS = 80;

// Before the first record's progress line, and in its place, while the
// print server is slow to tell the printer's paper; the first progress
// line, which is longer, covers it whole.
constexpr WaitingNotice WAITING_FOR_SERVER{2, 2, "Waiting for the print server"};

void show_cant_access_printer()
{
    show_message(Dialog{25, 12, 55, 16, "\n    CAN'T ACCESS PRINTER\n\n", 1, 1});
}

void print_margin()
{
    for (int line = 0; line < MARGIN_LINES; ++line)
        print_line("");
}

// Room for any unsigned number in decimal, so the number is always written.
constexpr std::size_t NUMBER_DIGITS_MOST = std::numeric_limits<unsigned>::digits10 + 1;

// A number in decimal, with the words that follow it on its line.
void print_number(unsigned number, std::string_view words)
{
    char line[PAGE_COLUMNS];
    char* end = std::to_chars(line, line + NUMBER_DIGITS_MOST, number).ptr;
    end += words.copy(end, sizeof line - std::size_t(end - line));
    print_line(std::string_view(line, std::size_t(end - line)));
}

void print_record(std::uint16_t slot)
{
    const CdRecord& record = *record_table[slot];
    print_number(slot + 1u, "");
    print_line(field_text(record.artist));
    print_line(field_text(record.title));
    print_line(field_text(record.label));
    print_number(record.discs, " Disc(s)");
    print_line("");
}

// No form feed ends a page: the page length rests on its 66 lines alone,
// which the printer is told fill one sheet.
void print_page(std::uint16_t first)
{
    print_margin();
    for (std::uint16_t slot = first; slot < record_count && slot < first + RECORDS_PER_PAGE;
         ++slot) {
        move_cursor(2, 2);
        put_text("Printing record number %u of %u", static_cast<std::uint16_t>(slot + 1),
                 record_count);
        print_record(slot);
    }
    print_margin();
}

} // namespace

void print_library()
{
    if (!open_printer(PAGE_LINES, PAGE_COLUMNS, WAITING_FOR_SERVER)) {
        show_cant_access_printer();
        return;
    }
    open_panel(21, 12, 59, 14, COLOR_DIALOG);
    bool printed;
    try {
        for (unsigned first = 0; first < record_count; first += RECORDS_PER_PAGE)
            print_page(static_cast<std::uint16_t>(first));
        printed = close_printer();
    } catch (const ProgramEnd&) {
        // The program is ending half-way through the listing (the terminal
        // went, or a signal asked): the part already sent must not print.
        cancel_printer();
        throw;
    }
    // The spooler may refuse the job once it has it all (no default printer,
    // say); a refused job must not pass for printed. The progress panel is
    // wider than the dialog, so its line is cleared first: no piece of it
    // stands beside the message.
    if (!printed) {
        open_panel(21, 12, 59, 14, COLOR_DIALOG);
        show_cant_access_printer();
    }
}
