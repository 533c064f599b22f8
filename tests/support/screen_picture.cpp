// A whole screen compared with the picture a test expects of it.
#include "support/screen_picture.h"

namespace {

// An attribute outside the legend becomes '?', which no legend entry uses, so such a cell differs
// from any picture drawn with legend letters.
char colour_name(std::uint8_t attr)
{
    for (const auto& colour : COLOUR_LEGEND)
        if (colour.attr == attr)
            return colour.name;
    return '?';
}

std::string without_end_blanks(std::string line)
{
    // On a line of blanks only, or an empty one, the search gives npos, and npos + 1 wraps to 0,
    // so the whole line goes. For "ab  " it gives 1, and erasing starts at 2.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// The lines of one picture that differ, or nothing.
std::string differences(const char* which, const std::vector<std::string>& expected,
                        const std::vector<std::string>& shown)
{
    std::string said;
    // The loop below runs over the shown lines, so surplus picture lines are reported by this
    // count alone.
    if (expected.size() != std::size_t(SCREEN_LINES))
        said += std::string("the ") + which + " picture has " + std::to_string(expected.size()) +
                " lines, not " + std::to_string(SCREEN_LINES) + "\n";
    for (std::size_t line = 0; line < shown.size(); ++line) {
        // A picture that is too short is compared as if its missing lines were empty, which keeps
        // the index in range.
        std::string want = line < expected.size() ? expected[line] : "";
        if (want == shown[line])
            continue;
        said += std::string(which) + " of line " + std::to_string(line + 1) + ":\n  expected |" +
                want + "|\n  shown    |" + shown[line] + "|\n";
    }
    return said;
}

} // namespace

std::vector<std::string> text_lines(const Screen& screen)
{
    std::vector<std::string> lines;
    for (const auto& cells : screen.cells) {
        std::string line;
        for (const Cell& cell : cells)
            line += static_cast<char>(cell.code);
        lines.push_back(without_end_blanks(line));
    }
    return lines;
}

// Unlike the text, these lines keep their full width: a blank cell still has a colour, so a
// picture must spell out every column.
std::vector<std::string> colour_lines(const Screen& screen)
{
    std::vector<std::string> lines;
    for (const auto& cells : screen.cells) {
        std::string line;
        for (const Cell& cell : cells)
            line += colour_name(cell.attr);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> picture_lines(std::string_view picture)
{
    // Drops one line break at most, so a second one still counts as an empty first line.
    if (picture.starts_with('\n'))
        picture.remove_prefix(1);
    std::vector<std::string> lines;
    while (!picture.empty()) {
        std::size_t end = picture.find('\n');
        lines.emplace_back(picture.substr(0, end));
        // The line break goes with its line, so "ab\n\ncd\n" gives "ab", "" and "cd", with no
        // empty line after the last break. Without a final break the rest of the text is the last
        // line.
        picture.remove_prefix(end == std::string_view::npos ? picture.size() : end + 1);
    }
    return lines;
}

::testing::AssertionResult screen_is(const Screen& shown, const std::vector<std::string>& text,
                                     const std::vector<std::string>& colours)
{
    // Trimmed the same way as the shown text, so blanks at the end of a picture line make no
    // difference.
    std::vector<std::string> expected_text;
    for (const std::string& line : text)
        expected_text.push_back(without_end_blanks(line));
    // Both comparisons are made before judging, so one failure reports text and colours together.
    std::string said = differences("text", expected_text, text_lines(shown)) +
                       differences("colours", colours, colour_lines(shown));
    if (said.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen differs from its picture:\n" << said;
}

::testing::AssertionResult screen_is(const Screen& shown, std::string_view text,
                                     std::string_view colours)
{
    return screen_is(shown, picture_lines(text), picture_lines(colours));
}

::testing::AssertionResult dialog_is(const Screen& shown, const Screen& under,
                                     const DialogLook& dialog)
{
    // The expected screen starts as the one underneath and the panel is laid over it, so a cell
    // changed outside the panel fails too.
    std::vector<std::string> text = text_lines(under);
    std::vector<std::string> colours = colour_lines(under);
    // Screen columns count from 1 and string positions from 0: a panel from column 22 to 58 starts
    // at position 21 and is 37 wide.
    const std::size_t left = std::size_t(dialog.left - 1);
    const std::size_t width = std::size_t(dialog.right - dialog.left + 1);
    for (int line = dialog.top; line <= dialog.bottom; ++line) {
        // The look needs a text for every panel line, blank ones included; at() throws when one is
        // lacking.
        std::string panel_line = dialog.lines.at(std::size_t(line - dialog.top));
        // Pads a short text to the panel's width and cuts a longer one, so the replacement never
        // shifts what stands to the right.
        panel_line.resize(width, ' ');
        std::string& text_line = text[std::size_t(line - 1)];
        // text_lines cut the blanks at the end; on a line shorter than the panel's left edge,
        // replace would throw.
        text_line.resize(SCREEN_COLUMNS, ' ');
        text_line.replace(left, width, panel_line);
        colours[std::size_t(line - 1)].replace(left, width, width, 'D');
    }
    ::testing::AssertionResult whole = screen_is(shown, text, colours);
    if (!whole)
        return ::testing::AssertionFailure() << dialog.name << ": " << whole.message();
    // The cursor is given from 1 inside the panel, hence the - 1: column 2 of a panel starting at
    // 22 is screen column 23.
    const int column = dialog.left + dialog.cursor_column - 1;
    const int line = dialog.top + dialog.cursor_line - 1;
    if (shown.cursor_column != column || shown.cursor_line != line)
        return ::testing::AssertionFailure()
               << dialog.name << ": the cursor waits at (" << shown.cursor_column << ","
               << shown.cursor_line << "), not at (" << column << "," << line << ")";
    return ::testing::AssertionSuccess();
}

Screen blank_screen()
{
    Screen screen{};
    for (auto& line : screen.cells)
        for (Cell& cell : line)
            cell = Cell{' ', COLOR_BLANK};
    screen.cursor_column = 1;
    screen.cursor_line = 1;
    return screen;
}
