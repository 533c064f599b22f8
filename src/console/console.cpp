// The console operations over the screen model: panels, output rules, keys.
#include "console/console.h"

#include "console/terminal.h"
#include "text/case_fold.h"
#include "text/cp437.h"
#include "text/romanise.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

Screen screen;

struct Window {
    int left, top, right, bottom;
};
Window window{1, 1, SCREEN_COLUMNS, SCREEN_LINES};
std::uint8_t colour = COLOR_BLANK;

Cell& cell_at(int column, int line)
{
    return screen.cells[line - 1][column - 1];
}

void scroll_window()
{
    for (int line = window.top; line < window.bottom; ++line)
        for (int column = window.left; column <= window.right; ++column)
            cell_at(column, line) = cell_at(column, line + 1);
    for (int column = window.left; column <= window.right; ++column)
        cell_at(column, window.bottom) = Cell{' ', colour};
}

// Wrapping is eager: a cursor past the last column goes to the next line at
// once, and past the last line the window scrolls.
void wrap_cursor()
{
    if (screen.cursor_column <= window.right)
        return;
    screen.cursor_column = window.left;
    if (++screen.cursor_line > window.bottom) {
        scroll_window();
        screen.cursor_line = window.bottom;
    }
}

void put_char(unsigned char code)
{
    switch (code) {
    case 0: return;
    case '\n': screen.cursor_column = window.right + 1; break;
    case '\r': screen.cursor_column = window.left; break;
    case '\b':
        if (screen.cursor_column > window.left)
            --screen.cursor_column;
        break;
    case '\a': terminal_bell(); break;
    default:
        wrap_cursor(); // read_field may have left it one past the right edge
        cell_at(screen.cursor_column, screen.cursor_line) = Cell{code, colour};
        ++screen.cursor_column;
        break;
    }
    wrap_cursor();
}

void put_chars(std::string_view text)
{
    for (char c : text) {
        if (c == 0)
            return;
        put_char(static_cast<unsigned char>(c));
    }
}

void put_number(std::uint16_t value, int columns)
{
    char digits[8];
    int length = std::snprintf(digits, sizeof digits, "%u", unsigned{value});
    for (int pad = columns - length; pad > 0; --pad)
        put_char(' ');
    put_chars(std::string_view(digits, static_cast<std::size_t>(length)));
}

// A character typed echoes as its symbol and a key as its code acts, by the
// same rules: the decoder never hands over a character with one of the
// codes those rules act on. A character without a byte of the PC's (Ж, or
// ♪ whose byte would act) is part of a field's text only: where `answers`
// it is passed over, at the pause it continues as every key does, and it
// echoes nothing.
unsigned char read_echoed_key(bool answers)
{
    terminal_present(screen);
    for (;;) {
        Key key = terminal_read_key();
        if (answers && key.kind == Key::character && key.code == 0 && key.typed != 0)
            continue;
        put_char(key.code);
        return key.code;
    }
}

} // namespace

const Screen& console_screen()
{
    return screen;
}

void init_screen()
{
    terminal_start();
    window = Window{1, 1, SCREEN_COLUMNS, SCREEN_LINES};
    colour = COLOR_BLANK;
    for (auto& line : screen.cells)
        for (auto& cell : line)
            cell = Cell{' ', COLOR_BLANK};
    screen.cursor_column = 1;
    screen.cursor_line = 1;
}

void open_panel(int left, int top, int right, int bottom, std::uint8_t panel_colour)
{
    bool on_screen = 1 <= left && left <= right && right <= SCREEN_COLUMNS && 1 <= top &&
                     top <= bottom && bottom <= SCREEN_LINES;
    if (on_screen)
        window = Window{left, top, right, bottom};
    colour = panel_colour;
    for (int line = window.top; line <= window.bottom; ++line)
        for (int column = window.left; column <= window.right; ++column)
            cell_at(column, line) = Cell{' ', colour};
    screen.cursor_column = window.left;
    screen.cursor_line = window.top;
}

void move_cursor(int column, int line)
{
    if (column < 1 || line < 1 || column > window.right - window.left + 1 ||
        line > window.bottom - window.top + 1)
        return;
    screen.cursor_column = window.left + column - 1;
    screen.cursor_line = window.top + line - 1;
}

void put_text(std::string_view text)
{
    put_chars(text);
    terminal_tick(screen);
}

void put_format(std::string_view format, std::initializer_list<FormatValue> values)
{
    const FormatValue* value = values.begin();
    for (std::size_t i = 0; i < format.size() && format[i] != 0; ++i) {
        Placeholder placeholder = placeholder_at(format.substr(i));
        if (placeholder.length == 0) {
            put_char(static_cast<unsigned char>(format[i]));
            continue;
        }
        const FormatValue* given = value == values.end() ? nullptr : value++;
        if (!given || given->is_text != placeholder.takes_text)
            put_chars(format.substr(i, placeholder.length));
        else if (placeholder.takes_text)
            put_chars(given->text);
        else
            put_number(given->number, placeholder.columns);
        i += placeholder.length - 1;
    }
    terminal_tick(screen);
}

void open_dialog(const Dialog& dialog)
{
    open_panel(dialog.left, dialog.top, dialog.right, dialog.bottom, COLOR_DIALOG);
    move_cursor(dialog.column, dialog.line);
    put_text(dialog.text);
}

void show_message(const Dialog& dialog)
{
    open_dialog(dialog);
    pause_for_key();
}

// The answers are letters, so a character typed (♥ gives 3) is no answer
// however its byte reads, and a typed ♪ never reaches here as Enter.
unsigned char read_choice()
{
    return lower_case_of(read_echoed_key(true));
}

// A field keeps the characters typed into it and shows their romanisation
// as a whole, the same bytes as quilo-convert's for the same text, so that
// a Greek word typed letter by letter or Han pasted comes out alike.
namespace {

// Characters that add nothing to what a field shows (marks, emoji) are
// kept as typed, up to a bound that keeps each key's work small.
constexpr std::size_t MOST_TYPED_PER_PLACE = 4;

char32_t character_of(Key key)
{
    return key.typed != 0 ? key.typed : CP437_GLYPHS[key.code];
}

// The field's cells from `start`: the text, then blanks where a longer
// text stood before.
void show_field(int start, const std::string& shown, std::size_t before)
{
    for (std::size_t i = 0; i < shown.size() || i < before; ++i)
        cell_at(start + int(i), screen.cursor_line) =
            Cell{static_cast<unsigned char>(i < shown.size() ? shown[i] : ' '), colour};
    screen.cursor_column = start + int(shown.size());
}

} // namespace

// The text is kept aside and stored on Enter, so the bytes after its zero
// stay as they were. The cursor may end one column past the field, the one
// time it leaves the window. Every character typed is stored, ♥ (3) as well
// as A; of the control keys only Enter and Backspace act in a field, and
// Backspace takes back the last character typed. A character whose
// romanisation with the rest would not fit whole is refused with the bell,
// as a full field refuses one more.
void read_field(char* destination, int width)
{
    const int start = screen.cursor_column;
    const int room = window.right - start + 1;
    const auto limit = static_cast<std::size_t>(width < room ? width : room);
    std::u32string typed;
    std::string shown;
    destination[0] = 0; // a text even if no Enter ever comes
    for (;;) {
        terminal_present(screen);
        Key key = terminal_read_key();
        if (key == Key{Key::control, '\r'})
            break;
        if (key.kind == Key::control && key.code != '\b')
            continue; // Tab, Escape and the other control keys have no meaning in a field
        std::u32string changed = typed;
        if (key.kind == Key::control) {
            if (changed.empty())
                continue;
            changed.pop_back();
        } else {
            changed += character_of(key);
        }
        std::string romanised = romanise(changed).bytes;
        bool longer = key.kind == Key::character;
        if (longer &&
            (romanised.size() > limit || changed.size() > MOST_TYPED_PER_PLACE * limit + 16)) {
            terminal_bell();
            continue;
        }
        show_field(start, romanised, shown.size());
        typed = std::move(changed);
        shown = std::move(romanised);
    }
    shown.copy(destination, shown.size());
    destination[shown.size()] = 0;
}

void pause_for_key()
{
    put_text(" Press any key to continue...");
    read_echoed_key(false);
}

int control_key_within(int milliseconds)
{
    terminal_present(screen);
    std::optional<Key> key = terminal_key_within(milliseconds);
    return key && key->kind == Key::control ? key->code : NO_KEY;
}

void stop_program(int status, std::string_view farewell)
{
    terminal_present(screen);
    terminal_stop();
    if (!farewell.empty()) {
        std::fwrite(farewell.data(), 1, farewell.size(), stderr);
        std::fputc('\n', stderr);
    }
    std::exit(status);
}
