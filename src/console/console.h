// The console: an 80x25 screen of PC text cells, written through one window.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_LINES = 25;

// PC text attributes: background in bits 4 to 6, foreground in bits 0 to 3.
constexpr std::uint8_t COLOR_BLANK = 0x00;
constexpr std::uint8_t COLOR_FORM = 0x17;
constexpr std::uint8_t COLOR_DIALOG = 0x70;
constexpr std::uint8_t COLOR_EXIT = 0x0F;

struct Cell {
    unsigned char code; // code page 437
    std::uint8_t attr;
};

// What the user sees: every cell, and the cursor in whole-screen
// coordinates (1-based, column first).
struct Screen {
    Cell cells[SCREEN_LINES][SCREEN_COLUMNS];
    int cursor_column;
    int cursor_line;
};

const Screen& console_screen();

void init_screen();
void open_panel(int left, int top, int right, int bottom, std::uint8_t colour);
void move_cursor(int column, int line);

// A plain text: written as it stands, never read as a format.
void put_text(std::string_view text);

// A placeholder at the start of a piece of a format: its length (0 where
// none starts there), the columns a number fills, and whether it takes a text.
struct Placeholder {
    std::size_t length;
    int columns;
    bool takes_text;
};

constexpr Placeholder placeholder_at(std::string_view rest)
{
    if (rest.starts_with("%u"))
        return {2, 0, false};
    if (rest.starts_with("%5u"))
        return {3, 5, false};
    if (rest.starts_with("%s"))
        return {2, 0, true};
    return {0, 0, false};
}

// True when the placeholders of `format` and the values given for it agree
// one by one ("%u" and "%5u" a number, "%s" a text), with none left over.
// A format ends at its first zero byte.
constexpr bool placeholders_fit(std::string_view format, std::initializer_list<bool> texts)
{
    const bool* text = texts.begin();
    for (std::size_t i = 0; i < format.size() && format[i] != 0; ++i) {
        Placeholder placeholder = placeholder_at(format.substr(i));
        if (placeholder.length == 0)
            continue;
        if (text == texts.end() || *text++ != placeholder.takes_text)
            return false;
        i += placeholder.length - 1;
    }
    return text == texts.end();
}

// One value for a placeholder of a format: a number or a text.
struct FormatValue {
    FormatValue(std::uint16_t value) : number(value) {}
    FormatValue(std::string_view value) : text(value), is_text(true) {}
    FormatValue(const char* value) : text(value), is_text(true) {}
    std::uint16_t number = 0;
    std::string_view text;
    bool is_text = false;
};

// A placeholder given a value of the other kind, or none, is shown as it
// stands, so that the fault shows.
void put_format(std::string_view format, std::initializer_list<FormatValue> values);

// A format checked against its values when the program is compiled: a "%u"
// given a text does not compile.
template <typename... Values>
struct CheckedFormat {
    template <std::size_t N>
    consteval CheckedFormat(const char (&text)[N]) : CheckedFormat(std::string_view(text))
    {
    }
    consteval CheckedFormat(std::string_view text) : format(text)
    {
        if (!placeholders_fit(format, {std::is_convertible_v<Values, std::string_view>...}))
            throw "the placeholders of the format and its values differ";
    }
    std::string_view format;
};

template <typename... Values>
void put_text(std::type_identity_t<CheckedFormat<Values...>> format,
              Values... values) requires(sizeof...(Values) > 0)
{
    put_format(format.format, {FormatValue(values)...});
}

// A dialog: a panel in COLOR_DIALOG over what the screen shows, its text
// written from (column,line) inside it.
struct Dialog {
    int left, top, right, bottom;
    const char* text;
    int column = 2, line = 2;
};

void open_dialog(const Dialog& dialog);
// The dialog, then the pause prompt after its text.
void show_message(const Dialog& dialog);

unsigned char read_choice();
void read_field(char* destination, int width);
void pause_for_key();
// Shows the screen and waits at most `milliseconds` for a key: the code of
// a key pressed as a key (Enter 13, Escape 27, Ctrl-letters), or NO_KEY
// when none came or a character was typed. Nothing is echoed.
constexpr int NO_KEY = -1;
int control_key_within(int milliseconds);

// Ends the program at once with the screen as it stands. The terminal is
// restored first, so the farewell written to stderr stays readable.
[[noreturn]] void stop_program(int status, std::string_view farewell);
