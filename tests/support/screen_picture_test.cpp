// The screen assertion of the tests: a screen is its pictures, and a cell
// that differs in its byte or its colour is caught and named by its line.
#include "support/screen_picture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Draws one small panel holding two letters and checks that the screen assertion accepts its
// pictures and refuses wrong ones. SetUp draws the same screen before each test, while text() and
// colours() build the matching pictures by hand as 25 lines. The tests pass them as lists of lines
// or as one string, or spoil a copy and look for the complaint in the result's message.
class ScreenPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program();
        open_panel(3, 2, 6, 3, COLOR_DIALOG);
        put_text("ab");
    }
};

const std::string BLANK_LINE(80, '.');
// 2 + 4 + 74 makes the full 80 columns.
const std::string PANEL_LINE = "..DDDD" + std::string(74, '.');

std::vector<std::string> colours()
{
    std::vector<std::string> lines(25, BLANK_LINE);
    lines[1] = lines[2] = PANEL_LINE;
    return lines;
}

std::vector<std::string> text()
{
    std::vector<std::string> lines(25);
    lines[1] = "  ab";
    return lines;
}

TEST_F(ScreenPicture, TheScreenIsItsPictures)
{
    EXPECT_TRUE(screen_is(console_screen(), text(), colours()));
    // Blanks at the end of a text line make no difference to screen_is, while text_lines gives
    // lines without them.
    std::vector<std::string> blanks_at_the_end = text();
    blanks_at_the_end[1] += "    ";
    EXPECT_TRUE(screen_is(console_screen(), blanks_at_the_end, colours()));
    EXPECT_EQ(text_lines(console_screen()), text());
    EXPECT_EQ(colour_lines(console_screen()), colours());
}

TEST_F(ScreenPicture, PicturesWrittenAsOneText)
{
    std::string text_picture = "\n\n  ab\n" + std::string(23, '\n');
    std::string colour_picture = "\n" + BLANK_LINE + "\n" + PANEL_LINE + "\n" + PANEL_LINE + "\n";
    for (int line = 4; line <= 25; ++line)
        colour_picture += BLANK_LINE + "\n";
    EXPECT_TRUE(screen_is(console_screen(), text_picture, colour_picture));
}

TEST_F(ScreenPicture, ACellThatDiffersIsNamed)
{
    std::vector<std::string> other_text = text();
    other_text[1] = "  ac";
    std::vector<std::string> other_colours = colours();
    other_colours[2][4] = 'F';
    const struct {
        const char* name;
        std::vector<std::string> text, colours;
        // Only a part of the message, so its other wording may change freely.
        const char* said;
    } cases[] = {
        {"a byte", other_text, colours(), "text of line 2"},
        {"a colour", text(), other_colours, "colours of line 3"},
        {"a line too few", text(), std::vector<std::string>(24, BLANK_LINE), "has 24 lines"},
    };
    for (const auto& c : cases) {
        ::testing::AssertionResult result = screen_is(console_screen(), c.text, c.colours);
        EXPECT_FALSE(result) << c.name;
        EXPECT_NE(std::string(result.message()).find(c.said), std::string::npos)
            << c.name << ": " << result.message();
    }
}

} // namespace
