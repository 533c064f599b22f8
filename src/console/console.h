// The console: an 80x25 screen of PC text cells, written through one window.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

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

// One value for a placeholder of a format: "%u" and "%5u" take a number,
// "%s" a text.
struct FormatValue {
    FormatValue(std::uint16_t value) : number(value) {}
    FormatValue(std::string_view value) : text(value), is_text(true) {}
    FormatValue(const char* value) : text(value), is_text(true) {}
    std::uint16_t number = 0;
    std::string_view text;
    bool is_text = false;
};

void put_format(std::string_view format, std::initializer_list<FormatValue> values);

template <typename... Values>
void put_text(std::string_view format, Values... values) requires(sizeof...(Values) > 0)
{
    put_format(format, {FormatValue(values)...});
}

unsigned char read_choice();
void read_field(char* destination, int width);
void pause_for_key();

// Ends the program at once with the screen as it stands. The terminal is
// restored first, so the farewell written to stderr stays readable.
[[noreturn]] void stop_program(int status, std::string_view farewell);
