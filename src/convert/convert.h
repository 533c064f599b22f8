// quilo-convert: the library file to and from CSV and JSON, and a Discogs
// collection brought in.
#pragma once

#include "store/record.h"
#include "text/case_fold.h"
#include "text/cp437.h"
#include "text/printable.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class Format { dat, csv, json, discogs };

// What a conversion finds on its way, said on stderr as
// "quilo-convert: INPUT:LINE: what". Only the first MAX_ERRORS errors are
// kept: past them, the rest of the input is not worth the reader's time.
struct Report {
    static constexpr std::size_t MAX_ERRORS = 20;

    std::string input; // the input's name, as the messages give it
    std::vector<std::string> errors;
    std::vector<long> error_lines; // the line of each error; 0 for the input as a whole
    std::vector<std::string> warnings;

    void error(long line, std::string_view what);
    void error(std::string_view what); // the input as a whole
    void warning(long line, std::string_view what);
    void warning(std::string_view what);
    bool full() const { return errors.size() >= MAX_ERRORS; }
    // The errors by their line, those of one line in the order found. The
    // limit keeps the first ones found, which are not always the first lines.
    std::vector<std::string> errors_by_line() const;
};

// One album as a CSV, JSON or Discogs file has it, before it becomes a record.
struct Entry {
    long line = 0; // where the messages place it: its CSV line, or its record number
    std::string artist, title, label; // UTF-8
    std::uint16_t discs = 0;
    std::uint16_t reserved = 0;
};

// ---- Texts: code page 437 inside, UTF-8 outside ----

// The characters of a text (UTF-8), or false when it is no UTF-8.
bool decode_utf8(std::string_view text, std::u32string& characters);
// A field's text, up to its zero byte or its end, in UTF-8.
template <std::size_t N>
std::string utf8_text(const char (&field)[N]);

// How texts that do not fit are brought in: cut to their fields, and
// characters that code page 437 lacks replaced by the nearest it has.
struct Fitting {
    bool truncate = false;
    bool transliterate = false;
};

// The records of the entries, new blocks cleared to zero bytes after their
// texts. What does not fit is reported as an error, or, as `fitting` asks,
// mended with one warning for each kind of mending.
std::vector<CdRecord> records_of_entries(const std::vector<Entry>& entries, Fitting fitting,
                                         Report& report);

// ---- The formats ----

// One line of a CSV file (RFC 4180): its fields and the line it starts on.
struct CsvRow {
    long line;
    std::vector<std::string> fields;
};

// The rows of a CSV file; a file that breaks the format is reported and
// read only up to the break. A UTF-8 byte-order mark is passed over, empty
// lines too.
std::vector<CsvRow> read_csv_rows(std::string_view text, Report& report);
// A whole number from 0 to 65535, in decimal digits; an empty text is 0.
bool parse_count(std::string_view text, std::uint16_t& number);

std::vector<Entry> entries_of_csv(std::string_view text, Report& report);
std::vector<Entry> entries_of_discogs(std::string_view text, Report& report);
std::vector<Entry> entries_of_json(std::string_view text, Report& report);
// Whole records only, at most MAX_RECORDS, as Read takes them; what Read
// would pass over is named in a warning.
std::vector<CdRecord> records_of_dat(std::string_view bytes, Report& report);

std::string csv_of_records(std::span<const CdRecord> records);
std::string json_of_records(std::span<const CdRecord> records);
// A text that fills its field without its zero byte goes out whole, one
// character longer than the way back takes: said once, with the records.
void warn_of_unended_texts(std::span<const CdRecord> records, Report& report);

// A Discogs name without the " (2)" that tells namesakes apart, in each of
// several names joined by ", ".
std::string without_namesake_numbers(std::string_view names);
// The discs of a Discogs format: the count before "x" at its start, else 1.
bool discs_of_format(std::string_view format, std::uint16_t& discs);

template <std::size_t N>
std::string utf8_text(const char (&field)[N])
{
    return utf8_of_cp437(field_text(field));
}
