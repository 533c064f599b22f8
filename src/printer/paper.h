// The printer's paper: the default destination's sheet, learnt from CUPS,
// and the job options that fit one page of the listing to one sheet.
#pragma once

#include <string>
#include <vector>

// A sheet as CUPS describes it, in hundredths of a millimetre: its length
// and the margins the printer keeps at its top and bottom.
struct Sheet {
    int length;
    int top_margin;
    int bottom_margin;
};

// The default destination's sheet, as CUPS will print the job: the paper
// chosen with lpoptions (media=...) for that destination, otherwise the
// printer's own default. False when it cannot be learnt in a short time: no
// such printer, a raw queue, a print server that does not answer. Meanwhile
// the screen keeps up, and a signal that asks the program to end throws
// console_closed.
bool learn_default_sheet(Sheet& sheet);

// Waits a tenth of a second at most for `events` on `fd` (lp, or the child
// that learns the sheet), and keeps the screen up with the terminal: a
// signal that asks the program to end throws console_closed, so the
// spooler, slow or hung, never holds the program. True when they came.
bool wait_on_spooler(int fd, short events);

// The options for the spooler's text filter (lpi, page-top, page-bottom)
// that put exactly page_lines lines between the sheet's margins, so that no
// page of the listing runs onto the next sheet. None for a sheet that leaves
// no room between its margins.
std::vector<std::string> paging_options(const Sheet& sheet, int page_lines);
