// The messages of a conversion, each placed in its input.
#include "convert/report.h"
#include "store/record.h"
#include "text/printable.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdio>

namespace {

// The messages in the order of their lines, those of one line as found.
std::vector<std::string> by_line(const std::vector<std::string>& messages,
                                 const std::vector<long>& lines)
{
    // Indices are sorted instead of the messages, since the line numbers lie in a parallel vector:
    // lines {7, 0, 7} give the order 1, 0, 2. It reads lines[i] for each message, so whatever adds
    // a message must add its line too.
    std::vector<std::size_t> order(messages.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lines[a] < lines[b]; });
    std::vector<std::string> sorted;
    for (std::size_t i : order)
        sorted.push_back(messages[i]);
    return sorted;
}

} // namespace

namespace {

// The line number is dropped from the text when the report's lines are not named, but the callers
// still store it for sorting.
std::string placed(const Report& report, long line, std::string_view what)
{
    if (!report.lines_named)
        return report.input + ": " + std::string(what);
    return report.input + ":" + std::to_string(line) + ": " + std::string(what);
}

} // namespace

void Report::error(long line, std::string_view what)
{
    if (full()) {
        // Past the limit only the count grows, and errors_by_line tells it.
        ++errors_left_out;
        return;
    }
    errors.push_back(placed(*this, line, what));
    error_lines.push_back(line);
}

void Report::error(std::string_view what)
{
    if (full()) {
        ++errors_left_out;
        return;
    }
    errors.push_back(input + ": " + std::string(what));
    error_lines.push_back(0);
}

std::vector<std::string> Report::errors_by_line() const
{
    std::vector<std::string> sorted = by_line(errors, error_lines);
    // Added after the sorting, so that it stays last whatever the lines are.
    if (errors_left_out > 0)
        sorted.push_back(input + ": and " + counted(errors_left_out, "more error", "more errors"));
    return sorted;
}

std::vector<std::string> Report::warnings_by_line() const
{
    return by_line(warnings, warning_lines);
}

void Report::warning(long line, std::string_view what)
{
    warnings.push_back(placed(*this, line, what));
    warning_lines.push_back(line);
}

void Report::warning(std::string_view what)
{
    warnings.push_back(input + ": " + std::string(what));
    warning_lines.push_back(0);
}

void Report::too_many_records(long line, std::size_t count)
{
    error(line, more_than_a_library_holds(counted(count, "record", "records")));
}

// The other report's messages already begin with their own input's name, so they are copied as
// they are, and the line given here only decides where they sort. Warnings have no limit; errors
// keep to this report's.
void Report::take(const Report& other, long line)
{
    for (const std::string& warning : other.warnings) {
        warnings.push_back(warning);
        warning_lines.push_back(line);
    }
    for (const std::string& error : other.errors) {
        if (full()) {
            ++errors_left_out;
            continue;
        }
        errors.push_back(error);
        error_lines.push_back(line);
    }
    // Errors the other report had itself left out are in none of its messages, so their count is
    // carried over.
    errors_left_out += other.errors_left_out;
}

std::string character_shown(char32_t character)
{
    char name[16];
    // At least four digits: é is shown as 'é' (U+00E9), a control code by its number alone.
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    if (is_control_code(character))
        return name;
    std::string shown = "'";
    append_utf8(shown, character);
    return shown + "' (" + name + ")";
}

std::string value_shown(std::string_view text)
{
    constexpr std::size_t MOST = 60;
    std::u32string characters;
    std::string quoted = "\"";
    // One character past MOST is asked for, to tell a text of exactly 60 from a longer one, which
    // ends in dots. If decoding fails, the cut is at 60 bytes and has no dots.
    if (!decode_utf8(text, characters, MOST + 1))
        return quoted + printable_utf8(text.substr(0, MOST)) + "\"";
    std::string shown;
    for (std::size_t i = 0; i < characters.size() && i < MOST; ++i)
        append_utf8(shown, characters[i]);
    return quoted + printable_utf8(shown) + (characters.size() > MOST ? "...\"" : "\"");
}

std::string counted(std::size_t count, std::string_view one, std::string_view many)
{
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string more_than_a_library_holds(std::string_view records)
{
    // The caller words the amount, so a merge can pass "4000 records and 200 new ones".
    return std::string(records) + ": more than the " + std::to_string(MAX_RECORDS) +
           " records a library holds";
}
