// The printer's paper: the default destination's sheet, learnt from CUPS,
// and the job options that fit one page of the listing to one sheet.
#pragma once

#include "printer/printer.h"

#include <string>
#include <vector>

// A sheet as CUPS describes it, upright, in hundredths of a millimetre: its
// size and the margins the printer keeps at each edge; and whether the
// text is printed turned on it (landscape, or upside down), as the
// destination's or the user's orientation asks.
struct Sheet {
    int width;
    int length;
    int top_margin;
    int bottom_margin;
    int left_margin;
    int right_margin;
    enum Orientation { portrait, landscape, reverse_portrait } orientation;
};

// The default destination's sheet, as CUPS will print the job: the paper
// chosen with lpoptions (media=...) for that destination, otherwise the
// printer's own default, and the orientation lpoptions or the printer
// gives. False when it cannot be learnt: no such printer, a raw queue, a
// print server that refuses the connection, libcups not installed. A print
// server that is slow to answer is waited for, as lp would wait for it;
// meanwhile the screen keeps up, shows `waiting` once the wait is longer
// than a server's answer takes, and a signal that asks the program to end
// throws console_closed.
bool learn_default_sheet(Sheet& sheet, const WaitingNotice& waiting);

// The options for the spooler's text filter (lpi and cpi, page-top,
// page-bottom, page-left and page-right) that put exactly page_lines lines
// of page_columns characters between the sheet's margins, as the text will
// stand on it, so that no page of the listing runs onto the next sheet and
// no line wraps. None for a sheet whose printable area cannot hold
// page_lines lines of MIN_LINE_POINTS or more: the listing then goes as to
// a printer that takes it as it is.
inline constexpr double MIN_LINE_POINTS = 4;
std::vector<std::string> paging_options(const Sheet& sheet, int page_lines, int page_columns);
