// CSV as spreadsheets write it: its rows read, and the library written.
//
// The reader is our own rather than libcsv: every record and every fault
// must be named by its line, and libcsv tells neither where a record starts
// nor where the file broke.
#include "convert/csv.h"
#include "text/case_fold.h"
#include "text/utf8.h"

#include <algorithm>

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// A reader of one CSV text that knows the line it is on.
struct CsvReader {
    std::string_view text;
    char delimiter = ',';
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
    bool at_field_end() const { return at_end() || peek() == delimiter || at_line_end(); }
    // A blank a field may have around it: a tab too, where tabs do not
    // separate the fields.
    bool is_blank(char c) const { return c == ' ' || (c == '\t' && delimiter != '\t'); }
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

CsvReader reader_of(std::string_view text, char delimiter)
{
    CsvReader csv{text, delimiter};
    if (text.starts_with(BYTE_ORDER_MARK))
        csv.at = BYTE_ORDER_MARK.size();
    csv.cr_lines = ends_lines_in_cr(text);
    return csv;
}

// A quoted field, from its opening quote to the blanks after its closing
// one: false when it never closes or goes on after its closing quote.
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
    while (!csv.at_end() && csv.is_blank(csv.peek()))
        ++csv.at;
    if (!csv.at_field_end()) {
        report.error(csv.line, "a quoted field goes on after its closing quote");
        return false;
    }
    return true;
}

// A field without quotes, up to the next delimiter or line end, without
// the blanks at its ends; a quote inside it is a quote (12" Single).
void read_unquoted(CsvReader& csv, std::string& field)
{
    std::size_t start = csv.at;
    while (!csv.at_field_end())
        ++csv.at;
    std::string_view text = csv.text.substr(start, csv.at - start);
    while (!text.empty() && csv.is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && csv.is_blank(text.back()))
        text.remove_suffix(1);
    field = text;
}

// Whether a quoted field starts here, after blanks: then `at` is moved to
// its quote.
bool starts_quoted(CsvReader& csv)
{
    std::size_t at = csv.at;
    while (at < csv.text.size() && csv.is_blank(csv.text[at]))
        ++at;
    if (at >= csv.text.size() || csv.text[at] != '"')
        return false;
    csv.at = at;
    return true;
}

// One row, up to and past its line end; false where the file breaks. A
// blank row is an empty line (or one of blanks), which holds no record.
bool read_row(CsvReader& csv, CsvRow& row, bool& blank, Report& report)
{
    row.line = csv.line;
    bool any_quoted = false;
    for (;;) {
        std::string field;
        if (starts_quoted(csv)) {
            any_quoted = true;
            if (!read_quoted(csv, field, report))
                return false;
        } else {
            read_unquoted(csv, field);
        }
        row.fields.push_back(std::move(field));
        if (csv.at_end())
            break;
        if (csv.at_line_end()) {
            csv.skip_line_end();
            break;
        }
        ++csv.at; // the delimiter
    }
    blank = !any_quoted && row.fields.size() == 1 && row.fields[0].empty();
    return true;
}

std::vector<CsvRow> rows_of(CsvReader& csv, std::size_t most, Report& report)
{
    std::vector<CsvRow> rows;
    while (!csv.at_end() && rows.size() < most) {
        CsvRow row;
        bool blank = false;
        if (!read_row(csv, row, blank, report))
            break;
        if (!blank)
            rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

std::vector<CsvRow> read_csv_rows(std::string_view text, char delimiter, Report& report)
{
    CsvReader csv = reader_of(text, delimiter);
    if (csv.cr_lines)
        report.warning("its lines end in a bare CR (carriage return), as old Mac spreadsheets "
                       "write them; read so");
    return rows_of(csv, std::size_t(-1), report);
}

std::vector<CsvRow> first_csv_rows(std::string_view text, char delimiter, std::size_t most)
{
    CsvReader csv = reader_of(text, delimiter);
    Report unsaid;
    return rows_of(csv, most, unsaid);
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

// A field as RFC 4180 writes it: quoted where it holds a comma, a quote or
// a line end, and where it begins or ends in a blank, which a reader would
// otherwise take away.
void append_field(std::string& line, std::string_view field)
{
    bool blank_at_an_end = !field.empty() && (field.front() == ' ' || field.back() == ' ');
    if (field.find_first_of(",\"\r\n") == std::string_view::npos && !blank_at_an_end) {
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

std::string take_csv_cell(CsvRow& row, std::optional<std::size_t> at)
{
    return at && *at < row.fields.size() ? std::move(row.fields[*at]) : std::string();
}

void warn_of_fields_past_header(const CsvRow& row, std::size_t header_fields, Report& report)
{
    if (row.fields.size() <= header_fields ||
        std::all_of(row.fields.begin() + static_cast<std::ptrdiff_t>(header_fields),
                    row.fields.end(), [](const std::string& field) { return field.empty(); }))
        return;
    report.warning(row.line, counted(row.fields.size(), "field", "fields") +
                                 " where the header has " + std::to_string(header_fields) +
                                 "; those past the header's are passed over");
}

std::vector<Entry> entries_of_csv_rows(std::string_view text, char delimiter, Report& report,
                                       const std::vector<const char*>& required,
                                       const std::vector<const char*>& never_repeated,
                                       const MakeEntry& make)
{
    std::vector<CsvRow> rows = read_csv_rows(text, delimiter, report);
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
    for (const char* name : never_repeated) {
        if (columns.repeated.contains(lower_case(name))) {
            report.error(rows[0].line,
                         std::string("the header names the column ") + name + " more than once");
            fine = false;
        }
    }
    if (!fine)
        return entries;
    LibraryEntries kept;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        CsvRow& row = rows[i];
        warn_of_fields_past_header(row, rows[0].fields.size(), report);
        Entry entry;
        entry.line = row.line;
        if (!make(row, columns, entry))
            continue;
        kept.add(std::move(entry));
        std::vector<std::string>().swap(row.fields);
    }
    return std::move(kept).taken(report);
}

void LibraryEntries::add(Entry&& entry)
{
    if (++count_ <= MAX_RECORDS)
        entries_.push_back(std::move(entry));
    else if (first_too_many_ == 0)
        first_too_many_ = entry.line;
}

std::vector<Entry> LibraryEntries::taken(Report& report) &&
{
    if (first_too_many_ > 0)
        report.too_many_records(first_too_many_, count_);
    return std::move(entries_);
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
