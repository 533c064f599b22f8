// The console's output rules, placeholders and key reading on the screen model.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Runs the console's output and input functions against a model of the screen and checks the
// cells, colours, cursor and bells they leave. A test opens a panel where it needs one, queues
// keys with script_key or script_keys, and calls the function under test. move_cursor counts
// columns and lines from 1 inside the open panel, while cursor(), screen_text and attr_at use
// whole-screen coordinates, so expected positions have the panel's left and top worked in. Keys
// must be queued before the read, because a field read that runs out of them throws ProgramEnd.
class Console : public ::testing::Test {
protected:
    void SetUp() override { reset_program(); }
};

struct Cursor {
    int column, line;
};

Cursor cursor()
{
    return {console_screen().cursor_column, console_screen().cursor_line};
}

// Each case: a panel, a text written from (column,line) of it, then what
// the panel's lines hold and where the cursor (in screen coordinates) ends.
TEST_F(Console, OutputRules)
{
    const struct {
        const char* name;
        int left, top, right, bottom;
        int column, line;
        // A view carries its own length, so the row for code 0 can pass three bytes, of which just
        // the first may appear.
        std::string_view text;
        std::vector<std::string> lines; // the panel's lines after the text
        Cursor cursor;
        // clang-format off
    } cases[] = {
        {"text from the top left", 11, 3, 15, 5, 1, 1, "ab", {"ab   ", "     ", "     "}, {13, 3}},
        {"eager wrap at the right edge", 11, 3, 15, 5, 1, 1, "abcde", {"abcde", "     ", "     "},
         {11, 4}},
        {"line feed after a full line leaves one empty line", 11, 3, 15, 5, 1, 1, "abcde\nx",
         {"abcde", "     ", "x    "}, {12, 5}},
        {"line feed on the last line scrolls", 11, 3, 15, 5, 1, 3, "z\n", {"     ", "z    ", "     "},
         {11, 5}},
        {"bottom right cell scrolls at once", 11, 3, 15, 5, 5, 3, "q", {"     ", "    q", "     "},
         {11, 5}},
        {"carriage return", 11, 3, 15, 5, 3, 2, "ab\rc", {"     ", "c ab ", "     "}, {12, 4}},
        {"backspace in column 1 stays", 11, 3, 15, 5, 1, 2, "\b\bx", {"     ", "x    ", "     "},
         {12, 4}},
        {"backspace erases nothing", 11, 3, 15, 5, 1, 1, "ab\b", {"ab   ", "     ", "     "}, {12, 3}},
        {"bell writes nothing", 11, 3, 15, 5, 1, 1, "a\ab", {"ab   ", "     ", "     "}, {13, 3}},
        {"code 0 ends the text", 11, 3, 15, 5, 1, 1, std::string_view("a\0b", 3),
         {"a    ", "     ", "     "}, {12, 3}},
        {"tab, escape and high bytes are symbols", 11, 3, 15, 5, 1, 1, "\t\x1b\x8e\xff",
         {"\t\x1b\x8e\xff ", "     ", "     "}, {15, 3}},
        {"no records to write wraps to line 5", 25, 11, 55, 15, 2, 2,
         "There are no records to write.\n\n",
         {"                               ", " There are no records to write.",
          "                               ", "                               ",
          "                               "},
         {25, 15}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, not once a row, so each row makes its own fresh
        // screen.
        init_screen();
        open_panel(c.left, c.top, c.right, c.bottom, COLOR_DIALOG);
        move_cursor(c.column, c.line);
        put_text(c.text);
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(screen_text(c.top + int(i), c.left, c.right), c.lines[i])
                << "panel line " << i + 1;
        EXPECT_EQ(cursor().column, c.cursor.column);
        EXPECT_EQ(cursor().line, c.cursor.line);
    }
}

TEST_F(Console, BellRingsTheTerminal)
{
    put_text("\a\a");
    EXPECT_EQ(bells_rung(), 2);
}

TEST_F(Console, ScrollLeavesTheRestOfTheScreenAlone)
{
    open_panel(1, 1, 80, 25, COLOR_FORM);
    put_text("outside");
    open_panel(20, 10, 29, 12, COLOR_DIALOG);
    put_text("one\ntwo\nthree\nfour");
    EXPECT_EQ(screen_text(1, 1, 7), "outside");
    EXPECT_EQ(screen_text(9, 19, 30), std::string(12, ' '));
    EXPECT_EQ(screen_text(10, 20, 29), "two       ");
    EXPECT_EQ(screen_text(12, 20, 29), "four      ");
    EXPECT_EQ(attr_at(19, 10), COLOR_FORM);
    EXPECT_EQ(attr_at(20, 12), COLOR_DIALOG);
    EXPECT_EQ(attr_at(30, 12), COLOR_FORM);
}

TEST_F(Console, PanelClearsInItsColourAndHomesTheCursor)
{
    open_panel(5, 6, 7, 8, COLOR_DIALOG);
    EXPECT_EQ(cursor().column, 5);
    EXPECT_EQ(cursor().line, 6);
    EXPECT_EQ(attr_at(5, 6), COLOR_DIALOG);
    EXPECT_EQ(attr_at(7, 8), COLOR_DIALOG);
    EXPECT_EQ(attr_at(8, 8), COLOR_BLANK);
}

TEST_F(Console, PanelOffTheScreenClearsTheOldWindow)
{
    open_panel(5, 6, 7, 8, COLOR_DIALOG);
    // The right edge, 81, is past the 80 columns, so the new window is refused and the old one
    // stays in force. The clearing still takes place there, in the new colour.
    open_panel(70, 1, 81, 3, COLOR_FORM);
    EXPECT_EQ(attr_at(5, 6), COLOR_FORM);
    EXPECT_EQ(attr_at(70, 1), COLOR_BLANK);
}

TEST_F(Console, MoveOutsideTheWindowIsIgnored)
{
    open_panel(10, 11, 70, 19, COLOR_FORM);
    move_cursor(3, 4);
    move_cursor(1, 20);
    move_cursor(62, 1);
    move_cursor(0, 1);
    // Adding the panel's left edge to INT_MAX would overflow an int, so the range has to be tested
    // before any such sum is made.
    move_cursor(INT_MAX, INT_MAX);
    move_cursor(INT_MIN, 1);
    EXPECT_EQ(cursor().column, 12);
    EXPECT_EQ(cursor().line, 14);
}

TEST_F(Console, Placeholders)
{
    const struct {
        std::string_view format;
        FormatValue value;
        std::string shown;
        // clang-format off
    } cases[] = {
        {"%5u|", std::uint16_t{0}, "    0|"},
        {"%5u|", std::uint16_t{4096}, " 4096|"},
        {"%5u|", std::uint16_t{65535}, "65535|"},
        {"%u|", std::uint16_t{0}, "0|"},
        {"%u|", std::uint16_t{65535}, "65535|"},
        {"<%s>", "a%u b", "<a%u b>"},
        {"%d %x %", std::uint16_t{1}, "%d %x %"},
        // A placeholder given the other kind of value shows as it stands.
        {"<%u>", "text", "<%u>"},
        {"<%5u>", "text", "<%5u>"},
        {"<%s>", std::uint16_t{7}, "<%s>"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        open_panel(1, 1, 80, 25, COLOR_BLANK);
        put_format(c.format, {c.value});
        // The bar after the placeholder shows where its output ends: 0 under %5u takes four blanks
        // and a digit, so the bar must be in column 6.
        EXPECT_EQ(screen_text(1, 1, int(c.shown.size())), c.shown);
    }
}

// put_text checks its format against its values as it is compiled: the
// check is the same function, so these cases stand for the calls that would
// not compile.
TEST(ConsoleFormat, PlaceholdersMustFitTheirValues)
{
    // A static_assert stops the build if it fails, and it compiles only if placeholders_fit can be
    // evaluated at compile time.
    static_assert(placeholders_fit(" Record: %u\n", {false}));
    static_assert(placeholders_fit("%5u %s %u", {false, true, false}));
    static_assert(placeholders_fit("100%", {}));
    const struct {
        std::string_view format;
        std::initializer_list<bool> texts; // the kinds of value given: true for a text
        // Values left over count against a format as much as missing ones. %d is no placeholder,
        // so its one value is left over, as is the second value given to a single %u.
        bool fits;
    } cases[] = {
        {"%u", {true}, false},
        {"%s", {false}, false},
        {"%u %u", {false}, false},
        {"%u", {false, false}, false},
        {"%d", {false}, false},
        {"%5u", {false}, true},
        {std::string_view("%u\0%s", 5), {false}, true}, // the format ends at its zero byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(placeholders_fit(c.format, c.texts), c.fits) << c.format;
}

TEST_F(Console, PlainTextIsNeverAFormat)
{
    put_text("100%u %s");
    EXPECT_EQ(screen_text(1, 1, 8), "100%u %s");
}

TEST_F(Console, ReadChoiceFoldsAToZOnly)
{
    const struct {
        // '@' and '[' stand directly before 'A' and after 'Z', so a range that is one too wide at
        // either end would change them.
        unsigned char key, folded;
    } cases[] = {{'A', 'a'}, {'Z', 'z'}, {'q', 'q'}, {'@', '@'}, {'[', '['}, {142, 142}, {13, 13}};
    for (const auto& c : cases) {
        script_key(c.key);
        EXPECT_EQ(read_choice(), c.folded) << int(c.key);
    }
}

TEST_F(Console, ReadChoiceEchoesByTheOutputRules)
{
    open_panel(10, 10, 14, 11, COLOR_DIALOG);
    // In this panel of five columns and two lines, cell (4,2) leaves room for two characters
    // before the scroll.
    move_cursor(4, 2);
    script_keys("ab\rc");
    for (int i = 0; i < 4; ++i)
        read_choice();
    // a at column 4, b in the bottom right cell scrolls, Enter, then c.
    EXPECT_EQ(screen_text(10, 10, 14), "   ab");
    EXPECT_EQ(screen_text(11, 10, 14), "c    ");
    // Key 0 must echo nothing: the line stays as it was, and the cursor stays at column 11, just
    // after the c.
    script_key(0);
    read_choice();
    EXPECT_EQ(screen_text(11, 10, 14), "c    ");
    EXPECT_EQ(cursor().column, 11);
}

TEST_F(Console, ReadFieldTakesAtMostItsWidth)
{
    open_panel(25, 12, 55, 16, COLOR_DIALOG);
    move_cursor(25, 2);
    // One byte more than the width passed to read_field, for the zero that ends the text.
    char field[5] = "zzzz";
    script_keys("123456\r");
    read_field(field, 4);
    EXPECT_STREQ(field, "1234");
    EXPECT_EQ(screen_text(13, 49, 54), "1234  ");
    // The 5 and the 6 arrive when the field is full; each is dropped with a bell.
    EXPECT_EQ(bells_rung(), 2);
}

TEST_F(Console, ReadFieldEditing)
{
    const struct {
        const char* name;
        // The row with "\x01" "b\r" splits its literal because b is a hex digit and would
        // otherwise be taken into the escape.
        std::string keys;
        std::string stored;
        // clang-format off
    } cases[] = {
        {"Enter alone", "\r", ""},
        {"blanks are kept", "  a b \r", "  a b "},
        {"backspace takes the last character", "abc\b\bd\r", "ad"},
        {"backspace in an empty text", "\b\bx\r", "x"},
        {"control keys are ignored", "a\t\x1b\x01" "b\r", "ab"},
        {"letters are not folded, high bytes kept", "Qu\x82\r", "Qu\x82"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open_panel(1, 1, 80, 25, COLOR_FORM);
        move_cursor(17, 5);
        char field[51];
        script_keys(c.keys);
        read_field(field, 50);
        EXPECT_EQ(std::string(field), c.stored);
        // Reads two cells past the stored text. For "ad" these are columns 17 to 20, and the last
        // two must be blank, so Backspace has to wipe the screen as well as the text.
        EXPECT_EQ(screen_text(5, 17, 16 + int(c.stored.size()) + 2), c.stored + "  ");
    }
}

// A field that fills its line to the window's right edge leaves the cursor
// past it; what is written next goes on at the start of the next line of the
// window, as wrapping would have taken it, and never outside the window.
TEST_F(Console, OutputAfterAFieldThatFilledItsLine)
{
    const struct {
        const char* name;
        int top, bottom;
        bool echo;                      // the next output is a key's echo, not a text
        std::vector<std::string> lines; // the panel's lines afterwards
        // clang-format off
    } cases[] = {
        {"a text on the next line", 3, 5, false, {"abcdefghij", "x         ", "          "}},
        {"an echo on the next line", 3, 5, true, {"abcdefghij", "x         ", "          "}},
        {"a text on the last line scrolls", 24, 25, false, {"abcdefghij", "x         "}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        init_screen();
        open_panel(71, c.top, 80, c.bottom, COLOR_DIALOG);
        // The two-line panel starts the field on its last line, so that going on to the next line
        // has to scroll.
        move_cursor(1, c.bottom - c.top == 1 ? 2 : 1);
        char field[11];
        script_keys("abcdefghij\r");
        read_field(field, 10);
        move_cursor(11, 1); // outside the window: ignored
        if (c.echo) {
            script_key('x');
            read_choice();
        } else {
            put_text("x");
        }
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(screen_text(c.top + int(i), 71, 80), c.lines[i]) << "panel line " << i + 1;
        // Checks the whole screen left of the panel, since a character written past column 80
        // could turn up at the start of another line.
        for (int line = 1; line <= 25; ++line)
            EXPECT_EQ(screen_text(line, 1, 70), std::string(70, ' ')) << line;
        EXPECT_EQ(cursor().column, 72);
        // This holds for the scrolled panel too: the field's line moves up to 24, and x lands on
        // 25, which is top + 1.
        EXPECT_EQ(cursor().line, c.top + 1);
    }
}

TEST_F(Console, ReadFieldKeepsBytesAfterItsZero)
{
    char field[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 0};
    script_keys("abc\b\r");
    read_field(field, 7);
    // Index 3 must still hold its x. Had a zero been stored after "abc" while the keys came in, it
    // would have stayed there after the Backspace.
    EXPECT_EQ(std::string(field, 7), std::string("ab\0xxxx", 7));
}

TEST_F(Console, ReadFieldLeavesAnEmptyTextWhenInputEnds)
{
    char field[5] = "zzzz";
    // No Enter follows, so the input ends inside the read. Neither the typed "ab" nor the old z's
    // may be left in the field.
    script_keys("ab");
    EXPECT_THROW(read_field(field, 4), ProgramEnd);
    EXPECT_STREQ(field, "");
}

TEST_F(Console, PauseWritesThePromptAndTakesAnyKey)
{
    open_panel(22, 11, 58, 15, COLOR_DIALOG);
    put_text("\n\n\n");
    script_keys("\r");
    pause_for_key();
    EXPECT_EQ(screen_text(14, 22, 58), " Press any key to continue...        ");
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(cursor().column, 22);
}

TEST_F(Console, EveryWaitShowsTheScreenFirst)
{
    put_text("x");
    script_keys("k");
    read_choice();
    ASSERT_EQ(presented_screens().size(), 1u);
    // The echo of k would go in column 2, so the blank there shows that the screen was presented
    // before the key was taken.
    EXPECT_EQ(screen_text(presented_screens()[0], 1, 1, 2), "x ");
}

} // namespace
