// The printer: how the listing leaves the machine, through the spooler's lp.
#pragma once

#include <string_view>

// Makes ready for one listing of pages of page_lines lines, each line at
// most page_columns characters; false when there is no lp to print with.
// lp itself is started with the first line, so an empty listing makes no
// job at all. It is told how the listing is paged, so that one page fills
// one sheet of the default printer's paper and no line wraps, where that
// paper can be learnt; the listing's own bytes stay as they are.
//
// While the print server is slow to tell the printer's paper, the command's
// window says so: `waiting.text` at (`waiting.column`, `waiting.line`),
// until the command writes there again.
struct WaitingNotice {
    int column;
    int line;
    std::string_view text;
};
bool open_printer(int page_lines, int page_columns, WaitingNotice waiting);

// Hands one line to lp at once, ended by carriage return and line feed. Its
// bytes go as the UTF-8 of their code page 437 characters, so an accented
// name prints as it shows and no byte acts as a printer control. While the
// printer's paper is learnt, before the first line, a signal that asks the
// program to end throws ProgramEnd.
void print_line(std::string_view text);

// Ends the listing and waits for lp. False when the job did not go whole:
// lp could not be started, stopped reading, or refused the job. While lp
// keeps the program waiting, here or in print_line, a signal that asks the
// program to end throws ProgramEnd.
bool close_printer();

// For a listing that will not be finished: lp is stopped before it has all
// of it, so that no job is made of part of a listing.
void cancel_printer();
