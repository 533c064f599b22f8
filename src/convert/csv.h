// CSV files as spreadsheets write them (RFC 4180 and its ways): their rows,
// and the library written to them.
#pragma once

#include "convert/entry.h"
#include "convert/report.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One line of a CSV file: its fields and the line it starts on.
struct CsvRow {
    long line;
    std::vector<std::string> fields;
};

// The rows of a CSV text (UTF-8) whose fields are separated by `delimiter`;
// a file that breaks the format is reported and read only up to the break.
// A UTF-8 byte-order mark is passed over, empty lines too. Lines end in LF,
// CRLF or, as the first line shows, a bare CR (said in a warning). As
// spreadsheets read CSV: a field without quotes loses the blanks at its
// ends and takes a quote inside it as a quote; blanks before and after a
// quoted field are passed over, and its text is kept as quoted.
std::vector<CsvRow> read_csv_rows(std::string_view text, char delimiter, Report& report);
// At most the first `most` rows, faults left unsaid: a look at a file.
std::vector<CsvRow> first_csv_rows(std::string_view text, char delimiter, std::size_t most);
// A header's name as the columns know it: without blanks around it, and
// in lower case.
std::string csv_name(std::string_view field);
// A field without the blanks and tabs at its ends.
std::string_view trimmed(std::string_view field);
// A whole number from 0 to 65535, in decimal digits; an empty text is 0.
bool parse_count(std::string_view text, std::uint16_t& number);

// The column of each name a header holds, names in lower case, and the
// names it holds more than once.
struct CsvColumns {
    std::map<std::string, std::size_t> at;
    std::set<std::string> repeated;
};
std::optional<std::size_t> csv_column(const CsvColumns& columns, const std::string& name);
// The field of a row in a column, moved out of the row; empty for a column
// the header or the row lacks.
std::string take_csv_cell(CsvRow& row, std::optional<std::size_t> at);
// A row that holds more fields than the header: said in a warning where
// the fields past the header's hold some text.
void warn_of_fields_past_header(const CsvRow& row, std::size_t header_fields, Report& report);

// The entries of a file as a library takes them: the first MAX_RECORDS
// kept, those past them only counted, and the count said once, at the line
// of the first of them.
class LibraryEntries {
public:
    void add(Entry&& entry);
    // How many were added, kept or not; the one added as `number` (from 0),
    // or nullptr where it was only counted.
    std::size_t count() const { return count_; }
    Entry* kept(std::size_t number)
    {
        return number < entries_.size() ? &entries_[number] : nullptr;
    }
    std::vector<Entry> taken(Report& report) &&;

private:
    std::vector<Entry> entries_;
    std::size_t count_ = 0;
    long first_too_many_ = 0;
};

// The rows after the header (the first row), at most MAX_RECORDS of them;
// `make` turns one into an entry, or passes over it by giving false. A row
// with fewer fields than the header has empty texts in the others. The
// header must name the `required` columns, and each of `never_repeated`
// at most once.
using MakeEntry = std::function<bool(CsvRow& row, const CsvColumns& columns, Entry& entry)>;
std::vector<Entry> entries_of_csv_rows(std::string_view text, char delimiter, Report& report,
                                       const std::vector<const char*>& required,
                                       const std::vector<const char*>& never_repeated,
                                       const MakeEntry& make);

// The library as CSV: a header line, then one line per record.
std::string csv_of_records(std::span<const CdRecord> records);
