// The library as CSV (RFC 4180): a header line, then one line per record.
//
// The reader is our own rather than libcsv: every record and every fault
// must be named by its line, libcsv tells neither where a record starts nor
// where the file broke, and it trims blanks around unquoted fields, which
// would lose the blanks of a text.
#include "convert/csv.h"
#include "text/case_fold.h"
#include "text/utf8.h"

#include <algorithm>

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// A reader of one CSV text that knows the line it is on.
struct CsvReader {
    std::string_view text;
    std::size_t at = 0;
    long line = 1;
    // The lines end in a bare CR, as old Mac spreadsheets write them;
    // otherwise in CRLF or LF, and a lone CR belongs to the field.
    bool cr_lines = false;

    bool at_end() const { return at >= text.size(); }
    char peek() const { return text[at]; }
    bool at_line_end() const
    {
        if (at_end())
            return false;
        if (cr_lines)
            return peek() == '\r';
        return peek() == '\n' || text.substr(at, 2) == "\r\n";
    }
    // A line end inside a quoted field.
    bool ends_line(char c) const { return c == (cr_lines ? '\r' : '\n'); }
    void skip_line_end()
    {
        at += text.substr(at, 2) == "\r\n" ? 2 : 1;
        ++line;
    }
};

// A file's lines end one way: the way its first line ends.
bool ends_lines_in_cr(std::string_view text)
{
    std::size_t end = text.find_first_of("\r\n");
    return end != std::string_view::npos && text[end] == '\r' &&
           (end + 1 == text.size() || text[end + 1] != '\n');
}

CsvReader reader_of(std::string_view text)
{
    CsvReader csv{text};
    if (text.starts_with(BYTE_ORDER_MARK))
        csv.at = BYTE_ORDER_MARK.size();
    csv.cr_lines = ends_lines_in_cr(text);
    return csv;
}

// A quoted field, from its opening quote: false when it never closes or
// goes on after its closing quote.
bool read_quoted(CsvReader& csv, std::string& field, Report& report)
{
    long start = csv.line;
    ++csv.at;
    for (;;) {
        if (csv.at_end()) {
            report.error(start, "a quoted field never ends");
            return false;
        }
        char c = csv.peek();
        ++csv.at;
        if (c == '"') {
            if (csv.at_end() || csv.peek() != '"')
                break;
            ++csv.at; // a doubled quote is one quote
        } else if (csv.ends_line(c)) {
            ++csv.line;
        }
        field += c;
    }
    if (!csv.at_end() && csv.peek() != ',' && !csv.at_line_end()) {
        report.error(csv.line, "a quoted field goes on after its closing quote");
        return false;
    }
    return true;
}

bool read_unquoted(CsvReader& csv, std::string& field, Report& report)
{
    while (!csv.at_end() && csv.peek() != ',' && !csv.at_line_end()) {
        if (csv.peek() == '"') {
            report.error(csv.line, "a quote inside a field that is not quoted");
            return false;
        }
        field += csv.peek();
        ++csv.at;
    }
    return true;
}

// One row, up to and past its line end; false where the file breaks. A
// blank row is an empty line, which holds no record.
bool read_row(CsvReader& csv, CsvRow& row, bool& blank, Report& report)
{
    row.line = csv.line;
    bool first_quoted = !csv.at_end() && csv.peek() == '"';
    for (;;) {
        std::string field;
        bool quoted = !csv.at_end() && csv.peek() == '"';
        if (!(quoted ? read_quoted(csv, field, report) : read_unquoted(csv, field, report)))
            return false;
        row.fields.push_back(std::move(field));
        if (csv.at_end())
            break;
        if (csv.at_line_end()) {
            csv.skip_line_end();
            break;
        }
        ++csv.at; // the comma
    }
    blank = !first_quoted && row.fields.size() == 1 && row.fields[0].empty();
    return true;
}

} // namespace

std::vector<CsvRow> read_csv_rows(std::string_view text, Report& report)
{
    CsvReader csv = reader_of(text);
    if (csv.cr_lines)
        report.warning("its lines end in a bare CR (carriage return), as old Mac spreadsheets "
                       "write them; read so");
    std::vector<CsvRow> rows;
    while (!csv.at_end()) {
        CsvRow row;
        bool blank = false;
        if (!read_row(csv, row, blank, report))
            break;
        if (!blank)
            rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<CsvRow> read_csv_header(std::string_view text)
{
    CsvReader csv = reader_of(text);
    Report ignored;
    while (!csv.at_end()) {
        CsvRow row;
        bool blank = false;
        if (!read_row(csv, row, blank, ignored))
            return std::nullopt;
        if (!blank)
            return row;
    }
    return std::nullopt;
}

bool parse_count(std::string_view text, std::uint16_t& number)
{
    if (text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    unsigned long value = 0;
    for (char c : text)
        value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535)
        return false;
    number = static_cast<std::uint16_t>(value);
    return true;
}

std::string_view trimmed(std::string_view field)
{
    std::size_t start = field.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    std::size_t end = field.find_last_not_of(" \t");
    return field.substr(start, end - start + 1);
}

std::string csv_name(std::string_view field)
{
    return lower_case(trimmed(field));
}

namespace {

CsvColumns columns_of_header(const CsvRow& header)
{
    CsvColumns columns;
    for (std::size_t column = 0; column < header.fields.size(); ++column) {
        std::string name = csv_name(header.fields[column]);
        if (!columns.at.emplace(name, column).second)
            columns.repeated.insert(name);
    }
    return columns;
}

void take_count(CsvRow& row, std::optional<std::size_t> at, const char* name, std::uint16_t& number,
                Report& report)
{
    std::string text = csv_cell(row, at);
    if (!parse_count(text, number))
        report.error(row.line, std::string(name) + ": " + value_shown(text) +
                                   " is no whole number from 0 to 65535");
}

// A field as RFC 4180 writes it: quoted where it holds a comma, a quote or
// a line end.
void append_field(std::string& line, std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += field;
        return;
    }
    line += '"';
    for (char c : field) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

} // namespace

std::optional<std::size_t> csv_column(const CsvColumns& columns, const std::string& name)
{
    auto found = columns.at.find(name);
    return found == columns.at.end() ? std::nullopt : std::optional(found->second);
}

std::string csv_cell(CsvRow& row, std::optional<std::size_t> at)
{
    return at ? std::move(row.fields[*at]) : std::string();
}

std::vector<Entry> entries_of_csv_rows(std::string_view text, Report& report,
                                       const std::vector<const char*>& required,
                                       const std::vector<const char*>& taken, const MakeEntry& make)
{
    std::vector<CsvRow> rows = read_csv_rows(text, report);
    std::vector<Entry> entries;
    if (rows.empty()) {
        if (report.errors.empty())
            report.error(1, "there is no header line");
        return entries;
    }
    CsvColumns columns = columns_of_header(rows[0]);
    bool fine = true;
    for (const char* name : required) {
        if (!csv_column(columns, lower_case(name))) {
            report.error(rows[0].line, std::string("the header names no ") + name + " column");
            fine = false;
        }
    }
    for (const char* name : taken) {
        if (columns.repeated.contains(lower_case(name))) {
            report.error(rows[0].line,
                         std::string("the header names the column ") + name + " more than once");
            fine = false;
        }
    }
    if (!fine)
        return entries;
    long first_too_many = 0;
    std::size_t taken_rows = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        CsvRow& row = rows[i];
        if (row.fields.size() != rows[0].fields.size()) {
            report.error(row.line, counted(row.fields.size(), "field", "fields") +
                                       " where the header has " +
                                       std::to_string(rows[0].fields.size()));
            continue;
        }
        Entry entry;
        entry.line = row.line;
        if (!make(row, columns, entry))
            continue;
        if (++taken_rows > MAX_RECORDS) {
            if (first_too_many == 0)
                first_too_many = row.line;
            continue;
        }
        entries.push_back(std::move(entry));
        std::vector<std::string>().swap(row.fields);
    }
    if (first_too_many > 0)
        report.too_many_records(first_too_many, taken_rows);
    return entries;
}

std::vector<Entry> entries_of_csv(std::string_view text, Report& report)
{
    return entries_of_csv_rows(
        text, report, {"artist", "title"}, {"artist", "title", "label", "discs", "reserved"},
        [&](CsvRow& row, const CsvColumns& columns, Entry& e) {
            e.artist = csv_cell(row, csv_column(columns, "artist"));
            e.title = csv_cell(row, csv_column(columns, "title"));
            e.label = csv_cell(row, csv_column(columns, "label"));
            take_count(row, csv_column(columns, "discs"), "discs", e.discs, report);
            take_count(row, csv_column(columns, "reserved"), "reserved", e.reserved, report);
            return true;
        });
}

std::string csv_of_records(std::span<const CdRecord> records)
{
    std::string csv = "artist,title,label,discs,reserved\r\n";
    for (const CdRecord& record : records) {
        append_field(csv, utf8_text(record.artist));
        csv += ',';
        append_field(csv, utf8_text(record.title));
        csv += ',';
        append_field(csv, utf8_text(record.label));
        csv += ',' + std::to_string(record.discs) + ',' + std::to_string(record.reserved) + "\r\n";
    }
    return csv;
}
