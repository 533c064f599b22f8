// Helpers for the tests: the screen as text, and small libraries.
#pragma once

#include "console/console.h"
#include "console/terminal.h"
#include "store/record.h"
#include "support/scripted_terminal.h"

#include <cstdint>
#include <string>
#include <string_view>

// Line `line` (1-based) of a screen, columns `left` to `right`, as bytes.
std::string screen_text(const Screen& screen, int line, int left = 1, int right = SCREEN_COLUMNS);
std::string screen_text(int line, int left = 1, int right = SCREEN_COLUMNS);
std::uint8_t attr_at(int column, int line);
// A line of a panel as the screen holds it: the text, then blanks to the width.
std::string padded(std::string text, std::size_t width);

// Empties the library and the console: a fresh start for each test.
void reset_program();

// Appends a record to the library as Add would save it.
void add_test_record(std::string_view artist, std::string_view title = "",
                     std::string_view label = "", std::uint16_t discs = 0);

// Runs `body` until the scripted keys run out (or it returns).
template <typename Body>
void run_until_keys_end(Body body)
{
    try {
        body();
    } catch (const ProgramEnd&) {
    }
}
