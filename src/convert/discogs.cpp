// What a Discogs collection export says in its own way: names numbered to
// tell namesakes apart, and the discs in the format.
#include "convert/discogs.h"
#include "convert/csv.h"

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of " (12)" at `at`, or 0 when no such number stands there.
std::size_t namesake_number_at(std::string_view names, std::size_t at)
{
    if (names.substr(at, 2) != " (")
        return 0;
    std::size_t end = at + 2;
    while (end < names.size() && is_digit(names[end]))
        ++end;
    if (end == at + 2 || end >= names.size() || names[end] != ')')
        return 0;
    ++end;
    // Only at the end of a name: the end of the text, or the next name.
    bool name_ends = end == names.size() || names.substr(end, 2) == ", ";
    return name_ends ? end - at : 0;
}

} // namespace

std::string without_namesake_numbers(std::string_view names)
{
    std::string plain;
    for (std::size_t at = 0; at < names.size();) {
        std::size_t number = namesake_number_at(names, at);
        if (number > 0) {
            at += number;
            continue;
        }
        plain += names[at++];
    }
    return plain;
}

bool discs_of_format(std::string_view format, std::uint16_t& discs)
{
    std::size_t digits = 0;
    while (digits < format.size() && is_digit(format[digits]))
        ++digits;
    if (digits == 0 || digits == format.size() || format[digits] != 'x') {
        discs = 1;
        return true;
    }
    return parse_count(format.substr(0, digits), discs);
}

std::vector<Entry> entries_of_discogs(std::string_view text, Report& report)
{
    return entries_of_csv_rows(
        text, report, {"Artist", "Title"}, {"Artist", "Title", "Label", "Format"},
        [&](const CsvRow& row, const CsvColumns& columns, Entry& e) {
            e.artist = without_namesake_numbers(csv_cell(row, csv_column(columns, "artist")));
            e.title = csv_cell(row, csv_column(columns, "title"));
            e.label = without_namesake_numbers(csv_cell(row, csv_column(columns, "label")));
            if (!discs_of_format(csv_cell(row, csv_column(columns, "format")), e.discs))
                report.error(row.line, "the format counts more than 65535 discs");
        });
}
