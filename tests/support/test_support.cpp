// Helpers for the tests: the screen as text, and small libraries.
#include "support/test_support.h"

#include "store/library_file.h"

#include <algorithm>
#include <stdexcept>

// Turns screen cells into bytes or attributes for a test to compare, and sets up the program's
// global state. Lines and columns count from 1 and must lie on the screen, while the cell arrays
// count from 0. A test calls reset_program first, then add_test_record for each record it needs.
std::string screen_text(const Screen& screen, int line, int left, int right)
{
    std::string text;
    // `right` is included: columns 17 to 21 give five bytes.
    for (int column = left; column <= right; ++column)
        text += static_cast<char>(screen.cells[line - 1][column - 1].code);
    return text;
}

std::string screen_text(int line, int left, int right)
{
    return screen_text(console_screen(), line, left, right);
}

std::uint8_t attr_at(int column, int line)
{
    return console_screen().cells[line - 1][column - 1].attr;
}

std::string padded(std::string text, std::size_t width)
{
    // Also cuts: a text of four bytes padded to width 2 keeps its first two.
    text.resize(width, ' ');
    return text;
}

void reset_program()
{
    release_all();
    library_changed = false;
    library_file_seen = {};
    reset_terminal();
    init_screen();
}

void add_test_record(std::string_view artist, std::string_view title, std::string_view label,
                     std::uint16_t discs)
{
    // Checked before the block is made, so a full library stays unchanged.
    if (record_count >= MAX_RECORDS)
        throw std::length_error("the test library is full");
    CdRecord* record = new_record_block();
    auto copy = [](char* field, std::size_t size, std::string_view text) {
        // One byte is kept for the closing zero, so longer text is cut to size - 1.
        std::size_t length = std::min(text.size(), size - 1);
        text.copy(field, length);
        field[length] = 0;
    };
    copy(record->artist, sizeof record->artist, artist);
    copy(record->title, sizeof record->title, title);
    copy(record->label, sizeof record->label, label);
    record->discs = discs;
    record_table[record_count++] = record;
}
