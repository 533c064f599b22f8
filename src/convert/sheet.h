// The sheets collectors keep, read as CSV: their delimiter and header found
// by themselves, the header's words in the languages of spreadsheets and
// collection programs, and lists of tracks made one record an album.
#pragma once

#include "convert/csv.h"
#include "convert/entry.h"
#include "convert/report.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A column named on the command line (--columns FIELD=NAME): by its
// header's text, or by its number from 1.
struct ColumnChoice {
    std::string field;      // artist, title, label or discs
    std::string name;       // the header's text; empty where it is given by number
    std::size_t number = 0; // from 1; 0 where it is given by its text
};

struct SheetOptions {
    std::optional<char> delimiter; // found by itself where not given
    std::vector<ColumnChoice> columns;
    bool header = true; // false: every row a record, the columns by number
};

// --columns FIELD=NAME[,FIELD=NAME...] added to `columns`; false with the
// fault in `fault`.
bool parse_columns(std::string_view text, std::vector<ColumnChoice>& columns, std::string& fault);

// The delimiter of a sheet: the one given, else the one of comma,
// semicolon, tab and bar that makes a header of the first lines (and gives
// the rows after it as many fields), a comma where none does. One that is
// not a comma is said in a warning.
char sheet_delimiter(std::string_view text, const SheetOptions& options, Report& report);

// The albums of a sheet (UTF-8) as entries, each placed on its line.
std::vector<Entry> entries_of_csv(std::string_view text, Report& report,
                                  const SheetOptions& options);
std::vector<Entry> entries_of_csv(std::string_view text, Report& report);
