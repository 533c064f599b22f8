// The real terminal, through ncursesw. The one file that includes curses.h.
#include "console/terminal.h"

#include "console/console.h"
#include "console/key_decoder.h"
#include "text/cp437.h"
#include "text/printable.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h> // tigetstr: term.h defines many short macros, so it comes last

namespace {

using Clock = std::chrono::steady_clock;

// ncurses itself waits this long after Escape for the rest of a cursor
// key's sequence (its default is a whole second); the decoder waits as long
// for the rest of a character or sequence that ncurses did not recognise.
constexpr int ESCAPE_DELAY_MS = 25;
// During long work the screen is shown at most this often (60 a second).
constexpr auto FRAME_INTERVAL = std::chrono::microseconds(1000000 / 60);
// A read that fails although the input looked ready, this many times in a
// row, means the input is gone: the terminal hung up (its window was
// closed, its line dropped), or, on a terminal still there, the input can
// no longer be read.
constexpr int MAX_FAILED_READS = 3;
constexpr int HANGUP_STATUS = 128 + SIGHUP;
constexpr int INPUT_GONE_STATUS = 1;
// Q at the notice is Quit; Ctrl-C there ends the program as SIGINT would.
constexpr int QUIT_STATUS = 0;
constexpr int INTERRUPT_STATUS = 128 + SIGINT;
constexpr unsigned char CTRL_C = 3;

// No panel reaches the screen's last line, which is only ever blanked: a
// terminal one line shorter shows every panel whole.
constexpr int NEEDED_LINES = SCREEN_LINES - 1;

bool running = false;
// The console's screen as last handed over, drawn again after a resize;
// presented (below) is the copy of what the window holds.
const Screen* screen_handed_over = nullptr;
Clock::time_point last_shown;
// After a wait for a key the interval to the next frame starts afresh, so
// the first piece of output after the key is not shown on its own.
bool interval_starts_at_next_tick = true;
KeyDecoder decoder;
std::vector<Key> decoded_keys; // keys decoded but not yet taken

// ---- Signals ----

// The handlers note the signal and wake the key loop, which acts on it. Only
// a terminal that has stopped taking output is let go from a handler itself
// (with poll, tcsetattr and dup2, which are safe there): the key loop cannot
// act while a write to that terminal waits.

volatile std::sig_atomic_t closing_signal = 0;
volatile std::sig_atomic_t resize_pending = 0;
int wake_pipe[2] = {-1, -1};
constexpr int CLOSING_SIGNALS[] = {SIGHUP, SIGINT, SIGTERM};
// Once the program has been asked to end, the terminal is looked at this
// often: one that has stopped taking output is let go.
constexpr unsigned STALL_CHECK_SECONDS = 1;
int discarded_output = -1; // /dev/null, for a terminal that takes nothing
termios shell_modes{};     // the terminal's modes as the program found them
bool shell_modes_known = false;

// One byte down the pipe wakes the key loop from its poll even when the
// signal came just before the poll began.
void wake_key_loop()
{
    int saved = errno;
    [[maybe_unused]] ssize_t written = write(wake_pipe[1], "", 1);
    errno = saved;
}

// A terminal whose window is frozen, or whose line has stalled, takes no
// output, and a write to it waits for ever: the program would never reach
// its rescue copy and its end. Such a terminal is let go: its modes are
// put back (that needs no output) and what is still to be written to it,
// by ncurses or on stderr, goes to /dev/null instead. A terminal that hung
// up is not stalled: writes to it fail at once.
void let_go_of_stalled_terminal()
{
    int saved = errno;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        pollfd output{fd, POLLOUT, 0};
        if (discarded_output < 0 || poll(&output, 1, 0) != 0)
            continue;
        if (fd == STDOUT_FILENO && shell_modes_known)
            tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
        dup2(discarded_output, fd);
    }
    errno = saved;
}

// The first closing signal decides the exit status; the ones after it (a
// shutdown or a supervisor often sends SIGTERM more than once, a hangup
// comes from the kernel and from the shell) are only noted: nothing cuts
// the rescue copy short. A program that cannot act on the signal because
// its terminal stopped taking output is freed from it, at the next signal
// or within a second.
void note_closing(int signal)
{
    if (closing_signal) {
        let_go_of_stalled_terminal();
    } else {
        closing_signal = signal;
        alarm(STALL_CHECK_SECONDS);
    }
    wake_key_loop();
}

void check_for_stall(int)
{
    let_go_of_stalled_terminal();
    alarm(STALL_CHECK_SECONDS); // until the program has ended
}

void note_resize(int)
{
    resize_pending = 1;
    wake_key_loop();
}

void drain_wake_pipe()
{
    char bytes[64];
    while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

// Ours are installed before newterm, so ncurses leaves SIGINT, SIGTERM and
// SIGWINCH alone: its own handlers would end the program behind our back.
// SA_RESTART keeps ncurses's writes whole; the poll in the key loop wakes
// all the same. The closing signals stay caught to the end, the rescue
// copy included. A signal the program was started with ignored stays
// ignored. The handlers never interrupt each other, so the first closing
// signal is the one that counts.
void catch_signals()
{
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int signal : CLOSING_SIGNALS)
        sigaddset(&action.sa_mask, signal);
    sigaddset(&action.sa_mask, SIGALRM);
    action.sa_flags = SA_RESTART;
    action.sa_handler = note_closing;
    for (int signal : CLOSING_SIGNALS) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
    action.sa_handler = check_for_stall;
    sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = note_resize;
    sigaction(SIGWINCH, &action, nullptr);
}

void end_if_asked()
{
    if (closing_signal)
        throw ProgramEnd{128 + closing_signal};
}

// ---- Starting: every refusal is one line on stderr, before any drawing. ----

[[noreturn]] void refuse(std::string_view reason)
{
    std::fprintf(stderr, "quilo: %.*s\n", int(reason.size()), reason.data());
    throw ProgramEnd{1};
}

// Names from the environment are shown in a refusal, but never as control
// codes, and never so long that the reason for the refusal scrolls away.
constexpr std::size_t REFUSED_NAME_MOST = 64;

bool locale_is_utf8()
{
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// The glyphs go out as UTF-8, and keys come in as UTF-8, so the character
// type must be UTF-8. Someone in the plain C or POSIX locale (or with a
// locale that is not installed) nearly always sits at a UTF-8 terminal
// today, so C.UTF-8 is taken for them; any other character set is the
// user's clear choice, and the program cannot show its screen in it.
void choose_utf8_locale()
{
    std::setlocale(LC_ALL, "");
    if (locale_is_utf8())
        return;
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string_view ctype = current ? current : "C";
    if ((ctype == "C" || ctype == "POSIX") && std::setlocale(LC_CTYPE, "C.UTF-8") &&
        locale_is_utf8())
        return;
    refuse("needs a UTF-8 locale; the character set here is " +
           printable_ascii(nl_langinfo(CODESET), REFUSED_NAME_MOST));
}

// The settings ncurses keeps for the screen to come, which newterm takes
// for the screen or, refusing the type, leaves behind as the program ends:
// held here, they stay within reach (and out of the leak checker's report).
SCREEN* screen_to_come = nullptr;

// terminfo is read once, by newterm. What newterm means to send stays in
// ncurses's buffer until the first refresh, so a terminal that cannot move
// its cursor is refused with nothing sent to it, its modes as they were.
void start_ncurses()
{
    const char* type = std::getenv("TERM");
    if (!type || !*type)
        refuse("TERM is not set, so the type of the terminal is not known");
    screen_to_come = new_prescr();
    SCREEN* terminal = newterm(nullptr, stdout, stdin);
    if (!terminal)
        refuse("the terminal type \"" + printable_ascii(type, REFUSED_NAME_MOST) +
               "\" is not known");
    const char* cursor_move = tigetstr("cup");
    if (!cursor_move || cursor_move == reinterpret_cast<char*>(-1)) {
        reset_shell_mode(); // newterm has already put the terminal's modes to its own
        delscreen(terminal);
        refuse("the terminal type \"" + printable_ascii(type, REFUSED_NAME_MOST) +
               "\" cannot move its cursor");
    }
}

// ---- Colours ----

// The PC's 16 colours as xterm's 256: the nearest by RGB distance to VGA's.
constexpr short XTERM_COLOURS[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                     240, 63, 83, 87, 203, 207, 227, 231};
// PC colour 1 is blue, ANSI colour 4 is blue: the eight in PC order.
constexpr short ANSI_COLOURS[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
// A terminal of 16 colours has the bright ones this far after the eight.
constexpr short ANSI_BRIGHT_OFFSET = 8;

// A PC attribute holds its foreground in bits 0 to 3, of which bit 3 is the
// bright half of the colour, and its background in bits 4 to 6; bit 7, which
// blinks on a PC, is not shown.
constexpr std::uint8_t FOREGROUND_BITS = 0x0F;
constexpr std::uint8_t BRIGHT_BIT = 0x08;
constexpr std::uint8_t BASE_COLOUR_BITS = 0x07;
constexpr std::uint8_t BACKGROUND_BITS = 0x70;
constexpr int BACKGROUND_SHIFT = 4;

int foreground_of(std::uint8_t attr)
{
    return attr & FOREGROUND_BITS;
}

int background_of(std::uint8_t attr)
{
    return (attr & BACKGROUND_BITS) >> BACKGROUND_SHIFT;
}

enum class Palette { none, eight, sixteen, xterm };
Palette palette = Palette::none;

struct Look {
    attr_t attrs = A_NORMAL;
    short pair = 0;
};
// ncurses returns to pair 0 after every update, and the next update must
// set its colours again. Pair 0 is therefore given the colours of the
// entry form and the menu, so that a key typed on the form costs no more
// than its character.
constexpr std::uint8_t RESTING_COLOUR = COLOR_FORM;
bool resting_pair = false; // whether the terminal let pair 0 be set

Look looks[256];
bool looked_up[256] = {};
short next_pair = 1;

// Without colours the panels stand out in reverse video, bright as bold.
Look plain_look(std::uint8_t attr)
{
    Look look;
    if (background_of(attr) != 0)
        look.attrs |= A_REVERSE;
    if (attr & BRIGHT_BIT)
        look.attrs |= A_BOLD;
    return look;
}

short terminal_colour(int pc_colour)
{
    switch (palette) {
    case Palette::xterm: return XTERM_COLOURS[pc_colour];
    case Palette::sixteen:
        return short(ANSI_COLOURS[pc_colour & BASE_COLOUR_BITS] +
                     (pc_colour & BRIGHT_BIT ? ANSI_BRIGHT_OFFSET : 0));
    default: return ANSI_COLOURS[pc_colour & BASE_COLOUR_BITS];
    }
}

// Colour pairs are made as attributes first appear: the program uses four,
// and a terminal of eight colours offers only 63 pairs.
Look make_look(std::uint8_t attr)
{
    if (palette == Palette::none)
        return plain_look(attr);
    Look look;
    if (palette == Palette::eight && (attr & BRIGHT_BIT))
        look.attrs = A_BOLD; // the bright half, as eight colours show it
    if (attr == RESTING_COLOUR && resting_pair)
        return look;
    if (next_pair < COLOR_PAIRS && init_pair(next_pair, terminal_colour(foreground_of(attr)),
                                             terminal_colour(background_of(attr))) == OK) {
        look.pair = next_pair++;
        return look;
    }
    return plain_look(attr); // out of pairs: still visible, if without colour
}

Look look_for(std::uint8_t attr)
{
    if (!looked_up[attr]) {
        looks[attr] = make_look(attr);
        looked_up[attr] = true;
    }
    return looks[attr];
}

void set_up_colours()
{
    if (!has_colors() || start_color() != OK || COLORS < 8)
        return;
    palette = COLORS >= 256 ? Palette::xterm : COLORS >= 16 ? Palette::sixteen : Palette::eight;
    resting_pair = assume_default_colors(terminal_colour(foreground_of(RESTING_COLOUR)),
                                         terminal_colour(background_of(RESTING_COLOUR))) == OK;
}

// ---- Drawing ----

// What was last handed to ncurses of the 80x25 screen; only what differs
// from it is handed over again. Invalid when the terminal was cleared,
// resized or showed the notice since.
Screen presented;
bool presented_valid = false;

cchar_t terminal_cell(unsigned char code, std::uint8_t attr)
{
    Look look = look_for(attr);
    wchar_t glyph[2] = {wchar_t(CP437_GLYPHS[code]), L'\0'};
    cchar_t cell;
    setcchar(&cell, glyph, look.attrs, look.pair, nullptr);
    return cell;
}

bool terminal_too_small()
{
    return LINES < NEEDED_LINES || COLS < SCREEN_COLUMNS;
}

// Everything blank and black: the margins of a larger terminal stay so.
// The cells are written rather than erased to a background, because
// ncurses gives the background's colours to every cell of pair 0. What was
// presented before is gone from the window, so the next frame hands over
// every cell.
void blank_terminal()
{
    presented_valid = false;
    cchar_t blank = terminal_cell(' ', COLOR_BLANK);
    for (int line = 0; line < LINES; ++line)
        mvwhline_set(stdscr, line, 0, &blank, COLS);
}

// Whatever the terminal shows now, the next refresh draws every cell. A
// terminal that clears in the current colour (bce) is cleared, which costs
// a few bytes; on any other, clearing would write every cell as a blank in
// the resting colours and then most of them again in black, so ncurses is
// told instead that every cell holds one that no screen has, and writes
// each cell once.
void forget_what_the_terminal_shows()
{
    if (tigetflag("bce") > 0) {
        clearok(curscr, TRUE);
        return;
    }
    wchar_t never_drawn[2] = {L'?', L'\0'};
    cchar_t cell;
    setcchar(&cell, never_drawn, A_INVIS | A_DIM, 0, nullptr);
    for (int line = 0; line < LINES; ++line)
        mvwhline_set(curscr, line, 0, &cell, COLS);
    for (WINDOW* window : {curscr, newscr, stdscr})
        clearok(window, FALSE);
}

// The notice, from the whole sentence down to what a window of 12x3 still
// holds: the first that fits the window, wrapped on whole words, is shown.
constexpr std::string_view NOTICES[] = {
    "Please make the terminal at least 80x24, or press Q to quit.",
    "At least 80x24, or press Q to quit.",
    "80x24, or Q to quit.",
};

// The text in lines of at most `width` characters, broken between words;
// a word longer than a line is cut where the line ends.
std::vector<std::string_view> wrapped(std::string_view text, int width)
{
    std::vector<std::string_view> rows;
    const std::size_t room = std::size_t(std::max(width, 1));
    while (!text.empty()) {
        std::size_t end = text.size();
        if (end > room) {
            std::size_t blank = text.rfind(' ', room);
            end = blank == std::string_view::npos || blank == 0 ? room : blank;
        }
        rows.push_back(text.substr(0, end));
        text.remove_prefix(end);
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
    }
    return rows;
}

std::vector<std::string_view> notice_lines()
{
    std::vector<std::string_view> rows;
    for (std::string_view notice : NOTICES) {
        rows = wrapped(notice, COLS);
        if (int(rows.size()) <= LINES)
            break;
    }
    return rows;
}

// The notice's cells carry their own colours: nothing is left set on the
// window for later cells to pick up.
void draw_notice()
{
    blank_terminal();
    std::vector<std::string_view> rows = notice_lines();
    int count = std::min(int(rows.size()), LINES);
    int top = (LINES - count) / 2;
    for (int i = 0; i < count; ++i) {
        std::vector<cchar_t> row;
        for (char c : rows[std::size_t(i)])
            row.push_back(terminal_cell(static_cast<unsigned char>(c), COLOR_EXIT));
        int width = int(row.size());
        mvwadd_wchnstr(stdscr, top + i, (COLS - width) / 2, row.data(), width);
    }
    curs_set(0);
}

bool same_cell(const Cell& a, const Cell& b)
{
    return a.code == b.code && a.attr == b.attr;
}

// A run of this many equal cells or more (a panel's blanks, mostly) is
// handed to ncurses as one cell repeated, which costs it far less.
constexpr int LONG_RUN = 8;

// Hands ncurses the cells of one line from `first` to before `end`.
void hand_over(const Cell* cells, int first, int end, int y, int x)
{
    cchar_t row[SCREEN_COLUMNS];
    int pending = 0; // cells in row, not yet handed over, ending before `column`
    for (int column = first; column < end;) {
        int run = 1;
        while (column + run < end && same_cell(cells[column + run], cells[column]))
            ++run;
        cchar_t cell = terminal_cell(cells[column].code, cells[column].attr);
        if (run >= LONG_RUN) {
            if (pending > 0)
                mvwadd_wchnstr(stdscr, y, x + column - pending, row, pending);
            pending = 0;
            mvwhline_set(stdscr, y, x + column, &cell, run);
        } else {
            for (int i = 0; i < run; ++i)
                row[pending++] = cell;
        }
        column += run;
    }
    if (pending > 0)
        mvwadd_wchnstr(stdscr, y, x + end - pending, row, pending);
}

// Hands ncurses one line's cells from the first to the last that differ
// from what it was last handed.
void draw_changes(const Screen& screen, int line, int top, int left)
{
    const Cell* now = screen.cells[line];
    Cell* before = presented.cells[line];
    int first = 0;
    int end = SCREEN_COLUMNS;
    if (presented_valid) {
        while (first < end && same_cell(now[first], before[first]))
            ++first;
        while (end > first && same_cell(now[end - 1], before[end - 1]))
            --end;
    }
    if (first == end)
        return;
    hand_over(now, first, end, top + line, left);
    std::copy(now + first, now + end, before + first);
}

// The 80x25 screen in the middle of the terminal; in one of 24 lines, its
// first 24. ncurses is handed only the cells that changed, and sends only
// those that differ from what the terminal already shows.
void draw_screen(const Screen& screen)
{
    const int top = std::max(0, (LINES - SCREEN_LINES) / 2);
    const int left = (COLS - SCREEN_COLUMNS) / 2;
    const int lines_shown = std::min(SCREEN_LINES, LINES - top);
    for (int line = 0; line < lines_shown; ++line)
        if (!presented_valid || std::memcmp(screen.cells[line], presented.cells[line],
                                            sizeof presented.cells[line]) != 0)
            draw_changes(screen, line, top, left);
    presented_valid = true;
    // Right after a field the cursor may stand one past the right edge.
    int column = std::clamp(screen.cursor_column, 1, SCREEN_COLUMNS);
    int line = std::clamp(screen.cursor_line, 1, lines_shown);
    wmove(stdscr, top + line - 1, left + column - 1);
    curs_set(1);
}

// A resized terminal may hold anything: everything is drawn anew.
void follow_resize()
{
    resize_pending = 0;
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    forget_what_the_terminal_shows();
    blank_terminal();
}

void show(const Screen& screen)
{
    if (resize_pending)
        follow_resize();
    screen_handed_over = &screen;
    if (terminal_too_small())
        draw_notice();
    else
        draw_screen(screen);
    wrefresh(stdscr);
    last_shown = Clock::now();
}

// ---- Keys ----

enum class Wait { input, pause, woken, failed };

// Sleeps until a key, a signal, or (with a timeout) a pause in the input.
Wait wait_for_input(int timeout_ms)
{
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int ready = poll(watched, 2, timeout_ms);
    if (ready < 0)
        return errno == EINTR ? Wait::woken : Wait::failed;
    if (ready == 0)
        return Wait::pause;
    if (watched[1].revents)
        drain_wake_pipe();
    return watched[0].revents ? Wait::input : Wait::woken;
}

constexpr int PAUSED = -1;

// While the notice stands, Q leaves the program as Quit would and Ctrl-C
// as an interrupt would (the rescue copy keeps what the hidden screen
// held); every other key is discarded.
void take_keys_at_the_notice()
{
    for (Key key : decoded_keys) {
        if (key.kind == Key::character && (key.code == 'q' || key.code == 'Q'))
            throw ProgramEnd{QUIT_STATUS};
        if (key.kind == Key::control && key.code == CTRL_C)
            throw ProgramEnd{INTERRUPT_STATUS};
    }
    decoded_keys.clear();
}

// A terminal that went away is a hangup however it is noticed: by SIGHUP,
// or by input that fails. The kernel then reports a hangup on it, and
// refuses to tell its modes; a terminal still there tells them.
bool terminal_hung_up()
{
    pollfd input{STDIN_FILENO, 0, 0};
    if (poll(&input, 1, 0) == 1 && (input.revents & POLLHUP))
        return true;
    termios modes;
    return tcgetattr(STDIN_FILENO, &modes) != 0 && errno == EIO;
}

constexpr int NO_TIME_LIMIT = -1;

// The next code from ncurses, or PAUSED when nothing comes within
// `timeout_ms` (the escape delay in the middle of a sequence, the time a
// caller waits at most; NO_TIME_LIMIT otherwise). ncurses reads without
// waiting (nodelay); the waiting happens here, where a signal can wake it.
int next_code(int timeout_ms)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int failed_reads = 0;
    bool input_ready = false;
    for (;;) {
        end_if_asked();
        int code = wgetch(stdscr);
        if (code != ERR)
            return code;
        // Keys typed before the new size is drawn count at the old size:
        // typed while the notice still stood, they are discarded.
        if (resize_pending && screen_handed_over)
            show(*screen_handed_over);
        else if (resize_pending)
            follow_resize();
        if (input_ready && ++failed_reads >= MAX_FAILED_READS)
            throw ProgramEnd{terminal_hung_up() ? HANGUP_STATUS : INPUT_GONE_STATUS};
        int left =
            int(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
        switch (wait_for_input(timeout_ms == NO_TIME_LIMIT ? NO_TIME_LIMIT : std::max(left, 0))) {
        case Wait::pause: return PAUSED;
        case Wait::woken: input_ready = false; break;
        case Wait::input:
        case Wait::failed: input_ready = true; break;
        }
    }
}

// The keys that ncurses names itself but that carry a character.
int key_byte(int code)
{
    switch (code) {
    case KEY_BACKSPACE: return '\b';
    case KEY_ENTER: return '\r'; // Enter on the numeric keypad
    default: return code;
    }
}

} // namespace

void terminal_start()
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        refuse("needs a terminal on its standard input and output");
    choose_utf8_locale();
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        refuse("cannot set up its signal handling");
    discarded_output = open("/dev/null", O_WRONLY | O_CLOEXEC);
    shell_modes_known = tcgetattr(STDIN_FILENO, &shell_modes) == 0;
    catch_signals();
    start_ncurses();
    running = true;
    raw(); // Ctrl-C is the key 3, Ctrl-S and Ctrl-Z keys like any other
    noecho();
    nonl(); // Enter gives 13
    meta(stdscr, TRUE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(ESCAPE_DELAY_MS);
    set_up_colours();
    forget_what_the_terminal_shows();
    blank_terminal();
}

void terminal_present(const Screen& screen)
{
    if (running)
        show(screen);
    interval_starts_at_next_tick = true;
}

void terminal_tick(const Screen& screen)
{
    end_if_asked();
    if (!running)
        return;
    Clock::time_point now = Clock::now();
    if (interval_starts_at_next_tick) {
        interval_starts_at_next_tick = false;
        last_shown = now;
    } else if (now - last_shown >= FRAME_INTERVAL) {
        // Long work notices a terminal that went away without a SIGHUP.
        if (terminal_hung_up())
            throw ProgramEnd{HANGUP_STATUS};
        show(screen);
    }
}

std::optional<Key> terminal_key_within(int timeout_ms)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (!decoded_keys.empty()) {
            Key key = decoded_keys.front();
            decoded_keys.erase(decoded_keys.begin());
            return key;
        }
        bool in_sequence = decoder_in_sequence(decoder);
        int left =
            int(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (timeout_ms != NO_TIME_LIMIT && left <= 0 && !in_sequence)
            return std::nullopt;
        int code = next_code(in_sequence                   ? ESCAPE_DELAY_MS
                             : timeout_ms == NO_TIME_LIMIT ? NO_TIME_LIMIT
                                                           : left);
        if (code == PAUSED && in_sequence)
            decode_pause(decoder, decoded_keys);
        else if (code != PAUSED && code != KEY_RESIZE) // a resize is handled in next_code
            decode_code(decoder, key_byte(code), decoded_keys);
        if (terminal_too_small())
            take_keys_at_the_notice();
    }
}

Key terminal_read_key()
{
    return *terminal_key_within(NO_TIME_LIMIT);
}

void terminal_bell()
{
    if (running)
        beep();
}

void terminal_stop()
{
    if (!running)
        return;
    running = false;
    endwin();
    std::signal(SIGWINCH, SIG_DFL);
}
