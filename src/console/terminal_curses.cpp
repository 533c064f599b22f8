// The real terminal, through ncursesw. The one file that includes curses.h.
#include "console/terminal.h"

#include "console/console.h"
#include "console/cp437.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace {

bool running = false;

int colour_pair(std::uint8_t attr)
{
    return ((attr >> 4) & 7) * 16 + (attr & 15) + 1;
}

void set_up_colours()
{
    if (!has_colors())
        return;
    start_color();
    // ANSI colour order differs from the PC's: PC 1 is blue, ANSI 4 is blue.
    static const short ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            short foreground = COLORS >= 16 ? ANSI[fg & 7] + (fg & 8) : ANSI[fg & 7];
            if (colour_pair(std::uint8_t(bg << 4 | fg)) < COLOR_PAIRS)
                init_pair(short(colour_pair(std::uint8_t(bg << 4 | fg))), foreground, ANSI[bg]);
        }
}

} // namespace

void terminal_start()
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("quilo: needs a terminal on standard input and output\n", stderr);
        std::exit(1);
    }
    std::setlocale(LC_ALL, "");
    if (!newterm(nullptr, stdout, stdin)) {
        std::fputs("quilo: the terminal type is not known\n", stderr);
        std::exit(1);
    }
    running = true;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    set_up_colours();
}

void terminal_present(const Screen& screen)
{
    for (int line = 0; line < SCREEN_LINES; ++line)
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            const Cell& cell = screen.cells[line][column];
            wchar_t glyph[2] = {wchar_t(CP437_GLYPHS[cell.code]), 0};
            cchar_t shown;
            setcchar(&shown, glyph, 0, short(colour_pair(cell.attr)), nullptr);
            mvadd_wch(line, column, &shown);
        }
    move(screen.cursor_line - 1, screen.cursor_column > SCREEN_COLUMNS ? SCREEN_COLUMNS - 1
                                                                         : screen.cursor_column - 1);
    refresh();
}

void terminal_tick(const Screen&) {}

unsigned char terminal_read_key()
{
    for (;;) {
        int key = getch();
        if (key == ERR)
            throw console_closed{1};
        if (key == 127 || key == KEY_BACKSPACE)
            return 8;
        if (key < 128)
            return static_cast<unsigned char>(key);
    }
}

void terminal_bell()
{
    beep();
}

void terminal_stop()
{
    if (running)
        endwin();
    running = false;
}
