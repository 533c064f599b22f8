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
// throws ProgramEnd.
bool learn_default_sheet(Sheet& sheet, const WaitingNotice& waiting);

// Sizes in hundredths of a millimetre, as the printer's list and a paper's
// name give them: the same paper, whatever the rounding on the way, where
// they differ by a point at most.
bool same_size(int listed, int named);

// What CUPS says of a paper the user chose by name: the name's own size
// (and whether it asks for a sheet without margins); the paper of the
// printer's list that libcups found for that size, which may be another,
// the nearest it knows; whether the printer takes the size as a custom one
// where its list lacks it; and the printer's default paper.
struct PaperChoice {
    int width = 0;
    int length = 0;
    bool borderless = false;
    bool listed = false;
    Sheet from_list{};
    bool takes_custom = false;
    bool has_default = false;
    Sheet default_paper{};
};

// The sheet a job on paper chosen by name is printed on: the list's paper
// where it is the name's size; the name's size, with the default paper's
// margins (none where the name asks for none), where the printer takes it
// as a custom size or libcups found another; otherwise the default paper,
// on which the printer then prints. False where that needs a default paper
// and the printer has none.
bool sheet_for_name(const PaperChoice& choice, Sheet& sheet);

// The options for the spooler's text filter (lpi and cpi, page-top,
// page-bottom, page-left and page-right) that put exactly page_lines lines
// of page_columns characters between the sheet's margins, as the text will
// stand on it, so that no page of the listing runs onto the next sheet and
// no line wraps. None for a sheet whose printable area cannot hold
// page_lines lines of MIN_LINE_POINTS or more: the listing then goes as to
// a printer that takes it as it is.
inline constexpr double MIN_LINE_POINTS = 4;
std::vector<std::string> paging_options(const Sheet& sheet, int page_lines, int page_columns);
