// A whole screen compared with the picture a test expects of it.
#pragma once

#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A screen is pictured twice, 25 lines each, as a test writes them in raw
// strings (a line break right at the start is passed over):
// - its text: each line's code page 437 bytes, the blanks at its end left
//   out, so that the picture reads as the screen does;
// - its colours: 80 characters a line, each naming its cell's attribute:
constexpr struct {
    char name;
    std::uint8_t attr;
} COLOUR_LEGEND[] = {
    {'.', COLOR_BLANK},
    {'F', COLOR_FORM},
    {'D', COLOR_DIALOG},
    {'X', COLOR_EXIT},
};
// An attribute the legend lacks is pictured as '?'.

std::vector<std::string> text_lines(const Screen& screen);
std::vector<std::string> colour_lines(const Screen& screen);
// The lines of a picture written as one text.
std::vector<std::string> picture_lines(std::string_view picture);

// Success when the screen is the pictures, cell for cell; otherwise the
// lines that differ, expected above shown.
::testing::AssertionResult screen_is(const Screen& shown, const std::vector<std::string>& text,
                                     const std::vector<std::string>& colours);
::testing::AssertionResult screen_is(const Screen& shown, std::string_view text,
                                     std::string_view colours);

// One dialog as the user sees it: its panel (whole-screen coordinates), the
// text of each of its lines, and where the cursor waits (inside the panel).
struct DialogLook {
    const char* name;
    int left, top, right, bottom;
    std::vector<std::string> lines;
    int cursor_column, cursor_line;
};

// Success when `shown` is `under` with the dialog's panel over it, in
// COLOR_DIALOG, cell for cell, and the cursor where the dialog leaves it.
::testing::AssertionResult dialog_is(const Screen& shown, const Screen& under,
                                     const DialogLook& dialog);
// A screen all blank and black, as a command that blanks it first leaves it.
Screen blank_screen();
